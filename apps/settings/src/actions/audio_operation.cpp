/*
 * Maps each kind of audio request to a JSON name and its fields, so that an AudioOperation can be
 * carried as text. The table from describe_json feeds the codec defined below it, and the last
 * macro supplies the value members that the header leaves out of line. Nothing here touches the
 * sound system; the operation is only data until other code applies it.
 */
#include "actions/audio_operation.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<AudioOperation>)
{
    using namespace vesk::json;
    using O = AudioOperation;
    // Rows keep the order of AudioOperation::Variant. The three routing forms differ in their
    // fields: RouteStream carries a `playback` flag and an optional device, while RoutePlayback
    // and RouteRecording fix the direction by their name and need a device number, so only
    // RouteStream can ask for the default device.
    return external_enum(
        "AudioOperation", &O::value,
        struct_variant<O::SetOutputVolume>("SetOutputVolume", field("value", &O::SetOutputVolume::value)),
        struct_variant<O::SetOutputMuted>("SetOutputMuted", field("muted", &O::SetOutputMuted::muted)),
        struct_variant<O::SetInputVolume>("SetInputVolume", field("value", &O::SetInputVolume::value)),
        struct_variant<O::SetBalance>("SetBalance", field("value", &O::SetBalance::value)),
        struct_variant<O::SetMono>("SetMono", field("enabled", &O::SetMono::enabled)),
        struct_variant<O::SetDeviceProfile>("SetDeviceProfile", field("device_id", &O::SetDeviceProfile::device_id), field("profile_index", &O::SetDeviceProfile::profile_index)),
        struct_variant<O::RouteStream>("RouteStream", field("stream_id", &O::RouteStream::stream_id), field("playback", &O::RouteStream::playback), field("device_id", &O::RouteStream::device_id)),
        struct_variant<O::SetStreamVolume>("SetStreamVolume", field("stream_id", &O::SetStreamVolume::stream_id), field("value", &O::SetStreamVolume::value)),
        struct_variant<O::SetStreamMuted>("SetStreamMuted", field("stream_id", &O::SetStreamMuted::stream_id), field("muted", &O::SetStreamMuted::muted)),
        unit_variant<O::ToggleDiagnostics>("ToggleDiagnostics"),
        struct_variant<O::TestChannel>("TestChannel", field("left", &O::TestChannel::left)),
        unit_variant<O::ToggleMicrophoneMeter>("ToggleMicrophoneMeter"),
        struct_variant<O::SelectOutput>("SelectOutput", field("device_id", &O::SelectOutput::device_id)),
        struct_variant<O::SelectInput>("SelectInput", field("device_id", &O::SelectInput::device_id)),
        struct_variant<O::RoutePlayback>("RoutePlayback", field("stream_id", &O::RoutePlayback::stream_id), field("device_id", &O::RoutePlayback::device_id)),
        struct_variant<O::RouteRecording>("RouteRecording", field("stream_id", &O::RouteRecording::stream_id), field("device_id", &O::RouteRecording::device_id)));
}

} // namespace settings::actions

// Has to follow describe_json, whose auto return type is known only once its body has been seen.
VESK_JSON_DEFINE_CODEC(settings::actions::AudioOperation);

namespace settings::actions {

VESK_DEFINE_OUT_OF_LINE_VALUE(AudioOperation);

} // namespace settings::actions
