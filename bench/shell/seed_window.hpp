#pragma once

// The application in a 1280 x 800 window over the simulated machine's seed,
// with the user's folders in one private temporary home shared by every
// benchmark of this executable.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "os_actions/services.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"
#include "sim_backend/services.hpp"

namespace settings::bench {

// Keeps the account store and state files out of the real home.
struct QuietHome {
    sim::testing::TempDir dir;
    QuietHome()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    }
};

inline std::shared_ptr<const os_actions::Services> seed_services()
{
    static QuietHome home;
    static auto shared = std::make_shared<const os_actions::Services>(
        sim_backend::services_over(sim::testing::machine_from(sim::Machine::seed_text())));
    return shared;
}

struct SeedWindow {
    SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    SeedWindow() : SeedWindow(SettingsApp::create_with(seed_services())) {}

    // The window around an application made over another machine.
    explicit SeedWindow(std::unique_ptr<SettingsApp> made) : app(made.get())
    {
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
    }

    vesk_ui::FrameReport frame()
    {
        now += std::chrono::milliseconds(16);
        return runtime->frame(now);
    }

    // Frames until one needs no layout: the tree has settled into place.
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            if (!frame().laid_out && i > 0)
                return;
    }

    // The first widget in the tree that `wanted` accepts, or null.
    template <typename Wanted>
    vesk_ui::Widget* find_if(Wanted wanted)
    {
        std::vector<vesk_ui::Widget*> open{&runtime->root()};
        while (!open.empty()) {
            vesk_ui::Widget* widget = open.back();
            open.pop_back();
            if (wanted(*widget))
                return widget;
            for (vesk_ui::Widget* child : widget->children_mut())
                if (child != nullptr)
                    open.push_back(child);
        }
        return nullptr;
    }

    // The first widget of type T in the tree, or null.
    template <typename T>
    T* find()
    {
        return dynamic_cast<T*>(find_if([](vesk_ui::Widget& widget) { return dynamic_cast<T*>(&widget) != nullptr; }));
    }
};

// The switch to `section` with its paint, timed on `window`; each round
// returns to Network untimed and lets it settle.
template <typename Window>
void switch_painted(benchmark::State& state, Window& window, PaneId section)
{
    window.settle();
    for (auto _ : state) {
        window.app->selection_cell().publish(section.value());
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.app->selection_cell().publish(sections::network.value());
        window.settle();
        state.ResumeTiming();
    }
}

// The same on a window over the seed machine.
inline void switch_painted(benchmark::State& state, PaneId section)
{
    SeedWindow window;
    switch_painted(state, window, section);
}

// One synchronisation of `section`'s open pane with nothing changed.
inline void idle_sync(benchmark::State& state, PaneId section)
{
    SeedWindow window;
    window.app->selection_cell().publish(section.value());
    window.settle();
    for (auto _ : state)
        benchmark::DoNotOptimize(window.frame());
}

} // namespace settings::bench
