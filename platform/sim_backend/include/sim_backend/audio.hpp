/*
 * Serves volume and mute from a simulated machine, through calls that name no node and `_of` calls
 * that take a node id; the shared pointer keeps the machine alive as long as the service.
 */
#pragma once

#include <memory>

#include "os_actions/audio.hpp"

namespace sim {
class Machine;
}

namespace os_actions::audio {

class SimAudio final : public Audio {
public:
    explicit SimAudio(std::shared_ptr<sim::Machine> machine);
    vesk::Result<VolumeState> get_volume_state() override;
    vesk::Result<VolumeState> get_volume_state_of(std::uint32_t node_id) override;
    vesk::Status set_mute(bool muted) override;
    vesk::Status set_volume(float percent) override;
    vesk::Status set_mute_of(std::uint32_t node_id, bool muted) override;
    vesk::Status set_volume_of(std::uint32_t node_id, float percent) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::audio
