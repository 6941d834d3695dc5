// The Users section: the switch to it (build, layout, paint), one
// synchronisation with nothing changed, over the seed machine's accounts
// read from the system root it keeps, and typing into the Add user form.
// With an account file of 50,000 lines: the click to the first painted
// frame, the click to the painted list, and wheel frames.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "panes/users/users_pane.hpp"
#include "seed_window.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/scrollable.hpp"

namespace {

namespace sections = settings::sections;

struct UsersMachine {
    sim::testing::TempDir dir;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());

    UsersMachine()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        ::setenv("VESK_SYSTEM_ROOT", (dir.path() / "root").c_str(), 1);
        ::setenv("VESK_IDENTITY_ROOT", (dir.path() / "identities").c_str(), 1);
        ::setenv("USER", "ada", 1);
        (void)machine->publish_system_root(dir.path() / "root");
    }
};

struct UsersWindow : settings::bench::SeedWindow {
    explicit UsersWindow(const UsersMachine& machine)
        : SeedWindow(settings::SettingsApp::create_over(machine.machine))
    {
    }

    // Frames, each after the loop was woken or a frame interval passed,
    // until the Users pane has its list and nothing is left to lay out.
    void until_listed()
    {
        const auto& wake = runtime->wake_handle();
        for (int i = 0; i < 2000; ++i) {
            const auto seen = wake.wake_count();
            const bool laid_out = frame().laid_out;
            auto* pane = find<settings::panes::UsersPane>();
            if (pane != nullptr && !pane->model().reading() && !pane->model().busy() && !laid_out)
                return;
            wake.wait(seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(16));
        }
    }
};

void BM_UsersSwitchPainted(benchmark::State& state)
{
    UsersMachine machine;
    UsersWindow window(machine);
    settings::bench::switch_painted(state, window, sections::users);
}
BENCHMARK(BM_UsersSwitchPainted)->Unit(benchmark::kMillisecond);

// The switch to Users when the account file has 50,000 lines (500 of them
// listed), and a wheel frame on that page.
void append_accounts(const UsersMachine& machine, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "user" + std::to_string(i) + ":x:" + std::to_string(2000 + i) + ":" + std::to_string(2000 + i)
                 + ":User " + std::to_string(i) + ",,,:/home/user" + std::to_string(i) + ":/bin/bash\n";
    std::ofstream(machine.dir.path() / "root" / "etc" / "passwd", std::ios::app) << lines;
}

// The click on Users to its first painted frame: the page, with the list
// if the account file answered within a frame interval, "Reading the
// account list…" if not. `listed_in_first_frame` is the share of rounds
// whose first frame had the list.
void BM_UsersSwitchLargeAccountFile(benchmark::State& state)
{
    UsersMachine machine;
    append_accounts(machine, 50'000);
    UsersWindow window(machine);
    window.settle();
    int listed = 0;
    for (auto _ : state) {
        window.app->selection_cell().publish(sections::users.value());
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        auto* pane = window.find<settings::panes::UsersPane>();
        listed += pane != nullptr && !pane->model().reading() ? 1 : 0;
        window.until_listed();
        window.app->selection_cell().publish(sections::network.value());
        window.settle();
        state.ResumeTiming();
    }
    state.counters["listed_in_first_frame"] = static_cast<double>(listed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UsersSwitchLargeAccountFile)->Unit(benchmark::kMillisecond);

// The click on Users to the painted list, with the frames between: each
// after the loop was woken by the worker's answer (or a frame interval).
void BM_UsersSwitchLargeAccountFileListed(benchmark::State& state)
{
    UsersMachine machine;
    append_accounts(machine, 50'000);
    UsersWindow window(machine);
    window.settle();
    const auto& wake = window.runtime->wake_handle();
    for (auto _ : state) {
        window.app->selection_cell().publish(sections::users.value());
        for (int i = 0; i < 2000; ++i) {
            const auto seen = wake.wake_count();
            window.frame();
            auto* pane = window.find<settings::panes::UsersPane>();
            if (pane != nullptr && !pane->model().reading())
                break;
            wake.wait(seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(16));
        }
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.until_listed();
        window.app->selection_cell().publish(sections::network.value());
        window.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UsersSwitchLargeAccountFileListed)->Unit(benchmark::kMillisecond);

// A wheel frame on that page, a line down and back up, with its paint.
void BM_UsersWheelLargeAccountFile(benchmark::State& state)
{
    UsersMachine machine;
    append_accounts(machine, 50'000);
    UsersWindow window(machine);
    window.app->selection_cell().publish(sections::users.value());
    window.until_listed();
    double dy = 1;
    int laid_out = 0;
    int idle_laid_out = 0;
    for (auto _ : state) {
        window.runtime->dispatch(vesk_ui::Event::wheel(vesk_ui::Point{800, 400}, 0, -dy));
        laid_out += window.frame().laid_out ? 1 : 0;
        benchmark::DoNotOptimize(window.runtime->paint().data());
        dy = -dy;
        state.PauseTiming();
        idle_laid_out += window.frame().laid_out ? 1 : 0;
        state.ResumeTiming();
    }
    // A wheel moves the content; nothing is laid out again.
    state.counters["layouts_per_wheel"] = static_cast<double>(laid_out) / static_cast<double>(state.iterations());
    state.counters["layouts_per_idle_frame"] = static_cast<double>(idle_laid_out) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UsersWheelLargeAccountFile)->Unit(benchmark::kMillisecond);

// Wheel frames all the way down the 500 listed accounts, three lines a
// turn, each with its paint; at the bottom the page goes back to the top
// untimed. Some turns reach rows not yet built: `slowest_ms` is the worst
// frame, `layouts_per_wheel` the share that built rows.
void BM_UsersWheelThroughLargeAccountFile(benchmark::State& state)
{
    UsersMachine machine;
    append_accounts(machine, 50'000);
    UsersWindow window(machine);
    window.app->selection_cell().publish(sections::users.value());
    window.until_listed();
    // The page's scroll area: the one with the most to scroll.
    vesk_ui::Scrollable* area = nullptr;
    std::vector<vesk_ui::Widget*> open{&window.runtime->root()};
    while (!open.empty()) {
        vesk_ui::Widget* widget = open.back();
        open.pop_back();
        if (auto* found = dynamic_cast<vesk_ui::Scrollable*>(widget))
            if (area == nullptr || found->max_offset() > area->max_offset())
                area = found;
        for (vesk_ui::Widget* child : widget->children_mut())
            if (child != nullptr)
                open.push_back(child);
    }
    int laid_out = 0;
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.runtime->dispatch(vesk_ui::Event::wheel(vesk_ui::Point{800, 400}, 0, 3));
        laid_out += window.frame().laid_out ? 1 : 0;
        benchmark::DoNotOptimize(window.runtime->paint().data());
        slowest = std::max(slowest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        if (area != nullptr && area->offset() >= area->max_offset()) {
            for (int i = 0; i < 2000 && area->offset() > 0.0; ++i)
                window.runtime->dispatch(vesk_ui::Event::wheel(vesk_ui::Point{800, 400}, 0, -200));
            window.settle();
        }
        state.ResumeTiming();
    }
    state.counters["layouts_per_wheel"] = static_cast<double>(laid_out) / static_cast<double>(state.iterations());
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_UsersWheelThroughLargeAccountFile)->Unit(benchmark::kMillisecond);

// A frame on the Users page when nothing changed: the pane's synchronisation
// takes no command and no flag and reads no file.
void BM_UsersSyncWithoutChange(benchmark::State& state)
{
    UsersMachine machine;
    UsersWindow window(machine);
    window.app->selection_cell().publish(sections::users.value());
    window.settle();
    for (auto _ : state)
        window.frame();
}
BENCHMARK(BM_UsersSyncWithoutChange)->Unit(benchmark::kMicrosecond);

// The Add user form open, the caret in its Full name field.
struct AddUserForm {
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;

    explicit AddUserForm(const UsersMachine& machine)
        : harness([&]() -> vesk_ui::WidgetBox {
              auto made = settings::SettingsApp::create_over(machine.machine);
              app = made.get();
              return made;
          }, vesk_ui::testing::HarnessOptions{vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f}})
    {
        harness.run_until_settled(20);
        app->selection_cell().publish(sections::users.value());
        harness.run_until_settled(20);
        (void)harness.click_id("settings.users.add");
        harness.run_until_settled(20);
        (void)harness.click_id("users.form.full_name");
        harness.run_until_settled(20);
    }
    // One keystroke as the window shows it: the event, its frame, the pixels.
    void keystroke(const vesk_ui::Event& event)
    {
        harness.send(event);
        benchmark::DoNotOptimize(harness.render().data());
    }
};

std::size_t heap_in_use()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A keystroke at the end of a field already holding range(0) characters,
// and a caret move in it: the cost must not grow with the text's square.
void BM_FormFieldKeystroke(benchmark::State& state)
{
    UsersMachine machine;
    AddUserForm form(machine);
    form.keystroke(vesk_ui::Event::text_input(std::string(static_cast<std::size_t>(state.range(0)), 'n')));
    for (auto _ : state) {
        form.keystroke(vesk_ui::Event::text_input("w"));
        form.keystroke(vesk_ui::Event::key_press(vesk_ui::Key::ArrowLeft));
        form.keystroke(vesk_ui::Event::key_press(vesk_ui::Key::ArrowRight));
        form.keystroke(vesk_ui::Event::key_press(vesk_ui::Key::Backspace));
    }
    state.SetLabel("type, left, right, backspace");
}
BENCHMARK(BM_FormFieldKeystroke)->Arg(0)->Arg(10'240)->Unit(benchmark::kMillisecond);

// range(0) characters typed one at a time, each with its painted frame,
// then Cancel: what the heap kept beyond the text itself once the caches of
// the first thousand keystrokes are warm, and the slowest frame.
void BM_FormFieldTyping(benchmark::State& state)
{
    constexpr int warm_up = 1'000;
    const auto typed = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        UsersMachine machine;
        AddUserForm form(machine);
        const std::size_t before = heap_in_use();
        std::size_t warm = before;
        state.ResumeTiming();
        double slowest = 0;
        double total = 0;
        for (int i = 0; i < typed; ++i) {
            if (i == warm_up)
                warm = heap_in_use();
            const auto start = std::chrono::steady_clock::now();
            form.keystroke(vesk_ui::Event::text_input(std::string(1, static_cast<char>('a' + i % 26))));
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            slowest = std::max(slowest, took);
            total += took;
        }
        state.PauseTiming();
        const double at_end = static_cast<double>(heap_in_use());
        (void)form.harness.click_id("settings.users.cancel");
        form.harness.run_until_settled(20);
        constexpr double mib = 1024.0 * 1024.0;
        state.counters["heap_beyond_text_MiB"] = (at_end - static_cast<double>(before) - typed) / mib;
        if (typed > warm_up)
            state.counters["heap_beyond_text_after_warm_up_MiB"] =
                (at_end - static_cast<double>(warm) - (typed - warm_up)) / mib;
        state.counters["heap_after_cancel_MiB"] = (static_cast<double>(heap_in_use()) - static_cast<double>(before)) / mib;
        state.counters["slowest_frame_ms"] = slowest;
        state.counters["mean_frame_ms"] = total / typed;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FormFieldTyping)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
