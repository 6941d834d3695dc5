// The Printers pane in the shell at 1280 x 800 over the simulated machine:
// switching to it (build, lay out, draw and paint), and one synchronisation
// of the shown pane when nothing has changed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "os_actions/services.hpp"
#include "panes/printers/printers_pane.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"

namespace {

const settings::PaneId printers_section = settings::sections::printers;
const settings::PaneId away_section{0};

struct PrintersHome {
    sim::testing::TempDir dir;
    PrintersHome()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    }
};

std::shared_ptr<const os_actions::Services> printers_services()
{
    static PrintersHome home;
    static auto shared = std::make_shared<const os_actions::Services>(
        os_actions::Services::over(sim::testing::machine_from(sim::Machine::seed_text())));
    return shared;
}

struct PrintersWindow {
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    PrintersWindow()
    {
        auto made = settings::SettingsApp::create_with(printers_services());
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
    }

    vesk_ui::FrameReport frame()
    {
        now += std::chrono::milliseconds(16);
        return runtime->frame(now);
    }

    void settle()
    {
        for (int i = 0; i < 8; ++i)
            if (!frame().laid_out && i > 0)
                return;
    }

    settings::panes::PrintersPane* pane()
    {
        std::vector<vesk_ui::Widget*> open{&runtime->root()};
        while (!open.empty()) {
            vesk_ui::Widget* widget = open.back();
            open.pop_back();
            if (auto* found = dynamic_cast<settings::panes::PrintersPane*>(widget))
                return found;
            for (vesk_ui::Widget* child : widget->children_mut())
                open.push_back(child);
        }
        return nullptr;
    }
};

void BM_PrintersSwitchPainted(benchmark::State& state)
{
    PrintersWindow window;
    window.settle();
    for (auto _ : state) {
        window.app->selection_cell().publish(printers_section.value());
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.app->selection_cell().publish(away_section.value());
        window.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrintersSwitchPainted)->Unit(benchmark::kMillisecond);

// The shown pane with its lists read: a synchronisation takes nothing from
// the cells or the workers and starts none.
void BM_PrintersSyncNoChange(benchmark::State& state)
{
    PrintersWindow window;
    window.app->selection_cell().publish(printers_section.value());
    window.settle();
    auto* pane = window.pane();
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

} // namespace
