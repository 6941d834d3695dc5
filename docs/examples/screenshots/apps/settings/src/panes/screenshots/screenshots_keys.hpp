#pragma once

// The Screenshots section's stored setting, named once for its row, its pane
// and its action.

#include <string_view>

namespace settings::screenshots_keys {

inline constexpr std::string_view shutter_sound = "screenshots.shutter_sound";

} // namespace settings::screenshots_keys
