// The Users section: the switch to it (build, layout, paint) and one
// synchronisation with nothing changed, over the seed machine's accounts
// read from the system root it keeps.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "seed_window.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"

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

struct UsersWindow {
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    explicit UsersWindow(const UsersMachine& machine)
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
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            if (!frame().laid_out && i > 0)
                return;
    }
};

void BM_UsersSwitchPainted(benchmark::State& state)
{
    UsersMachine machine;
    UsersWindow window(machine);
    settings::bench::switch_painted(state, window, sections::users);
}
BENCHMARK(BM_UsersSwitchPainted)->Unit(benchmark::kMillisecond);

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

} // namespace
