// The Agent Models section: the switch to it (build, layout, paint; the
// model manager's snapshot is read on a worker meanwhile) and one
// synchronisation with nothing changed once the snapshot is in, over the
// seed machine's stand-in model manager.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "panes/agent_models/agent_models_pane.hpp"
#include "seed_window.hpp"
#include "settings_app.hpp"
#include "sim/machine_mode.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"

namespace {

namespace sections = settings::sections;

// The seed with nothing in progress, so a quiet page polls nothing.
std::string quiet_seed()
{
    auto seed = nlohmann::json::parse(sim::Machine::seed_text());
    auto& models = seed["models"]["models"];
    for (auto it = models.begin(); it != models.end();)
        it = (*it)["phase"]["state"] == "downloading" ? models.erase(it) : it + 1;
    return seed.dump();
}

struct ModelMachine {
    sim::testing::TempDir dir;
    std::shared_ptr<sim::Machine> machine;

    ModelMachine()
    {
        const auto state = dir.path() / "state" / "vesk" / "sim-machine.json";
        const auto root = dir.path() / "state" / "vesk" / "sim-root";
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        machine = sim::testing::machine_in_file(quiet_seed(), state);
        if (auto tool = sim::stand_in_tool())
            (void)sim::install_stand_ins(root, *tool);
        const char* path = std::getenv("PATH");
        const std::string joined = (root / "usr" / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        ::setenv("VESK_SIM_STATE", state.c_str(), 1);
        ::setenv("VESK_SYSTEM_ROOT", root.c_str(), 1);
        ::setenv("PATH", joined.c_str(), 1);
    }
};

struct ModelWindow {
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    explicit ModelWindow(const ModelMachine& machine)
    {
        auto made = settings::SettingsApp::create_over(machine.machine);
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
    }
    vesk_ui::FrameReport frame()
    {
        now += std::chrono::milliseconds(16);
        return runtime->frame(now);
    }
    settings::panes::AgentModelsPane* pane()
    {
        std::vector<vesk_ui::Widget*> open{&runtime->root()};
        while (!open.empty()) {
            auto* widget = open.back();
            open.pop_back();
            if (auto* found = dynamic_cast<settings::panes::AgentModelsPane*>(widget))
                return found;
            for (auto* child : widget->children_mut())
                if (child != nullptr)
                    open.push_back(child);
        }
        return nullptr;
    }
    // Frames until the pane's calls have answered and nothing moves.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            if (auto* p = pane())
                (void)p->model().wait_for_calls(std::chrono::seconds(20));
            for (int j = 0; j < 8; ++j)
                if (!frame().laid_out && j > 0)
                    break;
        }
    }
};

void BM_AgentModelsSwitchPainted(benchmark::State& state)
{
    ModelMachine machine;
    ModelWindow window(machine);
    window.settle();
    for (auto _ : state) {
        window.app->selection_cell().publish(sections::agent_models.value());
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.settle();
        window.app->selection_cell().publish(sections::network.value());
        window.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AgentModelsSwitchPainted)->Unit(benchmark::kMillisecond);

// A frame on the Agent Models page when nothing changed: no command, no
// flag, no call to the model manager; one look at the provider file's
// metadata.
void BM_AgentModelsSyncWithoutChange(benchmark::State& state)
{
    ModelMachine machine;
    ModelWindow window(machine);
    window.app->selection_cell().publish(sections::agent_models.value());
    window.settle();
    for (auto _ : state)
        window.frame();
}
BENCHMARK(BM_AgentModelsSyncWithoutChange)->Unit(benchmark::kMicrosecond);

} // namespace
