#pragma once

// What the device section builders share beyond section_common.hpp: the
// argument producers of bound controls and the truncation of advertised
// lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/bindings.hpp"
#include "section_actions/section_common.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::device {

// A missing number is 0 to a resolver.
inline double number_arg(const vesk_actions::ActionArgs& args) { return args.number("value").value_or(0.0); }

// The first `bound` entries of a list, as the catalogue advertises them.
template <typename T>
std::vector<T> first_n(const std::vector<T>& list, std::size_t bound)
{
    return std::vector<T>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), bound)));
}

// (name, number) pairs captured by a choice resolver, in choice order.
using NamedIds = std::vector<std::pair<std::string, std::uint32_t>>;

// The number of the first pair named `name`, byte for byte.
std::optional<std::uint32_t> find_named(const NamedIds& pairs, std::string_view name);
std::vector<std::string> names_of(const NamedIds& pairs);

// Argument producers of bound controls, as the catalogue makes them.
using actions::bool_value_argument;
using actions::choice_argument;
using actions::keyed_text_argument;
using actions::number_value_argument;
using actions::percent_argument;

} // namespace settings::section_actions::device
