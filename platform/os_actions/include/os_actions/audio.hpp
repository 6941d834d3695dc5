#pragma once

#include <cstdint>
#include <memory>

#include "base/result.hpp"

// Volume and mute of the default output.
namespace os_actions::audio {

struct VolumeState {
    float volume = 0.0f;  // 0 to 1
    bool muted = false;
};

class Audio {
public:
    virtual ~Audio() = default;
    virtual vesk::Result<VolumeState> get_volume_state() = 0;
    // The same of one device by its number in the audio graph: a device
    // just chosen as the default can take a moment to be the one the
    // default names.
    virtual vesk::Result<VolumeState> get_volume_state_of(std::uint32_t node_id) = 0;
    virtual vesk::Status set_mute(bool muted) = 0;
    // Percent, 0 to 100.
    virtual vesk::Status set_volume(float percent) = 0;
    // The same of one device by its number, for the same reason: a change
    // meant for the device just chosen never lands on the one before.
    virtual vesk::Status set_mute_of(std::uint32_t node_id, bool muted) = 0;
    virtual vesk::Status set_volume_of(std::uint32_t node_id, float percent) = 0;
};

} // namespace os_actions::audio
