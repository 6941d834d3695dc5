/*
 * Converts between layout values and the text shown for them, turns a hardware snapshot into a
 * sorted list of outputs, and fills gaps in a layout. Labels are matched by exact text, so a value
 * goes to its label and back only while it is one of the offered choices. The order live_outputs
 * produces matters later: with_every_output_placed walks it to decide which missing output comes
 * first and may become primary. The functions keep no state between calls; layouts and lists are
 * taken by value or const reference and returned anew.
 */
#include "panes/displays/display_options.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace settings::panes::display {

// Compares within scale_epsilon because a stored scale may not equal the choice's double exactly.
// The fallback keeps four significant digits: 1.3333 gives "133.3%".
std::string scale_label(double scale)
{
    for (const auto& [label, value] : scale_options)
        if (std::abs(value - scale) <= scale_epsilon)
            return std::string(label);
    // Another program's scale between the choices is shown as it is.
    return fmt::format("{:.4g}%", scale * 100.0);
}

// Nothing is parsed: a label made by scale_label's fallback matches no choice and gives no value.
std::optional<double> scale_value(std::string_view label)
{
    for (const auto& [name, value] : scale_options)
        if (name == label)
            return value;
    return std::nullopt;
}

// A transform outside the choices shows as the first one, so the front entry of the table doubles
// as the fallback and the table must not be empty.
std::string_view orientation_label(OutputTransform transform)
{
    for (const auto& [label, value] : orientation_options)
        if (value == transform)
            return label;
    return orientation_options.front().first;
}

std::optional<OutputTransform> orientation_value(std::string_view label)
{
    for (const auto& [name, value] : orientation_options)
        if (name == label)
            return value;
    return std::nullopt;
}

std::string warmth_label(std::uint32_t kelvin)
{
    for (const auto& [label, value] : warmth_options)
        if (value == kelvin)
            return std::string(label);
    return fmt::format("{} K", kelvin);
}

// Keeps a value outside the choices selectable: it is added last, and only when not already
// listed, so no duplicate appears.
std::vector<std::string> labels_with(std::vector<std::string> labels, const std::string& shown)
{
    if (std::find(labels.begin(), labels.end(), shown) == labels.end())
        labels.push_back(shown);
    return labels;
}

std::optional<std::uint32_t> warmth_value(std::string_view label)
{
    for (const auto& [name, value] : warmth_options)
        if (name == label)
            return value;
    return std::nullopt;
}

// The id follows the name so that two profiles with the same name can be told apart.
std::string profile_label(std::string_view name, std::string_view id)
{
    std::string label(name);
    label += " \u00b7 ";
    label += id;
    return label;
}

std::string output_name(const OutputDescriptor& output)
{
    return output.description.empty() ? output.connector : output.description;
}

std::vector<LiveOutput> live_outputs(const std::optional<DisplayHardwareSnapshot>& snapshot)
{
    std::vector<LiveOutput> outputs;
    if (!snapshot)
        return outputs;
    for (const auto& card : snapshot->cards)
        for (const auto& descriptor : card.outputs) {
            LiveOutput output;
            output.name = output_name(descriptor);
            output.label = descriptor.built_in ? "Built-in display" : output.name;
            if (auto qualifier = descriptor.card_qualifier())
                output.label += " \u00b7 " + *qualifier;
            output.connector = descriptor.connector;
            output.descriptor = descriptor;
            // A snapshot output always has a mode in force.
            if (!output.descriptor.current_mode && !output.descriptor.modes.empty())
                output.descriptor.current_mode = output.descriptor.modes.front();
            outputs.push_back(std::move(output));
        }
    // Built-in displays come first, then connected before disconnected, then by label. Being
    // stable, the sort leaves outputs that tie on all three in snapshot order.
    std::stable_sort(outputs.begin(), outputs.end(), [](const LiveOutput& a, const LiveOutput& b) {
        if (a.built_in() != b.built_in())
            return a.built_in();
        if (a.connected != b.connected)
            return a.connected;
        return a.label < b.label;
    });
    return outputs;
}

std::vector<LiveOutput> live_outputs() { return live_outputs(DisplayHardwareSnapshot::load()); }

// Assumes a row of 1920-wide displays: index 2 starts at x = 3840, and only index 0 is primary.
OutputConfig default_output_settings(std::size_t index)
{
    OutputConfig entry;
    entry.enabled = true;
    entry.primary = index == 0;
    entry.scale = 1.0;
    entry.x = static_cast<std::int32_t>(1920 * index);
    entry.y = 0;
    return entry;
}

// Existing entries stay untouched; only connected outputs without one are added, in a row to the
// right of what is there. With a 1920-wide mode at x = 0 and scale 1.25, the footprint is 1536, so
// the next output starts at x = 1536.
DisplayConfig with_every_output_placed(const std::vector<LiveOutput>& outputs, DisplayConfig layout)
{
    // Starting from 0 means a layout lying wholly at negative x still gets its new outputs at 0 or
    // beyond.
    std::int64_t right_edge = 0;
    bool any_primary = false;
    for (const auto& output : outputs) {
        const OutputConfig* entry = layout.find(output.connector);
        if (!output.connected || entry == nullptr)
            continue;
        any_primary = any_primary || entry->primary;
        // A mirror sits on its target; a disabled output takes no room.
        if (entry->enabled && !entry->mirror_target)
            right_edge = std::max<std::int64_t>(right_edge, std::int64_t{entry->x} + footprint(&output, entry).width);
    }
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        const auto& output = outputs[index];
        if (!output.connected || layout.find(output.connector) != nullptr)
            continue;
        OutputConfig entry = default_output_settings(index);
        // Replaces the index-based default: only the first added output can become primary, and
        // only if no connected output with an entry already is.
        entry.primary = !any_primary;
        any_primary = true;
        entry.x = static_cast<std::int32_t>(right_edge);
        entry.y = 0;
        // Moves the edge on so that the next missing output does not land on this one.
        right_edge += footprint(&output, &entry).width;
        layout.outputs.insert_or_assign(output.connector, std::move(entry));
    }
    return layout;
}

std::optional<std::string> label_of(const std::vector<LiveOutput>& outputs, std::string_view connector)
{
    for (const auto& output : outputs)
        if (output.connector == connector)
            return output.label;
    return std::nullopt;
}

// A profile id the output does not list is shown as the system default; the entry itself keeps the
// id.
std::string profile_choice(const LiveOutput& output, const OutputConfig& entry)
{
    if (entry.color_profile) {
        const auto& names = output.descriptor.color_profile_names;
        if (auto name = names.find(*entry.color_profile); name != names.end())
            return profile_label(name->second, *entry.color_profile);
    }
    return std::string(system_default_profile);
}

// A mirror target absent from the outputs reads as extending, since there is no label to name it
// by.
std::string mirror_choice(const std::vector<LiveOutput>& outputs, const OutputConfig& entry)
{
    if (entry.mirror_target)
        if (auto label = label_of(outputs, *entry.mirror_target))
            return "Mirror " + *label;
    return std::string(extend_workspace);
}

Footprint footprint(const LiveOutput* output, const OutputConfig* entry)
{
    std::optional<OutputMode> mode = entry != nullptr ? entry->mode : std::nullopt;
    if (!mode && output != nullptr)
        mode = output->current_mode();
    double width = mode ? mode->width : 1920.0;
    double height = mode ? mode->height : 1080.0;
    if (entry != nullptr && (entry->transform == OutputTransform::Rotate90 ||
                             entry->transform == OutputTransform::Rotate270))
        std::swap(width, height);
    // A zero, negative or non-finite scale counts as 1, which keeps the divisions below finite.
    const double scale = entry != nullptr && std::isfinite(entry->scale) && entry->scale > 0.0 ? entry->scale : 1.0;
    return Footprint{static_cast<std::int32_t>(std::lround(width / scale)),
                     static_cast<std::int32_t>(std::lround(height / scale))};
}

} // namespace settings::panes::display
