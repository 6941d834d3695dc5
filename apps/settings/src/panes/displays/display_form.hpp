#pragma once

// The Displays pane's form document: its keys, typed reads and writes, and
// how an output layout and an operation are written into it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/display_operation.hpp"
#include "collab_doc/document.hpp"
#include "panes/displays/display_options.hpp"

namespace settings::panes::display {

namespace keys {
inline constexpr std::string_view brightness = "display.brightness";
inline constexpr std::string_view auto_brightness = "display.auto_brightness";
inline constexpr std::string_view night_light = "display.night_light";
inline constexpr std::string_view night_light_temperature = "display.night_light_temperature";
inline constexpr std::string_view scale = "display.scale";
inline constexpr std::string_view apply = "display.apply";
inline constexpr std::string_view keep = "display.keep";
inline constexpr std::string_view revert = "display.revert";
} // namespace keys

// "display.output.<connector>.<field>".
std::string output_key(std::string_view connector, std::string_view field);

std::optional<double> read_number(const collab_doc::Document& form, std::string_view key);
std::optional<bool> read_switch(const collab_doc::Document& form, std::string_view key);
std::optional<std::string> read_label(const collab_doc::Document& form, std::string_view key);
void put_number(collab_doc::Document& form, std::string_view key, double value);
void put_switch(collab_doc::Document& form, std::string_view key, bool value);
void put_label(collab_doc::Document& form, std::string_view key, std::string_view value);
// Leaves the key without a value (a control then shows none).
void remove_key(collab_doc::Document& form, std::string_view key);

// The output keys of every output, from the layout's entry or the default
// for its place in the list: enabled, primary, scale, transform, hdr, vrr,
// color_profile, mode and mirror. Position, a move relative to another
// output rather than a place, goes back to "Automatic" (no move asked).
void write_output_keys(collab_doc::Document& form, const std::vector<LiveOutput>& outputs,
                       const DisplayConfig& layout);

// The one key the operation sets, with its value.
void write_operation_value(collab_doc::Document& form, const std::vector<LiveOutput>& outputs,
                           const actions::DisplayOperation& operation);

} // namespace settings::panes::display
