// The Printers page at 1280 x 800 over a simulated machine with 200 or
// 2,000 print queues, settled with every list read: a pointer rest over
// the queue list (the move there, and the frame at which the rest is over
// and the window asks for a tooltip) and one notch of the wheel over it
// (the event and the frame that shows the list moved). Each must stay under
// a frame interval (16 ms) however many queues the machine has: the list
// builds only the rows in and near its view.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "os_actions/services.hpp"
#include "panes/printers/printers_pane.hpp"
#include "pane_id.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/tooltip.hpp"

namespace {

// Keeps the account store and state files out of the real home.
struct QuietHome {
    sim::testing::TempDir dir;
    QuietHome()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    }
};

// The seed machine whose printing system holds `count` queues.
std::string machine_with_queues(std::size_t count)
{
    auto state = nlohmann::ordered_json::parse(sim::Machine::seed_text());
    auto& queues = state["printing"]["queues"];
    for (std::size_t i = queues.size(); i < count; ++i)
        queues.push_back({{"name", fmt::format("Floor{:02}_Printer_{:04}", i % 40, i)},
                          {"uri", fmt::format("ipp://printer-{:04}.example:631/ipp/print", i)},
                          {"reasons", i % 7 == 0 ? nlohmann::ordered_json::array({"media-empty-warning"})
                                                 : nlohmann::ordered_json::array({"none"})},
                          {"live_details", true},
                          {"supplies", nlohmann::ordered_json::array({{{"name", "Black Toner"},
                                                                       {"level", static_cast<int>(i * 13 % 100)}}})},
                          {"message", nullptr},
                          {"accepting", true},
                          {"paused", i % 11 == 0},
                          {"online", true}});
    return state.dump();
}

struct CrowdedPrinters {
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();
    // Over the queue list, in logical (here also device) pixels.
    vesk_ui::Point over_list;

    explicit CrowdedPrinters(std::size_t count)
    {
        auto services = std::make_shared<const os_actions::Services>(
            sim_backend::services_over(sim::testing::machine_from(machine_with_queues(count))));
        auto made = settings::SettingsApp::create_with(std::move(services));
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
        app->selection_cell().publish(settings::sections::printers.value());
    }

    vesk_ui::FrameReport frame(std::chrono::milliseconds step = std::chrono::milliseconds(16))
    {
        now += step;
        return runtime->frame(now);
    }

    template <typename T>
    T* find(const std::function<bool(vesk_ui::Widget&)>& wanted)
    {
        std::vector<vesk_ui::Widget*> open{&runtime->root()};
        while (!open.empty()) {
            vesk_ui::Widget* widget = open.back();
            open.pop_back();
            if (auto* found = dynamic_cast<T*>(widget); found != nullptr && wanted(*widget))
                return found;
            for (vesk_ui::Widget* child : widget->children_mut())
                open.push_back(child);
        }
        return nullptr;
    }

    // Frames until every list is read and the page lies still; answers
    // whether the queue list is there to point at.
    bool settle()
    {
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 8; ++i)
                frame();
            auto* pane = find<settings::panes::PrintersPane>([](vesk_ui::Widget&) { return true; });
            if (pane == nullptr)
                continue;
            (void)pane->model().wait_for_workers(std::chrono::seconds(20));
            for (int i = 0; i < 8; ++i)
                if (!frame().laid_out && i > 0)
                    break;
            if (!pane->model().has_snapshot())
                continue;
            auto* list = find<vesk_ui::Widget>(
                [](vesk_ui::Widget& w) { return w.widget_id() == std::optional<std::string>("settings.printers.queues"); });
            if (list == nullptr || !list->get_rect().has_area())
                continue;
            over_list = list->get_rect().center();
            return true;
        }
        return false;
    }
};

// The pointer moves a little over the list and rests there until the
// tooltip is due.
void BM_PrintersPointerRest(benchmark::State& state)
{
    static QuietHome home;
    CrowdedPrinters window(static_cast<std::size_t>(state.range(0)));
    if (!window.settle()) {
        state.SkipWithError("the Printers page did not show its queue list");
        return;
    }
    double nudge = 1.0;
    for (auto _ : state) {
        nudge = -nudge;
        window.runtime->dispatch(vesk_ui::Event::pointer_move(
            vesk_ui::Point{window.over_list.x + nudge * 20.0, window.over_list.y + nudge * 10.0}));
        window.frame();
        benchmark::DoNotOptimize(window.frame(vesk_ui::tooltip_delay));
    }
}
BENCHMARK(BM_PrintersPointerRest)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// One notch of the wheel over the list, down and up by turns.
void BM_PrintersWheelNotch(benchmark::State& state)
{
    static QuietHome home;
    CrowdedPrinters window(static_cast<std::size_t>(state.range(0)));
    if (!window.settle()) {
        state.SkipWithError("the Printers page did not show its queue list");
        return;
    }
    window.runtime->dispatch(vesk_ui::Event::pointer_move(window.over_list));
    window.frame();
    double notch = -1.0;
    for (auto _ : state) {
        notch = -notch;
        window.runtime->dispatch(vesk_ui::Event::wheel(window.over_list, 0.0, notch));
        benchmark::DoNotOptimize(window.frame());
    }
}
BENCHMARK(BM_PrintersWheelNotch)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
