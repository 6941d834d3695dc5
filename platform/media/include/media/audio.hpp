#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/service_failure.hpp"

// The audio graph: output and input devices (nodes), sound cards with their
// profiles, and the streams applications play and record.
namespace media::audio {

// A sink (output) or a source (input).
struct AudioNode {
    std::uint32_t id = 0;
    std::string node_name;  // the graph's own name, e.g. "alsa_output.pci-0000_00_1f.3.analog-stereo"
    std::string name;       // what people read: "Speakers"
    std::optional<std::string> codec;
    std::uint32_t channels = 2;
    std::uint32_t route_target = 0;  // the number route_stream takes
    bool is_default = false;

    friend bool operator==(const AudioNode&, const AudioNode&) = default;
};

struct AudioStream {
    std::uint32_t id = 0;
    bool playback = true;
    std::string app;
    std::optional<std::string> detail;  // e.g. the media title
    std::optional<std::uint32_t> target;  // node id it is routed to; none: follows the default
    std::optional<float> volume;
    bool muted = false;

    // "Firefox" or "Firefox · Video call".
    std::string label() const;

    friend bool operator==(const AudioStream&, const AudioStream&) = default;
};

struct AudioProfile {
    std::string name;
    std::uint32_t index = 0;
    bool available = false;

    friend bool operator==(const AudioProfile&, const AudioProfile&) = default;
};

struct AudioCard {
    std::uint32_t id = 0;
    std::string name;
    std::vector<AudioProfile> profiles;
    std::optional<std::uint32_t> active_profile;

    friend bool operator==(const AudioCard&, const AudioCard&) = default;
};

struct AudioGraph {
    std::vector<AudioNode> sinks;
    std::vector<AudioNode> sources;
    std::vector<AudioStream> playback_streams;
    std::vector<AudioStream> recording_streams;
    std::vector<AudioCard> devices;

    // Changes when a node, stream, card or profile appears or goes, or a
    // route or default changes; not when a volume moves.
    std::string topology_signature() const;
    const AudioNode* default_sink() const;
    const AudioNode* default_source() const;
    const AudioNode* sink_by_id(std::uint32_t id) const;
    const AudioNode* source_by_id(std::uint32_t id) const;
};

// What every call of the audio system that ran out of time fails with, so
// a caller can tell a stuck service from an absent one and stop asking.
inline vesk::Error timed_out() { return vesk::unreachable_error(vesk::services::sound, vesk::ErrorKind::TimedOut); }

class AudioEnumerator {
public:
    virtual ~AudioEnumerator() = default;
    // Never fails: a graph that cannot be read is empty.
    virtual AudioGraph enumerate() = 0;
    // The graph, or why it cannot be read (`timed_out` when the audio
    // system did not answer). Where a back end cannot tell, the graph as
    // `enumerate` gives it.
    virtual vesk::Result<AudioGraph> read() { return enumerate(); }
};

class GraphControl {
public:
    virtual ~GraphControl() = default;
    virtual vesk::Status set_default_sink(std::uint32_t id) = 0;
    virtual vesk::Status set_default_source(std::uint32_t id) = 0;
    // Pins a stream to the node with that route target.
    virtual vesk::Status route_stream(std::uint32_t stream, std::uint32_t route_target) = 0;
    // Lets a stream follow the default node again.
    virtual vesk::Status unroute_stream(std::uint32_t stream) = 0;
    virtual vesk::Status set_node_volume(std::uint32_t stream, float volume) = 0;
    virtual vesk::Status set_node_mute(std::uint32_t stream, bool muted) = 0;
    virtual vesk::Status set_device_profile(std::uint32_t device, std::uint32_t index) = 0;
};

struct RuntimeCapabilities {
    bool balance = false;
    bool mono = false;
    bool channel_test = false;
    bool mic_meter = false;
};

// A running test tone or meter; dropping the handle stops it.
class RunningHandle {
public:
    virtual ~RunningHandle() = default;
    virtual bool is_running() const = 0;
};

class MeterHandle : public RunningHandle {
public:
    // The input level, 0 to 1. Nothing is recorded.
    virtual float level() const = 0;
};

class AudioRuntimeControl {
public:
    virtual ~AudioRuntimeControl() = default;
    virtual RuntimeCapabilities capabilities() = 0;
    virtual vesk::Result<std::unique_ptr<RunningHandle>> start_channel_test(const std::string& sink_node, bool left) = 0;
    // Runs for `seconds`; `flags` is reserved and must be 0.
    virtual vesk::Result<std::unique_ptr<MeterHandle>> start_microphone_meter(const std::string& source_node,
                                                                              std::uint32_t seconds,
                                                                              std::uint32_t flags) = 0;
};

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// How long the channel test tone plays.
inline constexpr std::chrono::milliseconds channel_test_length{2500};

} // namespace media::audio
