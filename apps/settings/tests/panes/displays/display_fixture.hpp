/*
 * Backs a Displays pane with state that a test can keep changing after the pane has been built.
 * The clock, hardware snapshot, preferences and save fault sit behind shared pointers, and the
 * callbacks hold copies of those pointers. The transaction store and the environments from make()
 * read the same clock and snapshot, so one change reaches both. Construct Environment first,
 * adjust its state as needed, then call make().
 */
#pragma once

// A Displays pane over a fixture machine: two outputs (a built-in panel and
// a 4K monitor with colour profiles), a transaction store in a temporary
// folder with a clock the test moves, preferences held in memory (whose
// save can be made to fail), and the simulated backlight.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "actions/operation_encoding.hpp"
#include "os_actions/services.hpp"
#include "panes/displays/display_environment.hpp"
#include "panes/displays/display_model.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"

namespace display_fixture {

namespace hw = settings_store::hardware;
using settings::actions::DisplayOperation;

inline hw::OutputMode mode(std::uint32_t w, std::uint32_t h, std::uint32_t mhz = 60000) { return {w, h, mhz}; }

inline hw::DisplayHardwareSnapshot two_outputs()
{
    hw::OutputDescriptor panel;
    panel.connector = "eDP-1";
    panel.description = "Panel";
    panel.built_in = true;
    panel.modes = {mode(2256, 1504), mode(1920, 1280)};
    panel.current_mode = mode(2256, 1504);

    hw::OutputDescriptor monitor;
    monitor.connector = "DP-3";
    monitor.description = "Studio Monitor 27";
    monitor.modes = {mode(3840, 2160), mode(2560, 1440), mode(1920, 1080)};
    monitor.current_mode = mode(3840, 2160);
    // The id "unnamed" has no entry in the name map below, so a label lookup for it finds nothing.
    monitor.color_profiles = {"srgb", "p3", "unnamed"};
    monitor.color_profile_names = {{"srgb", "sRGB"}, {"p3", "Display P3"}};
    monitor.vrr_supported = true;
    monitor.vrr_capable = true;

    hw::DisplayHardwareSnapshot snapshot;
    // The monitor comes before the panel, so the built-in output is not the first in the list.
    snapshot.cards.push_back(hw::GraphicsCard{"card0", {monitor, panel}});
    return snapshot;
}

struct Environment {
    // Declared before the store because members are destroyed in reverse order: the fixture lets
    // go of the store before the folder object goes.
    sim::testing::TempDir dir;
    std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(1'000'000);
    std::shared_ptr<hw::DisplayHardwareSnapshot> snapshot = std::make_shared<hw::DisplayHardwareSnapshot>(two_outputs());
    std::shared_ptr<settings::prefs::DisplayPrefs> stored = std::make_shared<settings::prefs::DisplayPrefs>();
    // Empty means saves succeed. Once set, the text is the error for each save until a test clears
    // it.
    std::shared_ptr<std::optional<std::string>> save_fault = std::make_shared<std::optional<std::string>>();
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    os_actions::Services services = sim_backend::services_over(machine);
    std::shared_ptr<hw::TransactionStore> store;

    explicit Environment(std::chrono::milliseconds window = hw::confirmation_window)
    {
        hw::TransactionStore::Options options;
        options.dir = dir.path();
        // Captures the pointer rather than this, so the callback stays valid even if the store
        // outlives the fixture.
        options.now_ms = [now = now] { return now->load(); };
        options.window = window;
        options.hardware = [snapshot = snapshot] { return std::optional<hw::DisplayHardwareSnapshot>(*snapshot); };
        store = std::make_shared<hw::TransactionStore>(std::move(options));
    }

    // Repeated calls share one store and one set of preferences, so a second environment loads
    // what the first one saved.
    settings::panes::display::DisplayEnvironment make()
    {
        settings::panes::display::DisplayEnvironment env;
        env.display = services.display;
        env.dispatcher = services.dispatcher;
        env.store = store;
        env.load_snapshot = [snapshot = snapshot] { return std::optional<hw::DisplayHardwareSnapshot>(*snapshot); };
        env.snapshot_time = [] { return std::optional<std::filesystem::file_time_type>(); };
        env.now_ms = [now = now] { return now->load(); };
        env.load_prefs = [stored = stored] { return *stored; };
        env.write_prefs = [stored = stored, fault = save_fault](
                              const settings::prefs::MemberChanges<settings::prefs::DisplayPrefs>& changes)
            -> vesk::Result<settings::prefs::Written<settings::prefs::DisplayPrefs>> {
            // Checked before anything is touched, so a failed save leaves the stored preferences
            // as they were.
            if (*fault)
                return vesk::fail(**fault);
            auto wanted = *stored;
            changes.put_into(wanted);
            // Compared before the assignment below, which would make both sides equal. Saving
            // values already held succeeds with changed set to false.
            const bool changed = !(wanted == *stored);
            *stored = wanted;
            return settings::prefs::Written<settings::prefs::DisplayPrefs>{changed, *stored};
        };
        return env;
    }
};

inline std::string key_of(const DisplayOperation& operation)
{
    return settings::actions::operation_key(settings::actions::display_operation_id, operation);
}

} // namespace display_fixture
