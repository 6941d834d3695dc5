/*
 * Presents the audio section of a simulated machine as a graph, changes it, and runs timed tones
 * and meters against it. The three classes share no object but the machine, so a change made
 * through the graph control shows up in the next enumeration.
 */
#pragma once

#include <memory>

#include "media/audio.hpp"

namespace sim {
class Machine;
}

namespace media::audio {

class SimEnumerator final : public AudioEnumerator {
public:
    explicit SimEnumerator(std::shared_ptr<sim::Machine> machine);
    AudioGraph enumerate() override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

class SimGraphControl final : public GraphControl {
public:
    explicit SimGraphControl(std::shared_ptr<sim::Machine> machine);
    vesk::Status set_default_sink(std::uint32_t id) override;
    vesk::Status set_default_source(std::uint32_t id) override;
    // `route_target` is the value enumerate() puts in a node's route_target, which can differ from
    // the node's id.
    vesk::Status route_stream(std::uint32_t stream, std::uint32_t route_target) override;
    vesk::Status unroute_stream(std::uint32_t stream) override;
    // Takes a stream id and a volume from 0 to 1, not a percentage.
    vesk::Status set_node_volume(std::uint32_t stream, float volume) override;
    vesk::Status set_node_mute(std::uint32_t stream, bool muted) override;
    vesk::Status set_device_profile(std::uint32_t device, std::uint32_t index) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

class SimAudioRuntime final : public AudioRuntimeControl {
public:
    // The clock decides when a tone or meter has run its course; tests
    // pass their own.
    explicit SimAudioRuntime(std::shared_ptr<sim::Machine> machine, Clock clock = {});
    RuntimeCapabilities capabilities() override;
    vesk::Result<std::unique_ptr<RunningHandle>> start_channel_test(const std::string& sink_node, bool left) override;
    vesk::Result<std::unique_ptr<MeterHandle>> start_microphone_meter(const std::string& source_node,
                                                                      std::uint32_t seconds,
                                                                      std::uint32_t flags) override;

private:
    std::shared_ptr<sim::Machine> machine_;
    // Copied into each handle, so a handle can outlive this object.
    Clock clock_;
};

} // namespace media::audio
