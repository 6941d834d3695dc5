/*
 * Builds the Sound section from an audio graph, and the bindings that tie the Sound pane's
 * controls to the same actions. Small factories make one action each; sound_section_from gathers
 * them on the section and on children for outputs, inputs, cards and streams, while the bindings
 * put a single action on a minimal resource where they can. Choices are shown by name but
 * operations need ids, so closures carry the name and id pairs they were built with. An action
 * thus reflects the graph at the time it was made, and a changed graph needs new ones.
 */
#include "section_actions/device/sound_actions.hpp"

#include <limits>

#include "section_actions/device/device_common.hpp"

namespace settings::section_actions::device {

namespace {

using actions::AudioOperation;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

// Stands for a failed name lookup in the operations that need an id: 4294967295, the largest
// 32-bit value. An operation is still made in that case, because the closures have no way to
// report an error.
constexpr std::uint32_t no_such_device = std::numeric_limits<std::uint32_t>::max();
// Applies separately to outputs, inputs and cards, and once to playback and recording streams
// together, so the section has at most 4 x 256 = 1024 children.
constexpr std::size_t max_audio_items = 256;

// Shared form of the actions with one parameter. The extra tag is what sets them apart, such as
// "hardware" for the output volume and "session" for the balance.
ActionSpec audio_param(std::string_view verb, std::string_view label, vesk_actions::ActionParam param,
                       std::string_view description, std::function<AudioOperation(const ActionArgs&)> make,
                       std::string_view extra_tag)
{
    return param_spec<AudioOperation>(verb, label, description, {std::move(param)}, std::move(make),
                                      {"device-local", "audio", extra_tag});
}

// Any verb other than "muted" gets the mono operation under the verb it was called with, so
// callers must pass only "muted" or "mono"; audio_switch_binding checks that first.
ActionSpec switch_action(std::string_view verb)
{
    if (verb == "muted")
        return audio_param(verb, "Set output mute", actions::switch_param(), actions::switch_description,
                           [](const ActionArgs& a) { return AudioOperation::SetOutputMuted{flag_arg(a)}; }, "hardware");
    return audio_param(verb, "Set mono output", actions::switch_param(), actions::switch_description,
                       [](const ActionArgs& a) { return AudioOperation::SetMono{flag_arg(a)}; }, "session");
}

// The last return serves "input-volume" and whatever else arrives, so an outside verb has to be
// checked before the call, as audio_level_binding does.
ActionSpec level_action(std::string_view verb)
{
    if (verb == "volume")
        return audio_param(verb, "Set output volume", actions::level_param(), actions::level_description,
                           [](const ActionArgs& a) { return AudioOperation::SetOutputVolume{number_arg(a)}; },
                           "hardware");
    if (verb == "balance")
        return audio_param(verb, "Set output balance", actions::level_param(), actions::level_description,
                           [](const ActionArgs& a) { return AudioOperation::SetBalance{number_arg(a)}; }, "session");
    return audio_param(verb, "Set input volume", actions::level_param(), actions::level_description,
                       [](const ActionArgs& a) { return AudioOperation::SetInputVolume{number_arg(a)}; }, "hardware");
}

// "output-device" or "input-device" over (name, id) pairs already cut to
// the bound; a name that matches nothing asks for a device that does not
// exist, which validation refuses.
ActionSpec device_choice_action(std::string_view verb, NamedIds pairs)
{
    const bool output = verb == "output-device";
    // Taken in a statement of its own before the pairs are moved into the closure. Inside one call
    // the order of the arguments is not fixed, and the names could be read from an emptied list.
    std::vector<std::string> names = names_of(pairs);
    return audio_param(
        verb, output ? "Set output device" : "Set input device", actions::choice_param(std::move(names)),
        actions::choice_description,
        [output, pairs = std::move(pairs)](const ActionArgs& a) -> AudioOperation {
            const std::uint32_t id = find_named(pairs, text_arg(a, "choice")).value_or(no_such_device);
            if (output)
                return AudioOperation::SelectOutput{id};
            return AudioOperation::SelectInput{id};
        },
        "live-device");
}

// The card is fixed when the action is built and only the profile is chosen. The numbers in the
// pairs are profile indexes here, not device ids, and an unmatched name sends the same
// out-of-range marker as the profile index.
ActionSpec profile_action(std::uint32_t device_id, NamedIds pairs)
{
    std::vector<std::string> names = names_of(pairs);
    return audio_param(
        "profile", "Set audio device profile", actions::choice_param(std::move(names)), actions::choice_description,
        [device_id, pairs = std::move(pairs)](const ActionArgs& a) -> AudioOperation {
            return AudioOperation::SetDeviceProfile{device_id,
                                                    find_named(pairs, text_arg(a, "choice")).value_or(no_such_device)};
        },
        "live-device");
}

// Offers "Default" ahead of the device names, so there is a choice even with no devices. Example:
// pairs {("Speakers", 42)} give the choices "Default" and "Speakers"; the second routes to device
// 42, the first leaves the device unset.
ActionSpec route_action(std::uint32_t stream_id, bool playback, NamedIds pairs)
{
    std::vector<std::string> choices{"Default"};
    for (const auto& pair : pairs)
        choices.push_back(pair.first);
    return param_spec<AudioOperation>(
        "route", "Set audio stream route", actions::choice_description, {actions::choice_param(std::move(choices))},
        [stream_id, playback, pairs = std::move(pairs)](const ActionArgs& a) -> AudioOperation {
            const std::string choice = text_arg(a, "choice");
            std::optional<std::uint32_t> device;
            // A name that matches nothing routes to the default device too.
            if (choice != "Default")
                device = find_named(pairs, choice);
            return AudioOperation::RouteStream{stream_id, playback, device};
        },
        {"device-local", "audio", "live-stream"});
}

// The stream id is captured, so the caller supplies only the level. The verb is the same as the
// section's own output volume; the resource the action sits on tells the two apart.
ActionSpec stream_volume_action(std::uint32_t stream_id)
{
    return param_spec<AudioOperation>(
        "volume", "Set audio stream volume", actions::level_description, {actions::level_param()},
        [stream_id](const ActionArgs& a) { return AudioOperation::SetStreamVolume{stream_id, number_arg(a)}; },
        {"device-local", "audio", "live-stream"});
}

// Shares the verb "muted" with the section's output switch, and like the stream volume it has to
// sit on a stream's resource and not on the section.
ActionSpec stream_mute_action(std::uint32_t stream_id)
{
    return param_spec<AudioOperation>(
        "muted", "Set audio stream mute", actions::switch_description, {actions::switch_param()},
        [stream_id](const ActionArgs& a) { return AudioOperation::SetStreamMuted{stream_id, flag_arg(a)}; },
        {"device-local", "audio", "live-stream"});
}

// Keeps the graph's order and cuts at the bound, so a device past it cannot be chosen by name in
// that action.
NamedIds node_pairs(const std::vector<media::audio::AudioNode>& nodes, std::size_t bound)
{
    NamedIds pairs;
    for (const auto& node : first_n(nodes, bound))
        pairs.emplace_back(node.name, node.id);
    return pairs;
}

// The id is the prefix with the node's number, so output 42 becomes "settings.audio-output:42".
// The prefix carries the colon and the kind does not. The operation passed in must already name
// the same node.
Resource device_item(std::string_view prefix, std::string_view kind, const media::audio::AudioNode& node,
                     std::string_view label, AudioOperation operation)
{
    Resource item = Resource::new_owned(std::string(prefix) + std::to_string(node.id), node.name, kind);
    add_action(item, audio_unit_spec("select", label, operation, "live-device"));
    return item;
}

// Must list the same verbs as the unit table in sound_section_from: a verb missing here cannot be
// bound, even though the section offers it.
bool is_unit_verb(std::string_view verb)
{
    return verb == "diagnostics" || verb == "test-left" || verb == "test-right" || verb == "microphone-meter";
}

} // namespace

std::optional<ActionSpec> audio_unit_spec(std::string_view verb, std::string_view label,
                                          const AudioOperation& operation, std::string_view extra_tag)
{
    return unit_spec(verb, label, operation, {"device-local", "audio", extra_tag});
}

// Takes its first action directly, so the bindings get a complete one-action resource, while
// sound_section_from starts with the route and adds volume and mute. The direction picks both the
// id prefix and the kind: stream 7 is "settings.audio-playback:7" or "settings.audio-recording:7".
Resource audio_stream_resource(std::uint32_t stream_id, bool playback, std::string label, ActionSpec first)
{
    std::string id = playback ? "settings.audio-playback:" : "settings.audio-recording:";
    id += std::to_string(stream_id);
    return Resource::new_owned(std::move(id), std::move(label),
                               playback ? "settings.audio-playback" : "settings.audio-recording")
        .with_action(std::move(first));
}

// Gives a binding the section's identity without an audio graph, since the level and switch
// actions do not depend on one.
Resource wrap_in_sound_section(ActionSpec action)
{
    return section_resource_of(sections::sound).with_action(std::move(action));
}

// The level, switch and diagnostic actions are there even for an empty graph; the device choices
// and the children depend on what it holds.
Resource sound_section_from(const media::audio::AudioGraph& graph)
{
    Resource section = section_resource_of(sections::sound);
    section.actions.push_back(switch_action("muted"));
    section.actions.push_back(level_action("volume"));
    section.actions.push_back(level_action("balance"));
    section.actions.push_back(switch_action("mono"));
    section.actions.push_back(level_action("input-volume"));
    struct UnitRow {
        std::string_view verb;
        std::string_view label;
        AudioOperation operation;
    };
    const UnitRow units[] = {
        {"diagnostics", "Show or hide speaker diagnostics", AudioOperation::ToggleDiagnostics{}},
        {"test-left", "Test left speaker", AudioOperation::TestChannel{true}},
        {"test-right", "Test right speaker", AudioOperation::TestChannel{false}},
        {"microphone-meter", "Start or stop microphone meter", AudioOperation::ToggleMicrophoneMeter{}},
    };
    for (const auto& unit : units)
        add_action(section, audio_unit_spec(unit.verb, unit.label, unit.operation, "diagnostic"));
    // Without an output the choice is left out, so no action is offered with an empty list. Inputs
    // are treated the same way below.
    if (!graph.sinks.empty())
        section.actions.push_back(device_choice_action("output-device", node_pairs(graph.sinks, max_audio_choices)));
    if (!graph.sources.empty())
        section.actions.push_back(device_choice_action("input-device", node_pairs(graph.sources, max_audio_choices)));

    for (const auto& sink : first_n(graph.sinks, max_audio_items))
        section.children.push_back(device_item("settings.audio-output:", "settings.audio-output", sink,
                                               "Use as output device", AudioOperation::SelectOutput{sink.id}));
    for (const auto& source : first_n(graph.sources, max_audio_items))
        section.children.push_back(device_item("settings.audio-input:", "settings.audio-input", source,
                                               "Use as input device", AudioOperation::SelectInput{source.id}));
    for (const auto& card : first_n(graph.devices, max_audio_items)) {
        NamedIds profiles;
        for (const auto& profile : card.profiles)
            if (profile.available && profiles.size() < max_audio_choices)
                profiles.emplace_back(profile.name, profile.index);
        // A card with nothing to choose from gets no child at all, because the profile choice
        // would be its only action.
        if (profiles.empty())
            continue;
        section.children.push_back(
            Resource::new_owned("settings.audio-device:" + std::to_string(card.id), card.name, "settings.audio-device")
                .with_action(profile_action(card.id, std::move(profiles))));
    }
    // One count runs across both lists, playback first: with 200 playback and 100 recording
    // streams, the recording list gets the remaining 56 places. Once the bound is reached, the
    // test also ends the second list at its first stream.
    std::size_t streams = 0;
    for (const auto* list : {&graph.playback_streams, &graph.recording_streams}) {
        for (const auto& stream : *list) {
            if (streams == max_audio_items)
                break;
            ++streams;
            // A playback stream is routed to an output and a recording stream to an input. The
            // stream's own flag decides this, and the same flag picks its id prefix and goes into
            // the route operation.
            const auto& nodes = stream.playback ? graph.sinks : graph.sources;
            Resource item = audio_stream_resource(stream.id, stream.playback, stream.label(),
                                                  route_action(stream.id, stream.playback,
                                                               node_pairs(nodes, max_route_choices)));
            item.actions.push_back(stream_volume_action(stream.id));
            item.actions.push_back(stream_mute_action(stream.id));
            section.children.push_back(std::move(item));
        }
    }
    return section;
}

Resource sound_section(media::audio::AudioEnumerator& enumerator)
{
    return sound_section_from(enumerator.enumerate());
}

std::optional<vesk_actions::ActionBinding> audio_switch_binding(std::string_view verb)
{
    // The check has to come first, since switch_action would turn an unknown verb into a mono
    // switch.
    if (verb != "muted" && verb != "mono")
        return std::nullopt;
    return bind_action(wrap_in_sound_section(switch_action(verb)), verb, bool_value_argument());
}

std::optional<vesk_actions::ActionBinding> audio_level_binding(std::string_view verb)
{
    // Keeps an unknown verb from being bound to the input volume, which is what level_action falls
    // back to.
    if (verb != "volume" && verb != "input-volume" && verb != "balance")
        return std::nullopt;
    return bind_action(wrap_in_sound_section(level_action(verb)), verb, number_value_argument());
}

std::optional<vesk_actions::ActionBinding> sound_unit_binding(std::string_view verb,
                                                              const media::audio::AudioGraph& graph)
{
    // Checked before the section is built, which also keeps "muted", "volume" and the other verbs
    // that need an argument out of a binding that passes none.
    if (!is_unit_verb(verb))
        return std::nullopt;
    return bind_unit_action(sound_section_from(graph), verb);
}

std::optional<vesk_actions::ActionBinding> audio_device_binding(std::string_view verb, const AudioChoices& devices)
{
    // device_choice_action reads any verb but "output-device" as an input choice, so others are
    // refused here. An empty list gives no binding, in line with the section leaving the action
    // out.
    if ((verb != "output-device" && verb != "input-device") || devices.empty())
        return std::nullopt;
    return bind_action(wrap_in_sound_section(device_choice_action(verb, first_n(devices, max_audio_choices))), verb,
                       choice_argument());
}

std::optional<vesk_actions::ActionBinding> audio_profile_binding(std::uint32_t device_id, const AudioChoices& profiles)
{
    if (profiles.empty())
        return std::nullopt;
    const std::string id = std::to_string(device_id);
    // Only the card's number is known here and not its name, so card 7 is labelled "Audio device
    // 7". The id has the same form as in the section.
    Resource resource = Resource::new_owned("settings.audio-device:" + id, "Audio device " + id, "settings.audio-device")
                            .with_action(profile_action(device_id, first_n(profiles, max_audio_choices)));
    return bind_action(resource, "profile", choice_argument());
}

// Unlike the device and profile bindings, an empty list is accepted, because "Default" remains as
// a choice.
std::optional<vesk_actions::ActionBinding> stream_route_binding(std::uint32_t stream_id, bool playback,
                                                                std::string label, const AudioChoices& devices)
{
    return bind_action(audio_stream_resource(stream_id, playback, std::move(label),
                                             route_action(stream_id, playback, first_n(devices, max_route_choices))),
                       "route", choice_argument());
}

std::optional<vesk_actions::ActionBinding> stream_volume_binding(std::uint32_t stream_id, bool playback,
                                                                 std::string label)
{
    // The resource holds only the volume action, but its id and kind match those of the stream's
    // child in the section, so the binding names the same stream.
    return bind_action(audio_stream_resource(stream_id, playback, std::move(label), stream_volume_action(stream_id)),
                       "volume", number_value_argument());
}

std::optional<vesk_actions::ActionBinding> stream_mute_binding(std::uint32_t stream_id, bool playback,
                                                               std::string label)
{
    return bind_action(audio_stream_resource(stream_id, playback, std::move(label), stream_mute_action(stream_id)),
                       "muted", bool_value_argument());
}

} // namespace settings::section_actions::device
