#pragma once

// The Sound section as the catalogue offers it: output and input controls,
// speaker diagnostics, device choices, and item resources for output and
// input devices, sound cards with profiles, and playing or recording
// streams. Built from one reading of the audio graph.
//
// The call the catalogue makes, afresh per request:
//   section_actions::device::sound_section(enumerator) -> vesk_actions::Resource
// It returns the section resource without its leading "open" action.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/audio_operation.hpp"
#include "media/audio.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::device {

// A device or profile as a pane lists it: (name, number).
using AudioChoices = std::vector<std::pair<std::string, std::uint32_t>>;

// The most device and profile names a choice offers, and stream routes
// besides "Default".
inline constexpr std::size_t max_audio_choices = 128;
inline constexpr std::size_t max_route_choices = 127;

// The choices of a device list with one label per device: its name, or,
// where devices share a name, the name followed by the device's number in
// brackets ("USB Audio (54)"), so the second of two can be chosen.
AudioChoices distinct_device_choices(AudioChoices devices);

vesk_actions::Resource sound_section(media::audio::AudioEnumerator& enumerator);
vesk_actions::Resource sound_section_from(const media::audio::AudioGraph& graph);

// A unit action on "settings.audio-operation" with the tags "device-local",
// "audio" and `extra_tag`; none when the operation cannot be encoded.
std::optional<vesk_actions::ActionSpec> audio_unit_spec(std::string_view verb, std::string_view label,
                                                        const actions::AudioOperation& operation,
                                                        std::string_view extra_tag);

// "settings.audio-playback:<id>" or "settings.audio-recording:<id>" holding
// `first`.
vesk_actions::Resource audio_stream_resource(std::uint32_t stream_id, bool playback, std::string label,
                                             vesk_actions::ActionSpec first);

// A resource with the Sound section's id, kind and title holding only
// `action`.
vesk_actions::Resource wrap_in_sound_section(vesk_actions::ActionSpec action);

// Pane bindings. Lists longer than the catalogue's bound are cut to it, as
// the catalogue does; an empty device or profile list leaves its dropdown
// unbound (none).
//
// "muted", "mono".
std::optional<vesk_actions::ActionBinding> audio_switch_binding(std::string_view verb);
// "volume", "input-volume", "balance".
std::optional<vesk_actions::ActionBinding> audio_level_binding(std::string_view verb);
// A unit action of the section ("diagnostics", "test-left", "test-right",
// "microphone-meter"), on the section built from `graph`.
std::optional<vesk_actions::ActionBinding> sound_unit_binding(std::string_view verb,
                                                              const media::audio::AudioGraph& graph);
// "output-device" or "input-device" with the pane's (device name, id) list.
std::optional<vesk_actions::ActionBinding> audio_device_binding(std::string_view verb, const AudioChoices& devices);
// A sound card's profile dropdown with the pane's (profile name, index) list.
std::optional<vesk_actions::ActionBinding> audio_profile_binding(std::uint32_t device_id,
                                                                 const AudioChoices& profiles);
// A stream row's route dropdown, volume slider and mute toggle.
std::optional<vesk_actions::ActionBinding> stream_route_binding(std::uint32_t stream_id, bool playback,
                                                                std::string label, const AudioChoices& devices);
std::optional<vesk_actions::ActionBinding> stream_volume_binding(std::uint32_t stream_id, bool playback,
                                                                 std::string label);
std::optional<vesk_actions::ActionBinding> stream_mute_binding(std::uint32_t stream_id, bool playback,
                                                               std::string label);

} // namespace settings::section_actions::device
