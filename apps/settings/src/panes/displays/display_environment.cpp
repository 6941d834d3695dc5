/*
 * Fills the pane's environment with the real machine's services, files and clock. The service
 * handles and the store are fetched once, while the snapshot, time and preferences are lambdas
 * that ask again at each call, so later changes on disk can be noticed.
 */
#include "panes/displays/display_environment.hpp"

#include "os_actions/services.hpp"
#include "prefs/prefs.hpp"

namespace settings::panes::display {

namespace hw = settings_store::hardware;

DisplayEnvironment DisplayEnvironment::live(const os_actions::Services* services)
{
    DisplayEnvironment env;
    if (services != nullptr) {
        env.display = services->display;
        env.dispatcher = services->dispatcher;
    }
    env.store = hw::TransactionStore::shared();
    env.load_snapshot = [] { return hw::DisplayHardwareSnapshot::load(); };
    env.snapshot_time = []() -> std::optional<std::filesystem::file_time_type> {
        auto path = hw::display_snapshot_path();
        if (!path)
            return std::nullopt;
        // Passing an error code makes a missing or unreadable file come back as none instead of an
        // exception.
        std::error_code ec;
        auto time = std::filesystem::last_write_time(*path, ec);
        if (ec)
            return std::nullopt;
        return time;
    };
    env.now_ms = [] { return hw::unix_ms(); };
    env.load_prefs = [] { return prefs::in_force().display; };
    env.write_prefs = [](const prefs::MemberChanges<prefs::DisplayPrefs>& changes)
        -> vesk::Result<prefs::Written<prefs::DisplayPrefs>> {
        // The path is looked up at each write, and its absence becomes a failed result the caller
        // can report.
        auto path = prefs::settings_path();
        if (!path)
            return vesk::fail("no configuration folder is known");
        return prefs::write_members(*path, changes);
    };
    return env;
}

} // namespace settings::panes::display
