#pragma once

// Stand-ins for the audio system whose every call waits at a gate until the
// test opens it: a service that has not answered yet.

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/audio.hpp"
#include "os_actions/audio.hpp"
#include "panes/shared/call_gate.hpp"

namespace sound_fixture {

// An audio service whose every call waits at the gate until the test opens
// it, counting the volume changes that reach it.
class HeldAudio final : public os_actions::audio::Audio {
public:
    HeldAudio(std::shared_ptr<os_actions::audio::Audio> inner, std::shared_ptr<settings::testing::CallGate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate))
    {
    }
    vesk::Result<os_actions::audio::VolumeState> get_volume_state() override
    {
        gate_->pass();
        return inner_->get_volume_state();
    }
    vesk::Result<os_actions::audio::VolumeState> get_volume_state_of(std::uint32_t id) override
    {
        gate_->pass();
        return inner_->get_volume_state_of(id);
    }
    vesk::Status set_mute(bool muted) override
    {
        gate_->pass();
        return inner_->set_mute(muted);
    }
    vesk::Status set_volume(float percent) override
    {
        gate_->pass();
        ++volume_changes;
        return inner_->set_volume(percent);
    }
    vesk::Status set_mute_of(std::uint32_t id, bool muted) override
    {
        gate_->pass();
        return inner_->set_mute_of(id, muted);
    }
    vesk::Status set_volume_of(std::uint32_t id, float percent) override
    {
        gate_->pass();
        ++volume_changes;
        return inner_->set_volume_of(id, percent);
    }
    // The volume changes that reached the service.
    std::atomic<int> volume_changes = 0;

private:
    std::shared_ptr<os_actions::audio::Audio> inner_;
    std::shared_ptr<settings::testing::CallGate> gate_;
};

class HeldEnumerator final : public media::audio::AudioEnumerator {
public:
    HeldEnumerator(std::shared_ptr<media::audio::AudioEnumerator> inner,
                   std::shared_ptr<settings::testing::CallGate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate))
    {
    }
    media::audio::AudioGraph enumerate() override
    {
        gate_->pass();
        return inner_->enumerate();
    }

private:
    std::shared_ptr<media::audio::AudioEnumerator> inner_;
    std::shared_ptr<settings::testing::CallGate> gate_;
};

} // namespace sound_fixture
