#pragma once

// What the personal and system section builders share beyond
// section_common.hpp: parameters with labels of their own and the bound on
// lists of live items.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "section_actions/section_common.hpp"
#include "vesk_actions/resource.hpp"

namespace collab_doc {
class Document;
}

namespace settings::section_actions::personal {

inline constexpr std::uint8_t configuration_kind = actions::operation_kind::configuration;

// Lists of live items are cut to this many children.
inline constexpr std::size_t item_bound = 256;

// Parameters with a label of their own: a boolean, a free text, and a text
// offering `choices` in order.
vesk_actions::ActionParam bool_param(std::string_view name, std::string_view label);
vesk_actions::ActionParam text_param(std::string_view name, std::string_view label,
                                     std::vector<std::string> choices = {});

// The form's current text under `key`, or `fallback` when it has none.
std::string text_or(const collab_doc::Document& form, std::string_view key, std::string_view fallback);

} // namespace settings::section_actions::personal
