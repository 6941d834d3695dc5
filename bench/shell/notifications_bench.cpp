// The Notifications and Apps & Files sections over the seed machine's
// installed apps and desktop entries (its system root published): the
// switch to each (build, layout, paint) and one synchronisation with
// nothing changed.

#include <benchmark/benchmark.h>

#include "base/testing/scoped_env.hpp"
#include "seed_window.hpp"

namespace {

namespace sections = settings::sections;

// The seed machine's system root, and a data and cache folder of its own,
// for the life of one benchmark.
struct SeedApps {
    sim::testing::TempDir dir;
    vesk::testing::ScopedEnv root{"VESK_SYSTEM_ROOT", (dir.path() / "root").string()};
    vesk::testing::ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
    vesk::testing::ScopedEnv cache{"XDG_CACHE_HOME", (dir.path() / "cache").string()};
    SeedApps() { (void)sim::testing::machine_from(sim::Machine::seed_text())->publish_system_root(dir.path() / "root"); }
};

// The installed applications of the seed machine stay for the benchmark.
void switch_with_apps(benchmark::State& state, settings::PaneId section)
{
    SeedApps apps;
    settings::bench::switch_painted(state, section);
}

void idle_sync_with_apps(benchmark::State& state, settings::PaneId section)
{
    SeedApps apps;
    settings::bench::idle_sync(state, section);
}

void BM_NotificationsSwitchPainted(benchmark::State& state) { switch_with_apps(state, sections::notifications); }
void BM_AppsFilesSwitchPainted(benchmark::State& state) { switch_with_apps(state, sections::default_apps); }
void BM_NotificationsSyncNoChange(benchmark::State& state) { idle_sync_with_apps(state, sections::notifications); }
void BM_AppsFilesSyncNoChange(benchmark::State& state) { idle_sync_with_apps(state, sections::default_apps); }

BENCHMARK(BM_NotificationsSwitchPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppsFilesSwitchPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationsSyncNoChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppsFilesSyncNoChange)->Unit(benchmark::kMicrosecond);

} // namespace
