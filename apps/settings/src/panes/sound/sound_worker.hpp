#pragma once

// The Sound pane's calls to the audio system ("wpctl", the graph, the
// levels) take up to five seconds each, so they run on a worker thread the
// pane owns, never on the interface thread: the pane sends requests over one
// channel, the worker answers over another in the order it was asked, and
// the pane drains the answers without blocking in its synchronisation.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "base/result.hpp"
#include "media/audio.hpp"
#include "os_actions/audio.hpp"
#include "panes/sound/wpctl.hpp"

namespace settings::panes::sound {

// What the pane reads once when it opens: the output's level, the audio
// graph and what the runtime can do (none where there is nothing to ask),
// the input level (none where it could not be read) and the fallback
// device lists.
struct InitialReading {
    vesk::Result<os_actions::audio::VolumeState> output = std::unexpected(vesk::Error{});
    std::optional<media::audio::AudioGraph> graph;
    std::optional<media::audio::RuntimeCapabilities> capabilities;
    std::optional<float> input_level;
    WpctlDevices devices;
};

// The audio graph read again (none: there is nothing to read it with).
struct GraphReading {
    std::optional<media::audio::AudioGraph> graph;
};

// The levels of the devices in force, read again after the default device
// changed: the output's volume and mute, and the input level; each none
// where it could not be read.
struct LevelReading {
    std::uint64_t generation = 0;
    vesk::Result<os_actions::audio::VolumeState> output = std::unexpected(vesk::Error{});
    std::optional<float> input;
};

enum class DeviceDirection { Output, Input };

struct SetInputLevel {
    float percent = 0.0f;
};
struct SetDefaultDevice {
    DeviceDirection direction = DeviceDirection::Output;
    std::uint32_t node_id = 0;
};
// The output's volume (percent) or mute, set on the device in force by its
// number; none: whichever the default names.
struct SetOutputLevel {
    std::optional<std::uint32_t> node;
    float percent = 0.0f;
};
struct SetOutputMute {
    std::optional<std::uint32_t> node;
    bool muted = false;
};
struct ReadGraph {};
struct ReadLevels {
    // Tells a reading from one the pane asked for before a later change.
    std::uint64_t generation = 0;
    // The output in force, read by its number; none: whichever the
    // default names.
    std::optional<std::uint32_t> output;
};
using WpctlRequest = std::variant<std::monostate, SetInputLevel, SetDefaultDevice, ReadLevels, SetOutputLevel,
                                  SetOutputMute, ReadGraph>;

struct WpctlAnswer {
    // The initial reading, the levels or graph read, or the request carried
    // out.
    std::variant<InitialReading, SetInputLevel, SetDefaultDevice, LevelReading, SetOutputLevel, SetOutputMute,
                 GraphReading>
        request;
    vesk::Status result;
};

class WpctlWorker {
public:
    // Starts the thread; its first job is the initial reading. `wake` is
    // called after each answer so the user-interface thread comes round to
    // drain it. Should the thread not start, every request is answered with
    // a failure at once.
    // `volume` reads and sets the output's level, `enumerator` reads the
    // graph and `runtime` tells what it can do (each may be missing).
    WpctlWorker(Wpctl wpctl, std::shared_ptr<os_actions::audio::Audio> volume,
                std::shared_ptr<media::audio::AudioEnumerator> enumerator,
                std::shared_ptr<media::audio::AudioRuntimeControl> runtime, std::function<void()> wake);
    // Closes the channel. A call still running finishes on its own and its
    // answer is dropped; the thread does not hold the pane up.
    ~WpctlWorker();
    WpctlWorker(const WpctlWorker&) = delete;
    WpctlWorker& operator=(const WpctlWorker&) = delete;

    void send(WpctlRequest request);
    // The next answer, when one has arrived; never blocks.
    std::optional<WpctlAnswer> try_receive();
    // Whether a request is waiting or running, or an answer is undrained.
    bool busy() const;
    void set_wake(std::function<void()> wake);

    // For tests: waits up to `limit` until every request sent so far is
    // answered; answers whether that happened.
    bool wait_idle(std::chrono::milliseconds limit) const;

private:
    struct Channel;
    std::shared_ptr<Channel> channel_;
};

} // namespace settings::panes::sound
