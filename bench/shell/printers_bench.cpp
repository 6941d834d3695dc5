// The Printers pane in the shell at 1280 x 800 over the simulated machine:
// switching to it (build, lay out, draw and paint), and one synchronisation
// of the shown pane when nothing has changed.
//
// Then the page over a machine with 200 or 2,000 print queues, settled with
// every list read: a pointer rest over the queue list (the move there, and
// the frame at which the rest is over and the window asks for a tooltip)
// and one notch of the wheel over it (the event and the frame that shows the
// list moved). Each must stay under a frame interval (16 ms) however many
// queues the machine has: the list builds only the rows in and near its view.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "os_actions/services.hpp"
#include "panes/printers/printers_pane.hpp"
#include "seed_window.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/tooltip.hpp"

namespace {

const settings::PaneId printers_section = settings::sections::printers;

using PrintersWindow = settings::bench::SeedWindow;

void BM_PrintersSwitchPainted(benchmark::State& state)
{
    settings::bench::switch_painted(state, printers_section);
}
BENCHMARK(BM_PrintersSwitchPainted)->Unit(benchmark::kMillisecond);

// The shown pane with its lists read: a synchronisation takes nothing from
// the cells or the workers and starts none.
void BM_PrintersSyncNoChange(benchmark::State& state)
{
    PrintersWindow window;
    window.app->selection_cell().publish(printers_section.value());
    window.settle();
    auto* pane = window.find<settings::panes::PrintersPane>();
    if (pane == nullptr) {
        state.SkipWithError("the Printers pane is not shown");
        return;
    }
    (void)pane->model().wait_for_workers(std::chrono::seconds(20));
    window.settle();
    vesk_ui::SyncContext context;
    vesk_ui::FrameInfo frame{window.now, 0};
    for (auto _ : state) {
        pane->sync(context, frame);
        benchmark::DoNotOptimize(pane->model().queues().data());
    }
}
BENCHMARK(BM_PrintersSyncNoChange)->Unit(benchmark::kMicrosecond);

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

// The Printers page over a machine with `count` queues, with the point over
// its queue list once every list is read.
struct CrowdedPrinters : settings::bench::SeedWindow {
    vesk_ui::Point over_list;

    explicit CrowdedPrinters(std::size_t count)
        : SeedWindow((settings::bench::seed_services(), // the quiet home first
                      settings::SettingsApp::create_with(std::make_shared<const os_actions::Services>(
                          sim_backend::services_over(sim::testing::machine_from(machine_with_queues(count)))))))
    {
        app->selection_cell().publish(printers_section.value());
    }

    vesk_ui::Widget* queue_list()
    {
        return find_if([](vesk_ui::Widget& widget) {
            return widget.widget_id() == std::optional<std::string>("settings.printers.queues");
        });
    }

    // Frames until every list is read and the page lies still; answers
    // whether the queue list is there to point at.
    bool settle_with_lists()
    {
        for (int round = 0; round < 20; ++round) {
            settle();
            auto* pane = find<settings::panes::PrintersPane>();
            if (pane == nullptr)
                continue;
            (void)pane->model().wait_for_workers(std::chrono::seconds(20));
            settle();
            if (!pane->model().has_snapshot())
                continue;
            auto* list = queue_list();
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
    CrowdedPrinters window(static_cast<std::size_t>(state.range(0)));
    if (!window.settle_with_lists()) {
        state.SkipWithError("the Printers page did not show its queue list");
        return;
    }
    double nudge = 1.0;
    for (auto _ : state) {
        nudge = -nudge;
        window.runtime->dispatch(vesk_ui::Event::pointer_move(
            vesk_ui::Point{window.over_list.x + nudge * 20.0, window.over_list.y + nudge * 10.0}));
        window.frame();
        window.now += vesk_ui::tooltip_delay;
        benchmark::DoNotOptimize(window.frame());
    }
}
BENCHMARK(BM_PrintersPointerRest)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// One notch of the wheel over the list, down and up by turns.
void BM_PrintersWheelNotch(benchmark::State& state)
{
    CrowdedPrinters window(static_cast<std::size_t>(state.range(0)));
    if (!window.settle_with_lists()) {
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
