#pragma once

// Writing one changed section into the stored document, member by member:
// only the fields the change moved are written, each in its place, the
// missing ones appended; every member the application does not own stays
// where it is, in the section and around it. A stored field of ours that
// does not read is never written over: the save is refused with a sentence
// that names settings.json and the field.

#include <functional>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace settings::prefs::detail {

// How a stored value of a section reads: `field` checks one member as the
// named field, `whole` the section as a whole (the array form of a section
// reads only as a whole).
struct SectionReader {
    std::function<vesk::Status(std::string_view name, const vesk::json::Value& stored)> field;
    std::function<vesk::Status(const vesk::json::Value& stored)> whole;
};

// Writes section `key` of `document` as `now` (the section's fields, written
// by its writer), where `loaded` is how the stored section read (defaults
// for what is missing or does not read). A missing section is written
// whole. Answers whether the document changed.
vesk::Result<bool> merge_section(vesk::json::Value& document, std::string_view key, const vesk::json::Value& now,
                                 const vesk::json::Value& loaded, const SectionReader& reader);

// The refusal for a stored value that does not read: `path` is the
// section's key, or the key and the field ("appearance.theme").
vesk::Error unreadable_value(std::string_view path, std::string_view why);

} // namespace settings::prefs::detail
