// Opening a page and one preference change with settings.json grown to one
// or four megabytes by another program's members: the time the interface
// thread spends on each, from the press (or the caller's start) to the
// outcome taken and drawn, without the time the window waits for work
// beside it: the store, which locks, reads, merges and writes the document
// on its own thread, and the reading of the changed file on another. The
// benchmark's time is that share per page or change; "worst_step_ms" is the
// longest single step the interface thread took for it, which has to stay
// under a frame (16.7 ms) for the window to keep drawing while the file is
// read and written. The argument is the document's size in megabytes.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "os_actions/services.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/action_host.hpp"
#include "vesk_ui/resource_query.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double frame_seconds = 1.0 / 60.0;

// A private home whose settings.json holds `megabytes` of another program's
// members beside Settings' own sections.
struct LargeDocumentHome {
    sim::testing::TempDir dir;
    explicit LargeDocumentHome(int megabytes)
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        std::filesystem::create_directories(dir.path() / "config" / "vesk");
        std::ofstream out(dir.path() / "config" / "vesk" / "settings.json");
        out << R"({"version":1,"appearance":{"theme":"Dark","high_contrast":false},"zz_other_program":{)";
        const std::string padding(96, 'x');
        // Megabytes of a million bytes: four stay under the size a
        // preference document may have (4 MiB).
        const std::streamoff size = static_cast<std::streamoff>(megabytes) * 1'000'000 - 200;
        for (int i = 0; out.tellp() < size; ++i)
            out << (i == 0 ? "" : ",") << "\"member_" << i << "\":{\"value\":" << i << ",\"note\":\"" << padding
                << "\"}";
        out << "}}";
    }
};

struct Window {
    explicit Window(int megabytes) : home(megabytes) {}
    LargeDocumentHome home;
    std::shared_ptr<const os_actions::Services> services = std::make_shared<const os_actions::Services>(
        sim_backend::services_over(sim::testing::machine_from(sim::Machine::seed_text())));
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness{[this]() -> vesk_ui::WidgetBox {
                                          auto made = settings::SettingsApp::create_with(services);
                                          app = made.get();
                                          return made;
                                      },
                                      vesk_ui::testing::HarnessOptions{
                                          .viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f}}};
};

// The interface thread's share of one change: `step` runs on it (a press,
// a start, a frame) and is timed; between steps the window waits for its
// wake, untimed, until `done` says the change has its answer.
struct Share {
    double total = 0.0;
    double worst = 0.0;
    int steps = 0;
    int over_a_frame = 0;
    template <typename Step>
    void time(Step&& step)
    {
        const auto began = Clock::now();
        step();
        const double spent = std::chrono::duration<double>(Clock::now() - began).count();
        total += spent;
        worst = std::max(worst, spent);
        if (spent > frame_seconds)
            ++over_a_frame;
        ++steps;
    }
};

template <typename Done>
void frames_until(Window& window, Share& share, Done&& done)
{
    const auto& wake = window.harness.runtime().wake_handle();
    const auto limit = Clock::now() + std::chrono::seconds(30);
    bool finished = false;
    while (!finished && Clock::now() < limit) {
        const auto seen = wake.wake_count();
        share.time([&] {
            window.harness.frame();
            finished = done();
        });
        if (!finished)
            wake.wait(seen, Clock::now() + std::chrono::milliseconds(100));
    }
}

void report(benchmark::State& state, const Share& worst_of_all)
{
    state.counters["worst_step_ms"] = worst_of_all.worst * 1000.0;
    state.counters["steps"] = benchmark::Counter(worst_of_all.steps, benchmark::Counter::kAvgIterations);
    state.counters["frame_ms"] = frame_seconds * 1000.0;
    // Steps that took longer than a frame, over all changes.
    state.counters["steps_over_a_frame"] = worst_of_all.over_a_frame;
}

// Another desktop component asks for high contrast, with the page closed
// (About, which asks nothing of the machine while it is shown, is), and
// polls the change to its outcome.
void BM_PreferenceChangeFromTheHost(benchmark::State& state)
{
    Window window(static_cast<int>(state.range(0)));
    window.harness.run_until_settled(20);
    (void)window.harness.start_action("settings.section:about", "open");
    window.harness.run_until_settled(20);
    Share worst_of_all;
    for (auto _ : state) {
        Share share;
        // Started as the action socket starts a caller's request: under a
        // query that waits, beside the interface thread, for what its
        // answer needs to read, and is asked again once that is in.
        std::optional<vesk_ui::OperationHandle> handle;
        const auto& wake = window.harness.runtime().wake_handle();
        const auto arrived = vesk_ui::Clock::now();
        while (!handle) {
            const auto seen = wake.wake_count();
            bool waits = false;
            share.time([&] {
                vesk_ui::ResourceQuery query(arrived, arrived + std::chrono::seconds(2), wake);
                auto started = window.harness.action_host().start_action(
                    window.harness.root(), "settings.section:appearance", "high_contrast", vesk_actions::ActionArgs{},
                    query);
                if (!started) {
                    state.SkipWithError(started.error().text.c_str());
                    handle = vesk_ui::OperationHandle{};
                    return;
                }
                waits = !*started;
                if (!waits)
                    handle = (*started)->handle;
                else
                    window.harness.frame();
            });
            if (waits)
                wake.wait(seen, vesk_ui::Clock::now() + std::chrono::milliseconds(100));
        }
        frames_until(window, share, [&] { return !window.harness.poll(*handle).is_none(); });
        state.SetIterationTime(share.total);
        worst_of_all.worst = std::max(worst_of_all.worst, share.worst);
        worst_of_all.steps += share.steps;
        worst_of_all.over_a_frame += share.over_a_frame;
    }
    report(state, worst_of_all);
}

// The person presses the High contrast switch on the Appearance page; the
// change is taken once the store has answered and the page shows it.
void BM_PreferenceChangeByTheSwitch(benchmark::State& state)
{
    Window window(static_cast<int>(state.range(0)));
    window.harness.run_until_settled(20);
    (void)window.harness.start_action("settings.section:appearance", "open");
    window.harness.run_until_settled(20);
    Share worst_of_all;
    for (auto _ : state) {
        Share share;
        share.time([&] { (void)window.harness.click_id("appearance.high_contrast"); });
        frames_until(window, share, [&] { return !window.app->saving_preferences(); });
        state.SetIterationTime(share.total);
        worst_of_all.worst = std::max(worst_of_all.worst, share.worst);
        worst_of_all.steps += share.steps;
        worst_of_all.over_a_frame += share.over_a_frame;
    }
    report(state, worst_of_all);
}

// The person opens a page that shows settings kept in settings.json
// (Notifications, then Mouse & Keyboard, in turn, each from About): the
// page is taken as shown once it is built and drawn; it shows the window's
// last reading of the file, which is not read again for it.
void BM_OpeningAPage(benchmark::State& state)
{
    Window window(static_cast<int>(state.range(0)));
    window.harness.run_until_settled(20);
    const char* pages[] = {"settings.section:notifications", "settings.section:mouse_keyboard"};
    int turn = 0;
    Share worst_of_all;
    for (auto _ : state) {
        state.PauseTiming();
        (void)window.harness.start_action("settings.section:about", "open");
        window.harness.run_until_settled(20);
        state.ResumeTiming();
        Share share;
        const char* page = pages[turn++ % 2];
        const settings::PaneId before = window.app->current_pane();
        share.time([&] { (void)window.harness.start_action(page, "open"); });
        frames_until(window, share, [&] {
            return window.app->current_pane() != before && !window.app->awaits_answer() &&
                   window.harness.runtime().is_settled();
        });
        state.SetIterationTime(share.total);
        worst_of_all.worst = std::max(worst_of_all.worst, share.worst);
        worst_of_all.steps += share.steps;
        worst_of_all.over_a_frame += share.over_a_frame;
    }
    report(state, worst_of_all);
}

BENCHMARK(BM_OpeningAPage)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreferenceChangeFromTheHost)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreferenceChangeByTheSwitch)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
