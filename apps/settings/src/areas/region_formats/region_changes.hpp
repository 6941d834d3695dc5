#pragma once

// What a change of a Region & Formats setting sets, whoever asks for it:
// the pane or the action host. The choices are the pane's own labels
// (region_options.hpp).

#include <optional>
#include <string>
#include <string_view>

#include "areas/region_formats/region_options.hpp"
#include "base/result.hpp"
#include "prefs/member_changes.hpp"
#include "prefs/sections.hpp"

namespace settings::areas::region_formats {

// The setting a committed key ("region.currency") names; none for another
// key.
std::optional<Field> field_of_key(std::string_view key);

// The member one choice sets, and the label of the value it names.
struct RegionChoice {
    prefs::MemberChanges<prefs::Locale> changes;
    std::string label;
};
// A currency code in other letters ("chf") names the same currency, and
// "ISO" the ISO date format; a text that names nothing offered is refused
// with a sentence that lists what is.
vesk::Result<RegionChoice> region_change(std::string_view key, std::string_view text);

} // namespace settings::areas::region_formats
