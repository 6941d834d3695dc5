#pragma once

// Laying down a whole preference record, for tests that seed a document.
// The application changes the document only through `write_members`, which
// names the members that changed; these stay out of its headers.

#include <filesystem>

#include "base/result.hpp"
#include "prefs/prefs.hpp"

namespace settings::prefs::seed {

vesk::Status save_at(const std::filesystem::path& path, const SettingsPrefs& preferences);
// At the settings store's place.
vesk::Status save(const SettingsPrefs& preferences);

} // namespace settings::prefs::seed
