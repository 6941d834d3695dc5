#pragma once

// The names people know applications by ("Mail"), from the installed
// packages' manifests and the desktop entries, to show in place of the
// identifiers ("so.vesk.Mail") that records keep.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_registry/desktop_entry.hpp"
#include "areas/installed_apps/installed_apps.hpp"

namespace settings::areas::installed_apps {

class AppNames {
public:
    AppNames() = default;
    // Packages first, then desktop entries (by their sandbox id and by
    // their desktop file id): the first name found for an id is its name.
    AppNames(const std::vector<GuiApp>& packages, const std::vector<desktop_entry::Entry>& entries);

    // The installed packages and the cached desktop-entry scan. Reads (and
    // may write the scan's cache): never on the interface thread.
    static AppNames read();

    // The name of the application `id`: the one with exactly that id, else
    // the only one whose id differs from it in letter case alone (a record
    // that wrote "so.vesk.photos" for "so.vesk.Photos"). None when nothing
    // names it, or when two applications could be meant.
    std::optional<std::string> name_of(std::string_view id) const;

private:
    void add(const std::string& id, const std::string& name);

    std::map<std::string, std::string, std::less<>> names_;
    // By the id in ASCII lower case; none where two ids fold alike.
    std::map<std::string, std::optional<std::string>, std::less<>> folded_;
};

} // namespace settings::areas::installed_apps
