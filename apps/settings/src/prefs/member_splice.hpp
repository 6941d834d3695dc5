#pragma once

// Writing a document back after a change of a few of its top-level members:
// the members nobody changed are copied as they were stored, byte for byte,
// and only the changed ones are written from their values. A change of one
// setting in a document of megabytes then costs a copy of the text, not a
// new rendering of every member another program keeps there, and it does
// not reshape (or grow) what that program wrote.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace settings::prefs::detail {

// A top-level member as it stands in the stored text: its name as written
// (quotes and escapes included) and its value's text.
struct StoredMember {
    std::string_view name;
    std::string_view value;
};

// The top-level members of `text`, in order, which the strict reader has
// read as a JSON object; none when it does not have that shape.
std::optional<std::vector<StoredMember>> top_level_members(std::string_view text);

// `document` (the object read from `stored`, with the members named in
// `changed` set since) as text: every other member whose name still stands
// at its place is copied from `stored`; the rest are written from their
// values. The layout is that of `vesk::json::dump_pretty`.
std::string write_changed_members(const vesk::json::Value& document, std::string_view stored,
                                  std::span<const std::string_view> changed);

} // namespace settings::prefs::detail
