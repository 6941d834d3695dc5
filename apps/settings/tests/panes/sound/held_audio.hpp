/*
 * Wraps four audio interfaces so that a test decides when their calls go through. Each wrapper
 * holds a real or simulated implementation and a gate; a gated method passes the gate first, then
 * forwards its arguments unchanged and hands back the inner answer. Several wrappers can share one
 * gate, as the catalogue test does with the audio service and the enumerator, so opening it once
 * releases them together. The order matters: passing the gate after the inner call would let a
 * change take effect while the test still believes it is held.
 */
#pragma once

// Stand-ins for the audio system whose every call waits at a gate until the
// test opens it: a service that has not answered yet.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/audio.hpp"
#include "os_actions/audio.hpp"
#include "panes/shared/call_gate.hpp"

namespace sound_fixture {

// An audio service whose every call waits at the gate until the test opens
// it, counting the volume changes that reach it.
class HeldAudio final : public os_actions::audio::Audio {
public:
    // Neither pointer may be null, as the methods use both without a check. The test keeps its own
    // share of the gate, since it must open it while a call waits inside.
    HeldAudio(std::shared_ptr<os_actions::audio::Audio> inner, std::shared_ptr<settings::testing::CallGate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate))
    {
    }
    vesk::Result<os_actions::audio::VolumeState> get_volume_state() override
    {
        // The state is read after the gate, so the caller gets the levels as they stand at
        // release, not as they were when it asked.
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
        // Counted after the gate and before the inner call: a held change is not in the count yet,
        // while one the service refuses is. The counter is atomic, so a test can read it while
        // another thread makes the change.
        ++volume_changes;
        return inner_->set_volume(percent);
    }
    // Muting waits like the volume calls but leaves the counter alone.
    vesk::Status set_mute_of(std::uint32_t id, bool muted) override
    {
        gate_->pass();
        return inner_->set_mute_of(id, muted);
    }
    vesk::Status set_volume_of(std::uint32_t id, float percent) override
    {
        gate_->pass();
        // Shares the counter with set_volume: one call there and two here make 3, whichever ids
        // were given.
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
        // The graph is built only after release, so it includes changes made to the inner system
        // during the wait.
        gate_->pass();
        return inner_->enumerate();
    }

private:
    std::shared_ptr<media::audio::AudioEnumerator> inner_;
    std::shared_ptr<settings::testing::CallGate> gate_;
};

class HeldGraphControl final : public media::audio::GraphControl {
public:
    HeldGraphControl(std::shared_ptr<media::audio::GraphControl> inner,
                     std::shared_ptr<settings::testing::CallGate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate))
    {
    }
    // The comma operator finishes its left side before starting the right, so the gate is passed
    // first and the returned status is the inner one.
    vesk::Status set_default_sink(std::uint32_t id) override { return (gate_->pass(), inner_->set_default_sink(id)); }
    vesk::Status set_default_source(std::uint32_t id) override
    {
        return (gate_->pass(), inner_->set_default_source(id));
    }
    vesk::Status route_stream(std::uint32_t stream, std::uint32_t target) override
    {
        return (gate_->pass(), inner_->route_stream(stream, target));
    }
    vesk::Status unroute_stream(std::uint32_t stream) override
    {
        return (gate_->pass(), inner_->unroute_stream(stream));
    }
    // Not added to the count in HeldAudio, which sees only changes made through the audio service.
    vesk::Status set_node_volume(std::uint32_t stream, float volume) override
    {
        return (gate_->pass(), inner_->set_node_volume(stream, volume));
    }
    vesk::Status set_node_mute(std::uint32_t stream, bool muted) override
    {
        return (gate_->pass(), inner_->set_node_mute(stream, muted));
    }
    vesk::Status set_device_profile(std::uint32_t device, std::uint32_t index) override
    {
        return (gate_->pass(), inner_->set_device_profile(device, index));
    }

private:
    std::shared_ptr<media::audio::GraphControl> inner_;
    std::shared_ptr<settings::testing::CallGate> gate_;
};

// The runtime's capabilities answer at once; starting a tone or the meter
// waits at the gate.
class HeldRuntime final : public media::audio::AudioRuntimeControl {
public:
    HeldRuntime(std::shared_ptr<media::audio::AudioRuntimeControl> inner,
                std::shared_ptr<settings::testing::CallGate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate))
    {
    }
    media::audio::RuntimeCapabilities capabilities() override { return inner_->capabilities(); }
    vesk::Result<std::unique_ptr<media::audio::RunningHandle>> start_channel_test(const std::string& sink,
                                                                                  bool left) override
    {
        // No handle exists until the gate opens, so a caller has nothing to stop while the start
        // is held.
        gate_->pass();
        return inner_->start_channel_test(sink, left);
    }
    vesk::Result<std::unique_ptr<media::audio::MeterHandle>> start_microphone_meter(const std::string& source,
                                                                                    std::uint32_t seconds,
                                                                                    std::uint32_t flags) override
    {
        gate_->pass();
        return inner_->start_microphone_meter(source, seconds, flags);
    }

private:
    std::shared_ptr<media::audio::AudioRuntimeControl> inner_;
    std::shared_ptr<settings::testing::CallGate> gate_;
};

} // namespace sound_fixture
