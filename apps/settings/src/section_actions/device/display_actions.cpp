/*
 * Builds the Displays section and the bindings its controls use. Small factories make one
 * ActionSpec per verb, each with a resolver that turns the call's arguments into a
 * DisplayOperation; nothing here carries an operation out. displays_section gathers the specs and
 * adds a child resource per output from the snapshot, while most binding functions wrap a single
 * spec in a minimal resource and bind that. The factories accept or panic on verbs they do not
 * know, so the binding functions check the verb first.
 */
#include "section_actions/device/display_actions.hpp"

#include <algorithm>

#include "base/panic.hpp"
#include "section_actions/device/device_common.hpp"

namespace settings::section_actions::device {

namespace {

using actions::DisplayOperation;
using settings_store::hardware::OutputDescriptor;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

// These labels are also the values: a resolver passes the chosen text on unchanged, so "125%"
// travels as text and whatever consumes the operation has to understand a changed label.
const std::vector<std::string> scale_labels = {"100%", "125%", "150%", "175%", "200%"};
const std::vector<std::string> warmth_labels = {"Subtle · 4500 K", "Warm · 3700 K", "Very warm · 2800 K"};
const std::vector<std::string> transform_labels = {"Landscape", "Portrait right", "Upside down", "Portrait left"};

// Shared shape of the display actions that take an argument: one parameter, one resolver, and two
// fixed tags plus extra_tag, which is "hardware" for section-wide controls and "live-output" for
// those of a single output.
ActionSpec display_param(std::string_view verb, std::string_view label, vesk_actions::ActionParam param,
                         std::string_view description, std::function<DisplayOperation(const ActionArgs&)> make,
                         std::string_view extra_tag)
{
    return param_spec<DisplayOperation>(verb, label, description, {std::move(param)}, std::move(make),
                                        {"device-local", "display", extra_tag});
}

// Any verb but "auto_brightness" yields the Night Light action, so callers must pass one of the
// two.
ActionSpec light_action(std::string_view verb)
{
    if (verb == "auto_brightness")
        return display_param(verb, "Set automatic brightness", actions::switch_param(), actions::switch_description,
                             [](const ActionArgs& a) { return DisplayOperation::SetAutoBrightness{flag_arg(a)}; },
                             "hardware");
    return display_param(verb, "Set Night Light", actions::switch_param(), actions::switch_description,
                         [](const ActionArgs& a) { return DisplayOperation::SetNightLight{flag_arg(a)}; }, "hardware");
}

ActionSpec warmth_action()
{
    return display_param(
        "night_light_temperature", "Set Night Light warmth", actions::choice_param(warmth_labels),
        actions::choice_description,
        [](const ActionArgs& a) { return DisplayOperation::SetNightLightTemperature{text_arg(a, "choice")}; },
        "hardware");
}

ActionSpec brightness_action()
{
    // A call without a number resolves to SetBrightness with 0, through number_arg's fallback.
    return display_param("brightness", "Set brightness", actions::level_param(), actions::level_description,
                         [](const ActionArgs& a) { return DisplayOperation::SetBrightness{number_arg(a)}; },
                         "hardware");
}

ActionSpec scale_action()
{
    return display_param("scale", "Set display scale", actions::choice_param(scale_labels), actions::choice_description,
                         [](const ActionArgs& a) { return DisplayOperation::SetScale{text_arg(a, "choice")}; },
                         "hardware");
}

// "enabled" is the fallback for both the label and the operation, so a new toggle needs a branch
// in each chain and an entry in is_output_toggle; otherwise it would switch the output itself on
// or off.
ActionSpec output_toggle(std::string_view verb, std::string connector)
{
    std::string_view label = "Set display enabled";
    if (verb == "primary")
        label = "Set primary display";
    else if (verb == "hdr")
        label = "Set HDR";
    else if (verb == "vrr")
        label = "Set variable refresh rate";
    // The resolver runs after this function has returned, so it keeps its own strings rather than
    // the caller's view of the verb.
    return display_param(
        verb, label, actions::switch_param(), actions::switch_description,
        [verb = std::string(verb), connector = std::move(connector)](const ActionArgs& a) -> DisplayOperation {
            const bool on = flag_arg(a);
            if (verb == "primary")
                return DisplayOperation::SetPrimary{connector, on};
            if (verb == "hdr")
                return DisplayOperation::SetHdr{connector, on};
            if (verb == "vrr")
                return DisplayOperation::SetVrr{connector, on};
            return DisplayOperation::SetEnabled{connector, on};
        },
        "live-output");
}

// Doubles as the list of valid dropdown verbs: output_choice panics on none and
// output_choice_binding declines. A verb added here also needs a branch in output_choice's
// resolver, or choosing it would panic.
std::optional<std::string_view> output_choice_label(std::string_view verb)
{
    if (verb == "scale")
        return "Set output scale";
    if (verb == "position")
        return "Set output position";
    if (verb == "mirror")
        return "Set output mirroring";
    if (verb == "mode")
        return "Set resolution and refresh rate";
    if (verb == "transform")
        return "Set display orientation";
    if (verb == "color-profile")
        return "Set colour profile";
    return std::nullopt;
}

// One resolver for the six output dropdowns; it picks the variant by the
// verb it was made for.
ActionSpec output_choice(std::string_view verb, std::string connector, std::vector<std::string> choices)
{
    const auto label = output_choice_label(verb);
    if (!label)
        vesk::panic("internal error: entered unreachable code: action id is validated before constructing the closure");
    return display_param(
        verb, *label, actions::choice_param(std::move(choices)), actions::choice_description,
        [verb = std::string(verb), connector = std::move(connector)](const ActionArgs& a) -> DisplayOperation {
            std::string text = text_arg(a, "choice");
            if (verb == "scale")
                return DisplayOperation::SetOutputScale{connector, std::move(text)};
            if (verb == "position")
                return DisplayOperation::SetPosition{connector, std::move(text)};
            if (verb == "mirror")
                return DisplayOperation::SetMirror{connector, std::move(text)};
            if (verb == "mode")
                return DisplayOperation::SetModeLabel{connector, std::move(text)};
            if (verb == "transform")
                return DisplayOperation::SetTransformLabel{connector, std::move(text)};
            if (verb == "color-profile")
                return DisplayOperation::SetColorProfileLabel{connector, std::move(text)};
            // Reached only if the branches above fall out of step with output_choice_label, which
            // has already accepted the verb.
            vesk::panic("internal error: entered unreachable code: action id is validated before constructing the closure");
        },
        "live-output");
}

} // namespace

// Decides whether a mirror is worth offering. An output with no listed modes gives no grounds to
// rule it out, so the answer is then yes; otherwise one mode present in both lists is enough.
bool mirror_possible(const OutputDescriptor& output, const OutputDescriptor& target)
{
    if (output.modes.empty() || target.modes.empty())
        return true;
    for (const auto& mode : output.modes)
        if (std::find(target.modes.begin(), target.modes.end(), mode) != target.modes.end())
            return true;
    // With no mode in common, equal current sizes still count: two outputs both running at 1920 by
    // 1080 pass even if their mode entries differ elsewhere. Both current modes must be known.
    return output.current_mode && target.current_mode && output.current_mode->width == target.current_mode->width &&
           output.current_mode->height == target.current_mode->height;
}

namespace {

// Builds one output's resource; the full output list is needed because the position and mirror
// choices name the other outputs.
Resource output_resource(const OutputDescriptor& output, const std::vector<OutputDescriptor>& outputs)
{
    // Both lists begin with a neutral choice, so a lone output still has one entry in each. With
    // three outputs, positions holds 1 + 2 × 4 = 9 entries and mirrors at most 3.
    std::vector<std::string> positions{"Automatic"};
    std::vector<std::string> mirrors{"Extend workspace"};
    for (const auto& other : outputs) {
        // The connector is what identifies an output, so this skips the output itself.
        if (other.connector == output.connector)
            continue;
        const std::string name = output_display_name(other);
        for (std::string_view relation : {"Left", "Right", "Above", "Below"})
            positions.push_back(std::string(relation) + " of " + name);
        // A mirror the two outputs cannot share is not offered: it could
        // only ever be refused.
        if (mirror_possible(output, other))
            mirrors.push_back("Mirror " + name);
    }
    std::vector<std::string> modes;
    for (const auto& mode : first_n(output.modes, max_output_choices))
        modes.push_back(mode.label());
    std::vector<std::string> profiles{"System default"};
    // One place is kept for "System default", which holds the whole list to max_output_choices.
    // The cut comes before the name lookup, so a profile without a name is dropped and not
    // replaced by a later one.
    for (const auto& entry : first_n(output.color_profiles, max_output_choices - 1)) {
        auto name = output.color_profile_names.find(entry);
        // The label carries the profile's entry after its name, which keeps two profiles of the
        // same name apart.
        if (name != output.color_profile_names.end())
            profiles.push_back(name->second + " · " + entry);
    }

    Resource item = Resource::new_owned("settings.display-output:" + output.connector, output_display_name(output),
                                        "settings.display-output");
    item.actions.push_back(output_toggle("enabled", output.connector));
    item.actions.push_back(output_choice("scale", output.connector, scale_labels));
    item.actions.push_back(output_choice("position", output.connector, std::move(positions)));
    item.actions.push_back(output_choice("mirror", output.connector, std::move(mirrors)));
    item.actions.push_back(output_toggle("primary", output.connector));
    item.actions.push_back(output_choice("mode", output.connector, std::move(modes)));
    item.actions.push_back(output_choice("transform", output.connector, transform_labels));
    // HDR and variable refresh rate are advertised only for outputs that report support, so the
    // number of actions differs between outputs.
    if (output.hdr_supported)
        item.actions.push_back(output_toggle("hdr", output.connector));
    if (output.vrr_supported)
        item.actions.push_back(output_toggle("vrr", output.connector));
    item.actions.push_back(output_choice("color-profile", output.connector, std::move(profiles)));
    return item;
}

// Must list the same verbs as output_toggle, which does not reject unknown ones itself.
bool is_output_toggle(std::string_view verb)
{
    return verb == "enabled" || verb == "primary" || verb == "hdr" || verb == "vrr";
}

} // namespace

std::string output_display_name(const OutputDescriptor& output)
{
    // An output without a description goes by its connector, so its title and the choices that
    // mention it are not left blank.
    return output.description.empty() ? output.connector : output.description;
}

Resource displays_section(const std::optional<settings_store::hardware::DisplayHardwareSnapshot>& snapshot)
{
    Resource section = section_resource_of(sections::displays);
    section.actions.push_back(light_action("auto_brightness"));
    section.actions.push_back(light_action("night_light"));
    section.actions.push_back(warmth_action());
    section.actions.push_back(brightness_action());
    section.actions.push_back(scale_action());
    if (snapshot) {
        // The shortened list also serves as the set of neighbours, so no position or mirror choice
        // names an output that was cut from the section.
        const auto outputs = first_n(snapshot->outputs(), max_display_outputs);
        for (const auto& output : outputs)
            section.children.push_back(output_resource(output, outputs));
    }
    // The three transaction actions are added with or without a snapshot, so displays_unit_binding
    // finds them even when no outputs could be read.
    add_action(section, unit_spec("apply", "Apply staged display changes", DisplayOperation(DisplayOperation::Apply{}),
                                  {"device-local", "display", "transaction"}));
    add_action(section, unit_spec("confirm", "Keep display changes", DisplayOperation(DisplayOperation::Confirm{}),
                                  {"device-local", "display", "transaction"}));
    add_action(section, unit_spec("revert", "Revert display changes", DisplayOperation(DisplayOperation::Revert{}),
                                  {"device-local", "display", "transaction"}));
    return section;
}

// A section holding just the one action lets a control be bound without a display snapshot.
Resource wrap_in_displays_section(ActionSpec action)
{
    return section_resource_of(sections::displays).with_action(std::move(action));
}

Resource display_output_resource(std::string_view connector, ActionSpec action)
{
    // The id has the same form as in output_resource and must change with it, so that both name
    // the same output. The title is the connector here because no descriptor is at hand.
    return Resource::new_owned("settings.display-output:" + std::string(connector), std::string(connector),
                               "settings.display-output")
        .with_action(std::move(action));
}

std::optional<vesk_actions::ActionBinding> display_light_binding(std::string_view verb)
{
    // Without this check light_action would turn an unknown verb into a Night Light switch.
    if (verb != "auto_brightness" && verb != "night_light")
        return std::nullopt;
    return bind_action(wrap_in_displays_section(light_action(verb)), verb, bool_value_argument());
}

std::optional<vesk_actions::ActionBinding> brightness_binding()
{
    return bind_action(wrap_in_displays_section(brightness_action()), "brightness", number_value_argument());
}

std::optional<vesk_actions::ActionBinding> night_light_warmth_binding()
{
    return bind_action(wrap_in_displays_section(warmth_action()), "night_light_temperature",
                       choice_argument());
}

std::optional<vesk_actions::ActionBinding> displays_unit_binding(
    std::string_view verb, const std::optional<settings_store::hardware::DisplayHardwareSnapshot>& snapshot)
{
    if (verb != "apply" && verb != "confirm" && verb != "revert")
        return std::nullopt;
    // Unlike the other bindings, this one builds the whole section, outputs included, and binds
    // the verb within it.
    return bind_unit_action(displays_section(snapshot), verb);
}

std::optional<vesk_actions::ActionBinding> output_toggle_binding(std::string_view verb, std::string_view connector)
{
    // An unknown verb has to stop here, since output_toggle would resolve it to SetEnabled.
    if (!is_output_toggle(verb))
        return std::nullopt;
    return bind_action(display_output_resource(connector, output_toggle(verb, std::string(connector))), verb,
                       bool_value_argument());
}

std::optional<vesk_actions::ActionBinding> output_choice_binding(std::string_view verb, std::string_view connector,
                                                                 const std::vector<std::string>& choices)
{
    // Checking the label first keeps an unknown verb from reaching the panic in output_choice; an
    // empty list leaves nothing to choose, so there is no binding.
    if (!output_choice_label(verb) || choices.empty())
        return std::nullopt;
    // The choices are cut to the same bound as the advertised mode and profile lists.
    return bind_action(
        display_output_resource(connector, output_choice(verb, std::string(connector), first_n(choices, max_output_choices))),
        verb, choice_argument());
}

} // namespace settings::section_actions::device
