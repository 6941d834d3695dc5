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

#include "actions/out_of_line_value.hpp"
#include "base/json/codec_fwd.hpp"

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

    VESK_OUT_OF_LINE_VALUE(AudioOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AudioOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::AudioOperation);
