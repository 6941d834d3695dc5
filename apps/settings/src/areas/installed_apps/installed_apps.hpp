#pragma once

// The applications installed through the desktop's application registry
// that have a graphical entry point: the ones the Notifications and Apps &
// Files sections offer choices for.

#include <string>
#include <vector>

#include "app_registry/launcher.hpp"

namespace settings::areas::installed_apps {

struct GuiApp {
    std::string id;   // the manifest's id, else the registry's package id
    std::string name; // the manifest's display name, else one made from the id
    launcher::manifest::Manifest manifest;
};

// In registry order. A package whose manifest does not read, or that has no
// graphical executable, is left out; an unreadable registry gives none.
std::vector<GuiApp> gui_apps();

} // namespace settings::areas::installed_apps
