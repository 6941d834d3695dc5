#pragma once

// A page that shows what settings.json holds follows the file while it is
// open: the window reads a changed file beside the interface thread and hands
// each reading to the page shown, which shows it for every setting whose own
// change is not on its way. Another program's change is on the page without
// reopening it, and a later change of one setting never writes back what the
// page showed of another.

#include "prefs/prefs.hpp"

namespace settings::panes {

class FollowsStoredPreferences {
public:
    // The document as the window last read it, at each synchronisation,
    // before the page's own.
    virtual void stored_preferences_read(const prefs::SettingsPrefs& stored) = 0;

protected:
    ~FollowsStoredPreferences() = default;
};

} // namespace settings::panes
