/*
 * Reads the manifest of each installed package and keeps those with a graphical executable,
 * settling an id and a name for each.
 */
#include "areas/installed_apps/installed_apps.hpp"

namespace settings::areas::installed_apps {

std::vector<GuiApp> gui_apps()
{
    auto packages = launcher::registry::list_installed();
    if (!packages)
        return {};
    std::vector<GuiApp> apps;
    for (const auto& package : *packages) {
        auto manifest = launcher::manifest::read_manifest(package.manifest_location);
        if (!manifest || !manifest->entrypoint.gui_bin())
            continue;
        GuiApp app;
        app.id = manifest->id.empty() ? package.id : manifest->id;
        // An empty display name counts as none. The fallback uses the id just chosen, so the id
        // must be set first.
        app.name = manifest->display_name && !manifest->display_name->empty() ? *manifest->display_name
                                          : launcher::registry::display_name_for_package_id(app.id);
        // Moved last, because the lines above still read the manifest.
        app.manifest = std::move(*manifest);
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace settings::areas::installed_apps
