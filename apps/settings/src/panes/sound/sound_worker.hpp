#pragma once

// The Sound pane's calls to the audio system ("wpctl", the graph, the
// levels, streams, profiles, test tones and the meter) take up to five
// seconds each, so they run on a worker thread the pane owns, never on the
// interface thread: the pane sends requests over one channel, the worker
// answers over another in the order it was asked, and the pane drains the
// answers without blocking in its synchronisation. Once a call ran out of
// time, the changes asked meanwhile fail at once with the same sentence
// until a reading answers again, so nothing asked of a stuck audio system
// waits in turn or is carried out later.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "panes/shared/outcome.hpp"
#include "media/audio.hpp"
#include "os_actions/audio.hpp"
#include "panes/sound/wpctl.hpp"

namespace settings::panes::sound {

// What the pane reads once when it opens: the output's level, the audio
// graph and what the runtime can do (none where there is nothing to ask),
// the input level (none where it could not be read) and the fallback
// device lists. A reading that ran out of time stops at that call
// (`timed_out`): a stuck audio system is not asked again and again.
struct InitialReading {
    vesk::Result<os_actions::audio::VolumeState> output = std::unexpected(vesk::Error{});
    std::optional<media::audio::AudioGraph> graph;
    std::optional<media::audio::RuntimeCapabilities> capabilities;
    std::optional<float> input_level;
    WpctlDevices devices;
    bool timed_out = false;
};

// The audio graph read again (none: there is nothing to read it with, or
// the audio system did not answer in time).
struct GraphReading {
    std::optional<media::audio::AudioGraph> graph;
    bool timed_out = false;
};

// The levels of the devices in force, read again after the default device
// changed: the output's volume and mute, and the input level; each none
// where it could not be read.
struct LevelReading {
    std::uint64_t generation = 0;
    vesk::Result<os_actions::audio::VolumeState> output = std::unexpected(vesk::Error{});
    std::optional<float> input;
    bool timed_out = false;
};

enum class DeviceDirection { Output, Input };

// The sentences a change may end with, named by the page when it asks: the
// worker, which decides on what the audio system holds then, answers with
// the one its reading calls for in `said`, so the page only relays it.
struct ChangeWords {
    std::string made;
    std::string already;
    std::string said;
};

// The input's level (percent), set on the input in force by its number;
// none: whichever the default names.
// Each change below is decided by the worker on what the audio system holds
// when it comes to it: `already` comes back set when that is what was asked
// for, and nothing was changed.
struct SetInputLevel {
    std::optional<std::uint32_t> node;
    float percent = 0.0f;
    bool already = false;
    ChangeWords words;
};
// The worker reads which device is the default first: `already` comes back
// set when the one asked for is, and nothing was changed.
struct SetDefaultDevice {
    DeviceDirection direction = DeviceDirection::Output;
    std::uint32_t node_id = 0;
    bool already = false;
    ChangeWords words;
};
// The output's volume (percent) or mute, set on the device in force by its
// number; none: whichever the default names.
// The worker reads the output's level first: `already` comes back set when
// the one asked for is in force, and nothing was changed.
struct SetOutputLevel {
    std::optional<std::uint32_t> node;
    float percent = 0.0f;
    bool already = false;
    ChangeWords words;
};
struct SetOutputMute {
    std::optional<std::uint32_t> node;
    bool muted = false;
    bool already = false;
    ChangeWords words;
};
struct ReadGraph {};
struct ReadLevels {
    // Tells a reading from one the pane asked for before a later change.
    std::uint64_t generation = 0;
    // The output and input in force, read by their numbers; none:
    // whichever the default names.
    std::optional<std::uint32_t> output;
    std::optional<std::uint32_t> input;
};
// A stream pinned to the device with that route target, or following the
// default again (none).
struct RouteStreamTo {
    std::uint32_t stream = 0;
    std::optional<std::uint32_t> route_target;
    bool already = false;
    ChangeWords words;
};
struct SetStreamVolume {
    std::uint32_t stream = 0;
    float volume = 0.0f;
    bool already = false;
    ChangeWords words;
};
struct SetStreamMute {
    std::uint32_t stream = 0;
    bool muted = false;
    bool already = false;
    ChangeWords words;
};
struct SetCardProfile {
    std::uint32_t card = 0;
    std::uint32_t index = 0;
    bool already = false;
    ChangeWords words;
};
struct StartChannelTest {
    std::string sink_node;
    bool left = true;
};
struct StartMeter {
    std::string source_node;
};
using WpctlRequest = std::variant<std::monostate, SetInputLevel, SetDefaultDevice, ReadLevels, SetOutputLevel,
                                  SetOutputMute, ReadGraph, RouteStreamTo, SetStreamVolume, SetStreamMute,
                                  SetCardProfile, StartChannelTest, StartMeter>;

// A test tone or meter the runtime started (none when it could not).
struct ChannelTestStarted {
    StartChannelTest request;
    std::shared_ptr<media::audio::RunningHandle> handle;
};
struct MeterStarted {
    StartMeter request;
    std::shared_ptr<media::audio::MeterHandle> handle;
};

struct WpctlAnswer {
    using Request = std::variant<InitialReading, SetInputLevel, SetDefaultDevice, LevelReading, SetOutputLevel,
                                 SetOutputMute, GraphReading, RouteStreamTo, SetStreamVolume, SetStreamMute,
                                 SetCardProfile, ChannelTestStarted, MeterStarted>;

    WpctlAnswer(Request request, vesk::Status result) : request(std::move(request)), result(std::move(result)) {}

    // The initial reading, the levels or graph read, or the request carried
    // out.
    Request request;
    vesk::Status result;
    // The worker's, set on every answer it hands back: what it read decides
    // the success the page relays.
    std::optional<JobScope> scope = std::nullopt;
};

// Whether a call failed because the audio system did not answer in time.
bool timed_out(const vesk::Status& result);

class WpctlWorker {
public:
    // Starts the thread; its first job is the initial reading. `wake` is
    // called after each answer so the user-interface thread comes round to
    // drain it. Should the thread not start, every request is answered with
    // a failure at once.
    // `volume` reads and sets the output's level, `enumerator` reads the
    // graph, `graph` changes streams, defaults and profiles and `runtime`
    // tells what it can do and plays tests (each may be missing). They are
    // the worker's alone: the pane holds none of them, so nothing it does
    // on the interface thread can call the audio system.
    WpctlWorker(Wpctl wpctl, std::shared_ptr<os_actions::audio::Audio> volume,
                std::shared_ptr<media::audio::AudioEnumerator> enumerator,
                std::shared_ptr<media::audio::GraphControl> graph,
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
