#pragma once

// The Displays section as the catalogue offers it: brightness, Night Light
// and scale, one item resource per output of the display hardware snapshot,
// and the three actions of the staged display change.
//
// The call the catalogue makes, afresh per request:
//   section_actions::device::displays_section(DisplayHardwareSnapshot::load())
//     -> vesk_actions::Resource
// It returns the section resource without its leading "open" action.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings_store/hardware/display.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::device {

inline constexpr std::size_t max_display_outputs = 256;
inline constexpr std::size_t max_output_choices = 128;

// The name shown for an output: its description, or its connector when the
// description is empty.
std::string output_display_name(const settings_store::hardware::OutputDescriptor& output);

// Whether `output` can show what `target` shows: the two list a mode in
// common, or already run modes of one size. A pair whose modes are not known
// is left to the layout's validation.
bool mirror_possible(const settings_store::hardware::OutputDescriptor& output,
                     const settings_store::hardware::OutputDescriptor& target);

// No snapshot: the section's own actions and no output resources.
vesk_actions::Resource displays_section(const std::optional<settings_store::hardware::DisplayHardwareSnapshot>& snapshot);

vesk_actions::Resource wrap_in_displays_section(vesk_actions::ActionSpec action);
// "settings.display-output:<connector>", titled with the connector.
vesk_actions::Resource display_output_resource(std::string_view connector, vesk_actions::ActionSpec action);

// Pane bindings.
//
// "auto_brightness", "night_light".
std::optional<vesk_actions::ActionBinding> display_light_binding(std::string_view verb);
std::optional<vesk_actions::ActionBinding> brightness_binding();
std::optional<vesk_actions::ActionBinding> night_light_warmth_binding();
// "apply", "confirm", "revert", on the section built from `snapshot`.
std::optional<vesk_actions::ActionBinding> displays_unit_binding(
    std::string_view verb, const std::optional<settings_store::hardware::DisplayHardwareSnapshot>& snapshot);
// An output card's toggles: "enabled", "primary", "hdr", "vrr". They stand
// on the connector alone, so an output the catalogue has not seen yet binds
// as well.
std::optional<vesk_actions::ActionBinding> output_toggle_binding(std::string_view verb, std::string_view connector);
// An output card's dropdowns: "scale", "position", "mirror", "mode",
// "transform", "color-profile" with the pane's choices, cut to the first 128;
// none for an empty list, which leaves the dropdown unbound.
std::optional<vesk_actions::ActionBinding> output_choice_binding(std::string_view verb, std::string_view connector,
                                                                 const std::vector<std::string>& choices);

} // namespace settings::section_actions::device
