#pragma once

// The Displays pane's fixed choice tables and the list of connected outputs
// as the pane shows them.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings_store/hardware/display.hpp"
#include "settings_store/hardware/display_config.hpp"

namespace settings::panes::display {

using settings_store::hardware::DisplayConfig;
using settings_store::hardware::DisplayHardwareSnapshot;
using settings_store::hardware::OutputConfig;
using settings_store::hardware::OutputDescriptor;
using settings_store::hardware::OutputMode;
using settings_store::hardware::OutputTransform;

inline constexpr std::array<std::pair<std::string_view, double>, 5> scale_options = {{
    {"100%", 1.0}, {"125%", 1.25}, {"150%", 1.5}, {"175%", 1.75}, {"200%", 2.0}}};
inline constexpr std::array<std::pair<std::string_view, OutputTransform>, 4> orientation_options = {{
    {"Landscape", OutputTransform::Normal},
    {"Portrait right", OutputTransform::Rotate90},
    {"Upside down", OutputTransform::Rotate180},
    {"Portrait left", OutputTransform::Rotate270}}};
inline constexpr std::array<std::pair<std::string_view, std::uint32_t>, 3> warmth_options = {{
    {"Subtle \u00b7 4500 K", 4500}, {"Warm \u00b7 3700 K", 3700}, {"Very warm \u00b7 2800 K", 2800}}};

inline constexpr std::string_view system_default_profile = "System default";
inline constexpr std::string_view extend_workspace = "Extend workspace";
inline constexpr std::string_view automatic_position = "Automatic";
inline constexpr std::array<std::string_view, 4> directions = {"Left", "Right", "Above", "Below"};

// Within this, two scales are the same.
inline constexpr double scale_epsilon = 2.220446049250313e-16;

// The label of a scale: its choice's, or the stored value itself ("110%")
// for one between the choices, which no choice's value then stands for. The
// value of a choice's label.
std::string scale_label(double scale);
std::optional<double> scale_value(std::string_view label);
// "Landscape" for a transform outside the table.
std::string_view orientation_label(OutputTransform transform);
std::optional<OutputTransform> orientation_value(std::string_view label);
// The same for Night Light's warmth ("4000 K" between the choices).
std::string warmth_label(std::uint32_t kelvin);
std::optional<std::uint32_t> warmth_value(std::string_view label);
// A dropdown's labels, with the shown one added at the end when it is no
// choice of its own, so the control shows the stored value.
std::vector<std::string> labels_with(std::vector<std::string> labels, const std::string& shown);

// "<name> · <id>".
std::string profile_label(std::string_view name, std::string_view id);

// The description of an output, or its connector when that is empty.
std::string output_name(const OutputDescriptor& output);

// One connected output as the pane lists it.
struct LiveOutput {
    std::string label;     // "Built-in display" or the output name, with " · <card>" when named
    std::string name;      // the output name alone, as the catalogue titles the output
    std::string connector; // the output's key everywhere
    OutputDescriptor descriptor;
    bool connected = true;

    const std::vector<OutputMode>& modes() const { return descriptor.modes; }
    const std::optional<OutputMode>& current_mode() const { return descriptor.current_mode; }
    bool built_in() const { return descriptor.built_in; }

    friend bool operator==(const LiveOutput&, const LiveOutput&) = default;
};

// The outputs of the snapshot, built-in first, then by label in byte order
// (outputs with equal labels keep the snapshot's order). Empty without one.
std::vector<LiveOutput> live_outputs(const std::optional<DisplayHardwareSnapshot>& snapshot);
// The same from the snapshot file.
std::vector<LiveOutput> live_outputs();

// The layout entry an output gets when the layout has none: enabled, primary
// only for the first output, side by side at 1920 × index.
OutputConfig default_output_settings(std::size_t index);

// The layout with an entry for every connected output. One the layout has no
// entry for is placed as the compositor places it: enabled, at scale 1, to the
// right of the outputs placed before it (by their footprints), and primary
// only when no output is. A layout that knows every output comes back as it is.
DisplayConfig with_every_output_placed(const std::vector<LiveOutput>& outputs, DisplayConfig layout);

// The label of the first output whose connector is `connector`.
std::optional<std::string> label_of(const std::vector<LiveOutput>& outputs, std::string_view connector);
// The profile label of the entry's profile when the output names it, else
// "System default".
std::string profile_choice(const LiveOutput& output, const OutputConfig& entry);
// "Mirror <label>" of the mirror target, else "Extend workspace".
std::string mirror_choice(const std::vector<LiveOutput>& outputs, const OutputConfig& entry);

// The output's footprint in layout pixels: its mode (the entry's, else the
// current one, else 1920 × 1080), turned a quarter for the portrait
// rotations and divided by its scale.
struct Footprint {
    std::int32_t width = 1920;
    std::int32_t height = 1080;
};
Footprint footprint(const LiveOutput* output, const OutputConfig* entry);

} // namespace settings::panes::display
