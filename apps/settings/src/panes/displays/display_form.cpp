/*
 * Reads and writes the form as flat dotted keys on a single object. The typed puts first read the
 * key and write only when the value differs, so repeating a layout or an operation leaves the
 * document unchanged. write_output_keys and write_operation_value are built on those puts: the
 * first spreads a whole layout over the keys of each listed output, the second turns one operation
 * into its single key. Results of document writes are dropped, so a failed write is not reported
 * to the caller.
 */
#include "panes/displays/display_form.hpp"

#include "base/overloaded.hpp"
#include "form/form.hpp"

namespace settings::panes::display {

namespace {

// The default object id, under which every read and write here looks up its key.
const collab_doc::ObjId root{};

using vesk::Overloaded;

} // namespace

// For connector "DP-1" and field "scale" this gives "display.output.DP-1.scale"; readers and
// writers have to build the key the same way to meet.
std::string output_key(std::string_view connector, std::string_view field)
{
    std::string key = "display.output.";
    key += connector;
    key += '.';
    key += field;
    return key;
}

std::optional<double> read_number(const collab_doc::Document& form, std::string_view key)
{
    auto value = form.get(root, key);
    // There are two layers to check: the read itself may fail, or it may succeed and find no
    // value. Both end as none.
    if (!value || !*value)
        return std::nullopt;
    if (const auto* number = std::get_if<double>(&**value))
        return *number;
    // A number may be stored as an integer, so a stored 40 reads as 40.0 rather than as missing.
    if (const auto* whole = std::get_if<std::int64_t>(&**value))
        return static_cast<double>(*whole);
    return std::nullopt;
}

std::optional<bool> read_switch(const collab_doc::Document& form, std::string_view key)
{
    return form::read_bool(form, root, key);
}

std::optional<std::string> read_label(const collab_doc::Document& form, std::string_view key)
{
    return form::read_text(form, root, key);
}

void put_number(collab_doc::Document& form, std::string_view key, double value)
{
    // An absent key reads as none, which equals no number, so the first value is always put. A
    // stored integer 40 counts as equal to 40.0 and stays an integer.
    if (read_number(form, key) == value)
        return;
    (void)form.put(root, key, value);
}

void put_switch(collab_doc::Document& form, std::string_view key, bool value)
{
    // An absent switch differs from false, so false is written out explicitly the first time.
    if (read_switch(form, key) == value)
        return;
    (void)form.put(root, key, value);
}

void put_label(collab_doc::Document& form, std::string_view key, std::string_view value)
{
    if (form::read_string(form, root, key) == value)
        return;
    (void)form.put(root, key, std::string(value));
}

void remove_key(collab_doc::Document& form, std::string_view key)
{
    // A failed read and an absent key both fold into none here, so a delete is issued only for a
    // key that holds a value.
    if (!form.get(root, key).value_or(std::nullopt))
        return;
    (void)form.delete_key(root, key);
}

// Only outputs in the list are visited: a layout entry for a connector that is not listed leaves
// that connector's keys as they were.
void write_output_keys(collab_doc::Document& form, const std::vector<LiveOutput>& outputs,
                       const DisplayConfig& layout)
{
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        const auto& output = outputs[index];
        const OutputConfig* found = layout.find(output.connector);
        // The default depends on the output's place in the list, so callers need to pass the
        // outputs in the same order each time to get the same defaults.
        const OutputConfig entry = found != nullptr ? *found : default_output_settings(index);
        put_switch(form, output_key(output.connector, "enabled"), entry.enabled);
        put_switch(form, output_key(output.connector, "primary"), entry.primary);
        put_label(form, output_key(output.connector, "scale"), scale_label(entry.scale));
        put_label(form, output_key(output.connector, "transform"), orientation_label(entry.transform));
        put_switch(form, output_key(output.connector, "hdr"), entry.hdr);
        put_switch(form, output_key(output.connector, "vrr"), entry.vrr);
        put_label(form, output_key(output.connector, "color_profile"), profile_choice(output, entry));
        // Mirroring and position too: a label left from a refused request
        // would be read again by the next change and refuse it as well.
        put_label(form, output_key(output.connector, "mirror"), mirror_choice(outputs, entry));
        put_label(form, output_key(output.connector, "position"), automatic_position);
        // The layout's own mode wins over the one the output currently runs. With neither, the key
        // is left alone and keeps whatever label it had.
        if (entry.mode)
            put_label(form, output_key(output.connector, "mode"), entry.mode->label());
        else if (output.current_mode())
            put_label(form, output_key(output.connector, "mode"), output.current_mode()->label());
    }
}

void write_operation_value(collab_doc::Document& form, const std::vector<LiveOutput>& outputs,
                           const actions::DisplayOperation& operation)
{
    using O = actions::DisplayOperation;
    // There is no catch-all handler, so a new kind of operation fails to compile until it is given
    // its key here. Operations that carry a label store it as it is, while typed ones such as
    // SetMode and SetTransform are first turned into the label the form uses.
    std::visit(
        Overloaded{
            [&](const O::SetBrightness& op) { put_number(form, keys::brightness, op.value); },
            [&](const O::SetAutoBrightness& op) { put_switch(form, keys::auto_brightness, op.enabled); },
            [&](const O::SetNightLight& op) { put_switch(form, keys::night_light, op.enabled); },
            [&](const O::SetNightLightTemperature& op) {
                put_label(form, keys::night_light_temperature, op.label);
            },
            [&](const O::SetScale& op) { put_label(form, keys::scale, op.label); },
            [&](const O::SetPrimary& op) { put_switch(form, output_key(op.connector, "primary"), op.primary); },
            [&](const O::SetOutputScale& op) { put_label(form, output_key(op.connector, "scale"), op.label); },
            [&](const O::SetPosition& op) { put_label(form, output_key(op.connector, "position"), op.label); },
            [&](const O::SetMirror& op) { put_label(form, output_key(op.connector, "mirror"), op.label); },
            [&](const O::SetModeLabel& op) { put_label(form, output_key(op.connector, "mode"), op.label); },
            [&](const O::SetTransformLabel& op) {
                put_label(form, output_key(op.connector, "transform"), op.label);
            },
            [&](const O::SetColorProfileLabel& op) {
                put_label(form, output_key(op.connector, "color_profile"), op.label);
            },
            [&](const O::SetEnabled& op) { put_switch(form, output_key(op.connector, "enabled"), op.enabled); },
            [&](const O::SetMode& op) { put_label(form, output_key(op.connector, "mode"), op.mode.label()); },
            [&](const O::SetTransform& op) {
                put_label(form, output_key(op.connector, "transform"), orientation_label(op.transform));
            },
            [&](const O::SetHdr& op) { put_switch(form, output_key(op.connector, "hdr"), op.enabled); },
            [&](const O::SetVrr& op) { put_switch(form, output_key(op.connector, "vrr"), op.enabled); },
            [&](const O::SetColorProfile& op) {
                std::string label(system_default_profile);
                // An operation without a profile selects the system default entry. Otherwise the
                // label starts as the profile's own identifier, which remains when the output is
                // not listed or has no name for it.
                if (op.profile) {
                    label = *op.profile;
                    for (const auto& output : outputs) {
                        if (output.connector != op.connector)
                            continue;
                        const auto& names = output.descriptor.color_profile_names;
                        // Only the named output's own catalogue is searched, since the display
                        // name for a profile is kept per output; the loop ends at the first
                        // matching connector.
                        if (auto name = names.find(*op.profile); name != names.end())
                            label = profile_label(name->second, *op.profile);
                        break;
                    }
                }
                put_label(form, output_key(op.connector, "color_profile"), label);
            },
            [&](const O::Apply&) { put_switch(form, keys::apply, true); },
            [&](const O::Confirm&) { put_switch(form, keys::keep, true); },
            [&](const O::Revert&) { put_switch(form, keys::revert, true); },
        },
        operation.value);
}

} // namespace settings::panes::display
