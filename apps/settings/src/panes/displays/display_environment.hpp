#pragma once

// What the Displays pane reads and changes the machine through. The pane
// factory takes the live one; tests hand in their own store (with a short
// confirmation window or a clock of their own), snapshot and preferences.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/result.hpp"
#include "prefs/prefs.hpp"
#include "settings_store/hardware/display.hpp"
#include "settings_store/hardware/display_transaction.hpp"

namespace os_actions {
struct Services;
class Dispatcher;
namespace display {
class Display;
}
} // namespace os_actions

namespace settings::panes::display {

struct DisplayEnvironment {
    // Backlight and ambient-light sensor for the probe; none: not probed.
    std::shared_ptr<os_actions::display::Display> display;
    // Applies brightness for the brightness worker; none: no worker.
    std::shared_ptr<os_actions::Dispatcher> dispatcher;
    // The confirm-or-revert store; none: every request fails with "no config dir".
    std::shared_ptr<settings_store::hardware::TransactionStore> store;
    std::function<std::optional<settings_store::hardware::DisplayHardwareSnapshot>()> load_snapshot;
    // The snapshot file's modification time; none when it cannot be read.
    std::function<std::optional<std::filesystem::file_time_type>()> snapshot_time;
    // Milliseconds since the Unix epoch, for the countdown.
    std::function<std::uint64_t()> now_ms;
    std::function<prefs::DisplayPrefs()> load_prefs;
    // Writes the members a change names into the display section as it is
    // stored, deciding there whether they change anything; run off the
    // interface thread.
    std::function<vesk::Result<prefs::Written<prefs::DisplayPrefs>>(const prefs::MemberChanges<prefs::DisplayPrefs>&)>
        write_prefs;

    // Over the services (null: no backlight, no worker) and the settings
    // store of this process.
    static DisplayEnvironment live(const os_actions::Services* services);
};

} // namespace settings::panes::display
