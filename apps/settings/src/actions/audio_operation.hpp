#pragma once

// Changes that can be requested of the sound system, carried as JSON by
// "settings.audio-operation". Device, stream and profile numbers are those of
// the audio graph; a `RouteStream` without a device routes to the default.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/codec.hpp"

namespace settings::actions {

// Argument of "settings.audio-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct AudioOperation {
    struct SetOutputVolume {
        double value;
        bool operator==(const SetOutputVolume&) const = default;
    };
    struct SetOutputMuted {
        bool muted;
        bool operator==(const SetOutputMuted&) const = default;
    };
    struct SetInputVolume {
        double value;
        bool operator==(const SetInputVolume&) const = default;
    };
    // Balance as a fraction from 0 (left) to 1 (right).
    struct SetBalance {
        double value;
        bool operator==(const SetBalance&) const = default;
    };
    struct SetMono {
        bool enabled;
        bool operator==(const SetMono&) const = default;
    };
    struct SetDeviceProfile {
        std::uint32_t device_id;
        std::uint32_t profile_index;
        bool operator==(const SetDeviceProfile&) const = default;
    };
    // A playback (true) or recording stream to a device; none means the default device.
    struct RouteStream {
        std::uint32_t stream_id;
        bool playback;
        std::optional<std::uint32_t> device_id;
        bool operator==(const RouteStream&) const = default;
    };
    struct SetStreamVolume {
        std::uint32_t stream_id;
        double value;
        bool operator==(const SetStreamVolume&) const = default;
    };
    struct SetStreamMuted {
        std::uint32_t stream_id;
        bool muted;
        bool operator==(const SetStreamMuted&) const = default;
    };
    struct ToggleDiagnostics {
        bool operator==(const ToggleDiagnostics&) const = default;
    };
    // Plays the speaker test on the left (true) or right channel.
    struct TestChannel {
        bool left;
        bool operator==(const TestChannel&) const = default;
    };
    struct ToggleMicrophoneMeter {
        bool operator==(const ToggleMicrophoneMeter&) const = default;
    };
    struct SelectOutput {
        std::uint32_t device_id;
        bool operator==(const SelectOutput&) const = default;
    };
    struct SelectInput {
        std::uint32_t device_id;
        bool operator==(const SelectInput&) const = default;
    };
    struct RoutePlayback {
        std::uint32_t stream_id;
        std::uint32_t device_id;
        bool operator==(const RoutePlayback&) const = default;
    };
    struct RouteRecording {
        std::uint32_t stream_id;
        std::uint32_t device_id;
        bool operator==(const RouteRecording&) const = default;
    };

    using Variant = std::variant<SetOutputVolume, SetOutputMuted, SetInputVolume, SetBalance, SetMono, SetDeviceProfile, RouteStream, SetStreamVolume, SetStreamMuted, ToggleDiagnostics, TestChannel, ToggleMicrophoneMeter, SelectOutput, SelectInput, RoutePlayback, RouteRecording>;
    Variant value;

    AudioOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AudioOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const AudioOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<AudioOperation>)
{
    using namespace vesk::json;
    using O = AudioOperation;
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
