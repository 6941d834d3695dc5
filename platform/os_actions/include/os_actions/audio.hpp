#pragma once

#include <memory>

#include "base/result.hpp"

namespace sim {
class Machine;
}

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
    virtual vesk::Status set_mute(bool muted) = 0;
    // Percent, 0 to 100.
    virtual vesk::Status set_volume(float percent) = 0;
};

class RealAudio final : public Audio {
public:
    explicit RealAudio(std::shared_ptr<sim::Machine> machine);
    vesk::Result<VolumeState> get_volume_state() override;
    vesk::Status set_mute(bool muted) override;
    vesk::Status set_volume(float percent) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::audio
