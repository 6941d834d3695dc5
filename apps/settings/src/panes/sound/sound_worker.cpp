#include "panes/sound/sound_worker.hpp"

#include <algorithm>
#include <cmath>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include "base/overloaded.hpp"
#include "areas/sound/sound_texts.hpp"

namespace settings::panes::sound {

using areas::sound::no_audio_service;

using vesk::Overloaded;

namespace {

constexpr const char* not_started = "The sound controls could not start their worker.";

} // namespace

struct WpctlWorker::Channel : JobRunner {
    // Queues an answer with the worker's scope; the mutex is held.
    void answer(WpctlAnswer answer)
    {
        answer.scope = issue_scope();
        answers.push_back(std::move(answer));
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<WpctlRequest> requests;
    std::deque<WpctlAnswer> answers;
    std::function<void()> wake;
    bool running_call = false;
    bool closed = false;
    bool thread_started = false;
};

namespace {

constexpr std::string_view no_graph_control = "The audio graph is not available.";
constexpr std::string_view no_runtime = "The audio runtime is not available";

struct WorkerServices {
    Wpctl wpctl;
    std::shared_ptr<os_actions::audio::Audio> volume;
    std::shared_ptr<media::audio::AudioEnumerator> enumerator;
    std::shared_ptr<media::audio::GraphControl> graph;
    std::shared_ptr<media::audio::AudioRuntimeControl> runtime;
};

vesk::Status no_volume() { return vesk::fail(std::string(no_audio_service)); }
vesk::Status stuck_result() { return std::unexpected(media::audio::timed_out()); }

template <typename T>
bool timed_out_result(const vesk::Result<T>& result)
{
    return !result && result.error().kind == vesk::ErrorKind::TimedOut;
}

// The graph as the enumerator reads it: none after a time-out, an empty one
// when it cannot be read otherwise (the pane shows its unavailable state).
GraphReading read_graph(media::audio::AudioEnumerator& enumerator)
{
    auto graph = enumerator.read();
    if (timed_out_result(graph))
        return GraphReading{std::nullopt, true};
    return GraphReading{graph ? std::move(*graph) : media::audio::AudioGraph{}, false};
}

InitialReading read_initial(const WorkerServices& services, const std::function<bool()>& closed)
{
    InitialReading reading;
    // What the runtime can do is known without asking the audio system, so
    // it is known also when the audio system does not answer.
    if (services.runtime)
        reading.capabilities = services.runtime->capabilities();
    if (services.volume) {
        reading.output = services.volume->get_volume_state();
        if (timed_out_result(reading.output)) {
            reading.timed_out = true;
            return reading;
        }
    }
    if (services.enumerator && !closed()) {
        auto graph = read_graph(*services.enumerator);
        if (graph.timed_out) {
            reading.timed_out = true;
            return reading;
        }
        reading.graph = std::move(graph.graph);
    }
    if (closed())
        return reading;
    const auto* source = reading.graph ? reading.graph->default_source() : nullptr;
    auto input = services.wpctl.read_input_level(source ? std::optional(source->id) : std::nullopt);
    if (timed_out_result(input)) {
        reading.timed_out = true;
        return reading;
    }
    if (input)
        reading.input_level = *input;
    if (!closed())
        reading.devices = services.wpctl.read_status();
    return reading;
}

LevelReading read_levels(const WorkerServices& services, const ReadLevels& read, const std::function<bool()>& closed)
{
    LevelReading levels;
    levels.generation = read.generation;
    if (!services.volume)
        levels.output = vesk::fail("");
    else
        levels.output = read.output ? services.volume->get_volume_state_of(*read.output)
                                    : services.volume->get_volume_state();
    if (timed_out_result(levels.output)) {
        levels.timed_out = true;
        return levels;
    }
    if (closed())
        return levels;
    auto input = services.wpctl.read_input_level(read.input);
    levels.timed_out = timed_out_result(input);
    if (input)
        levels.input = *input;
    return levels;
}

// The number of the default output or input as the audio system names it
// now: from the graph where it can be read, else from the tool's list; none
// when nothing is the default.
vesk::Result<std::optional<std::uint32_t>> default_device(const WorkerServices& services, DeviceDirection direction)
{
    const bool output = direction == DeviceDirection::Output;
    if (services.enumerator) {
        auto graph = services.enumerator->read();
        if (timed_out_result(graph))
            return std::unexpected(graph.error());
        if (graph && (!graph->sinks.empty() || !graph->sources.empty())) {
            const auto* node = output ? graph->default_sink() : graph->default_source();
            return node ? std::optional(node->id) : std::nullopt;
        }
    }
    const auto devices = services.wpctl.read_status();
    for (const auto& listed : output ? devices.sinks : devices.sources)
        if (listed.is_default)
            return std::optional(listed.id);
    return std::optional<std::uint32_t>();
}

// The graph as the audio system holds it now, for a change to be decided
// on: none where nothing reads it (the change is then made as asked); a
// time-out is the change's own failure.
vesk::Result<std::optional<media::audio::AudioGraph>> graph_now(const WorkerServices& services)
{
    if (!services.enumerator)
        return std::optional<media::audio::AudioGraph>();
    auto graph = services.enumerator->read();
    if (timed_out_result(graph))
        return std::unexpected(graph.error());
    if (!graph)
        return std::optional<media::audio::AudioGraph>();
    return std::optional(std::move(*graph));
}

const media::audio::AudioStream* stream_in(const media::audio::AudioGraph& graph, std::uint32_t id)
{
    for (const auto* streams : {&graph.playback_streams, &graph.recording_streams})
        for (const auto& stream : *streams)
            if (stream.id == id)
                return &stream;
    return nullptr;
}

// Whether the stream goes where the request sends it: pinned to the device
// with that route target, or following the default (none).
bool routed_as_asked(const media::audio::AudioGraph& graph, const RouteStreamTo& route)
{
    const auto* stream = stream_in(graph, route.stream);
    if (stream == nullptr)
        return false;
    if (!route.route_target || !stream->target)
        return !route.route_target && !stream->target;
    const auto* node = stream->playback ? graph.sink_by_id(*stream->target) : graph.source_by_id(*stream->target);
    return node != nullptr && node->route_target == *route.route_target;
}

// What a change of the graph finds in force, read just before it: whether
// the request is met already (none: the graph did not read, or shows nothing
// of it), or the time-out that stops it.
vesk::Result<bool> met_already(const WorkerServices& services,
                               const std::function<bool(const media::audio::AudioGraph&)>& met)
{
    auto graph = graph_now(services);
    if (!graph)
        return std::unexpected(graph.error());
    return *graph && met(**graph);
}

// Carries out one request; `closed` tells whether the pane has gone, so the
// runs of a reading stop between them when it has. `stuck` is whether the
// audio system ran out of time since it last answered a reading: a change
// then fails at once.
std::optional<WpctlAnswer> carry_out(const WorkerServices& services, const WpctlRequest& request,
                                     const std::function<bool()>& closed, bool& stuck)
{
    const auto& volume = services.volume;
    const auto& graph = services.graph;
    const auto& runtime = services.runtime;
    // A change asked of a stuck audio system is not tried: it would wait its
    // full limit behind the others, or be carried out once the system goes
    // on, long after the pane answered it.
    const auto change = [&](auto& asked, auto&& call) -> WpctlAnswer {
        if (stuck)
            return WpctlAnswer{std::move(asked), stuck_result()};
        vesk::Status result = call();
        stuck = timed_out(result);
        if constexpr (requires { asked.words; })
            if (result)
                asked.words.said = asked.already ? asked.words.already : asked.words.made;
        return WpctlAnswer{std::move(asked), std::move(result)};
    };
    // A change of the audio graph, refused where there is no graph to change.
    const auto graph_change = [&](auto& asked, auto&& call) -> WpctlAnswer {
        return change(asked, [&]() -> vesk::Status {
            if (!graph)
                return vesk::fail(std::string(no_graph_control));
            return call(*graph);
        });
    };
    // A change of the graph decided on the graph read just before it: when
    // `met` finds it in force, nothing is changed and the answer says so.
    const auto graph_decided = [&](auto& asked, auto&& met, auto&& call) -> WpctlAnswer {
        return graph_change(asked, [&](auto& g) -> vesk::Status {
            auto found = met_already(services, met);
            if (!found)
                return vesk::Status(std::unexpected(found.error()));
            if (*found) {
                asked.already = true;
                return {};
            }
            return call(g);
        });
    };
    return std::visit(
        Overloaded{
            [&](const std::monostate&) -> std::optional<WpctlAnswer> {
                auto reading = read_initial(services, closed);
                if (closed())
                    return std::nullopt;
                stuck = reading.timed_out;
                return WpctlAnswer{std::move(reading), {}};
            },
            [&](const ReadLevels& read) -> std::optional<WpctlAnswer> {
                auto levels = read_levels(services, read, closed);
                if (closed())
                    return std::nullopt;
                stuck = levels.timed_out;
                return WpctlAnswer{std::move(levels), {}};
            },
            [&](const ReadGraph&) -> std::optional<WpctlAnswer> {
                GraphReading reading;
                if (services.enumerator)
                    reading = read_graph(*services.enumerator);
                stuck = reading.timed_out;
                return WpctlAnswer{std::move(reading), {}};
            },
            // The tool sets a level of two decimals: a request whose level
            // reads the same as the one in force changes nothing.
            [&](const SetInputLevel& level) -> std::optional<WpctlAnswer> {
                SetInputLevel asked = level;
                return change(asked, [&]() -> vesk::Status {
                    auto now = services.wpctl.read_input_level(level.node);
                    if (timed_out_result(now))
                        return vesk::Status(std::unexpected(now.error()));
                    if (now && input_level_argument(*now * 100.0f) == input_level_argument(level.percent)) {
                        asked.already = true;
                        return {};
                    }
                    return services.wpctl.set_input_level(level.node, level.percent);
                });
            },
            // Whether the device asked for is the default already is decided
            // on the default the audio system names now.
            [&](const SetDefaultDevice& device) -> std::optional<WpctlAnswer> {
                SetDefaultDevice asked = device;
                return change(asked, [&]() -> vesk::Status {
                    auto now = default_device(services, device.direction);
                    if (!now)
                        return vesk::Status(std::unexpected(now.error()));
                    if (*now == device.node_id) {
                        asked.already = true;
                        return {};
                    }
                    return services.wpctl.set_default(device.node_id);
                });
            },
            // Whether a change of the output changes anything is decided here,
            // on the state the output has now, never on what the pane read.
            [&](const SetOutputLevel& level) -> std::optional<WpctlAnswer> {
                SetOutputLevel asked = level;
                return change(asked, [&]() -> vesk::Status {
                    if (!volume)
                        return no_volume();
                    auto now = level.node ? volume->get_volume_state_of(*level.node) : volume->get_volume_state();
                    if (!now)
                        return vesk::Status(std::unexpected(now.error()));
                    if (std::fabs(now->volume * 100.0f - level.percent) <= 0.1f) {
                        asked.already = true;
                        return {};
                    }
                    return level.node ? volume->set_volume_of(*level.node, level.percent)
                                      : volume->set_volume(level.percent);
                });
            },
            [&](const SetOutputMute& mute) -> std::optional<WpctlAnswer> {
                SetOutputMute asked = mute;
                return change(asked, [&]() -> vesk::Status {
                    if (!volume)
                        return no_volume();
                    auto now = mute.node ? volume->get_volume_state_of(*mute.node) : volume->get_volume_state();
                    if (!now)
                        return vesk::Status(std::unexpected(now.error()));
                    if (now->muted == mute.muted) {
                        asked.already = true;
                        return {};
                    }
                    return mute.node ? volume->set_mute_of(*mute.node, mute.muted) : volume->set_mute(mute.muted);
                });
            },
            // A stream's and a card's changes are decided on the graph read
            // now, never on the one the pane showed when it was asked.
            [&](const RouteStreamTo& route) -> std::optional<WpctlAnswer> {
                RouteStreamTo asked = route;
                return graph_decided(
                    asked, [&](const auto& now) { return routed_as_asked(now, route); },
                    [&](auto& g) {
                        return route.route_target ? g.route_stream(route.stream, *route.route_target)
                                                  : g.unroute_stream(route.stream);
                    });
            },
            [&](const SetStreamVolume& level) -> std::optional<WpctlAnswer> {
                SetStreamVolume asked = level;
                return graph_decided(
                    asked,
                    [&](const auto& now) {
                        const auto* stream = stream_in(now, level.stream);
                        return stream != nullptr && stream->volume &&
                               std::fabs(*stream->volume - level.volume) <= 0.001f;
                    },
                    [&](auto& g) { return g.set_node_volume(level.stream, level.volume); });
            },
            [&](const SetStreamMute& mute) -> std::optional<WpctlAnswer> {
                SetStreamMute asked = mute;
                return graph_decided(
                    asked,
                    [&](const auto& now) {
                        const auto* stream = stream_in(now, mute.stream);
                        return stream != nullptr && stream->muted == mute.muted;
                    },
                    [&](auto& g) { return g.set_node_mute(mute.stream, mute.muted); });
            },
            [&](const SetCardProfile& profile) -> std::optional<WpctlAnswer> {
                SetCardProfile asked = profile;
                return graph_decided(
                    asked,
                    [&](const auto& now) {
                        return std::ranges::any_of(now.devices, [&](const media::audio::AudioCard& card) {
                            return card.id == profile.card && card.active_profile == profile.index;
                        });
                    },
                    [&](auto& g) { return g.set_device_profile(profile.card, profile.index); });
            },
            [&](const StartChannelTest& test) -> std::optional<WpctlAnswer> {
                ChannelTestStarted started{test, nullptr};
                return change(started, [&]() -> vesk::Status {
                    if (!runtime)
                        return vesk::fail(std::string(no_runtime));
                    auto handle = runtime->start_channel_test(test.sink_node, test.left);
                    if (!handle)
                        return std::unexpected(handle.error());
                    started.handle = std::move(*handle);
                    return {};
                });
            },
            [&](const StartMeter& meter) -> std::optional<WpctlAnswer> {
                MeterStarted started{meter, nullptr};
                return change(started, [&]() -> vesk::Status {
                    if (!runtime)
                        return vesk::fail(std::string(no_runtime));
                    auto handle = runtime->start_microphone_meter(meter.source_node, 8, 0);
                    if (!handle)
                        return std::unexpected(handle.error());
                    started.handle = std::move(*handle);
                    return {};
                });
            },
        },
        request);
}

} // namespace

bool timed_out(const vesk::Status& result) { return !result && result.error().kind == vesk::ErrorKind::TimedOut; }

WpctlWorker::WpctlWorker(Wpctl wpctl, std::shared_ptr<os_actions::audio::Audio> volume,
                         std::shared_ptr<media::audio::AudioEnumerator> enumerator,
                         std::shared_ptr<media::audio::GraphControl> graph,
                         std::shared_ptr<media::audio::AudioRuntimeControl> runtime, std::function<void()> wake)
    : channel_(std::make_shared<Channel>())
{
    channel_->wake = std::move(wake);
    // The monostate request is the initial reading.
    channel_->requests.emplace_back(std::monostate{});
    try {
        WorkerServices services{std::move(wpctl), std::move(volume), std::move(enumerator), std::move(graph),
                                std::move(runtime)};
        std::thread worker([channel = channel_, services = std::move(services)] {
            bool stuck = false;
            std::unique_lock lock(channel->mutex);
            for (;;) {
                channel->changed.wait(lock, [&] { return channel->closed || !channel->requests.empty(); });
                if (channel->closed)
                    return;
                WpctlRequest request = channel->requests.front();
                channel->requests.pop_front();
                channel->running_call = true;
                lock.unlock();
                auto answer = carry_out(
                    services, request,
                    [&] {
                        std::lock_guard guard(channel->mutex);
                        return channel->closed;
                    },
                    stuck);
                lock.lock();
                channel->running_call = false;
                if (channel->closed || !answer)
                    return;
                channel->answer(std::move(*answer));
                channel->changed.notify_all();
                if (auto wake = channel->wake) {
                    lock.unlock();
                    wake();
                    lock.lock();
                }
            }
        });
        worker.detach();
        channel_->thread_started = true;
    } catch (const std::system_error&) {
        channel_->thread_started = false;
    }
}

WpctlWorker::~WpctlWorker()
{
    {
        std::lock_guard guard(channel_->mutex);
        channel_->closed = true;
        channel_->wake = nullptr;
    }
    channel_->changed.notify_all();
}

void WpctlWorker::send(WpctlRequest request)
{
    std::lock_guard guard(channel_->mutex);
    if (!channel_->thread_started) {
        // Every change ends, and a reading the pane waits for comes back empty.
        std::visit(
            [&](const auto& asked) {
                using Asked = std::decay_t<decltype(asked)>;
                if constexpr (std::is_same_v<Asked, ReadGraph>)
                    channel_->answer(WpctlAnswer{GraphReading{}, {}});
                else if constexpr (std::is_same_v<Asked, StartChannelTest>)
                    channel_->answer(
                        WpctlAnswer{ChannelTestStarted{asked, nullptr}, vesk::fail(not_started)});
                else if constexpr (std::is_same_v<Asked, StartMeter>)
                    channel_->answer(WpctlAnswer{MeterStarted{asked, nullptr}, vesk::fail(not_started)});
                else if constexpr (!std::is_same_v<Asked, ReadLevels> && !std::is_same_v<Asked, std::monostate>)
                    channel_->answer(WpctlAnswer{asked, vesk::fail(not_started)});
            },
            request);
        return;
    }
    channel_->requests.push_back(std::move(request));
    channel_->changed.notify_all();
}

std::optional<WpctlAnswer> WpctlWorker::try_receive()
{
    std::lock_guard guard(channel_->mutex);
    if (channel_->answers.empty()) {
        // Without a thread the initial reading never comes: the fallbacks stand.
        if (!channel_->thread_started && !channel_->requests.empty()) {
            channel_->requests.clear();
            return WpctlAnswer{InitialReading{}, {}};
        }
        return std::nullopt;
    }
    WpctlAnswer answer = std::move(channel_->answers.front());
    channel_->answers.pop_front();
    return answer;
}

bool WpctlWorker::busy() const
{
    std::lock_guard guard(channel_->mutex);
    return !channel_->requests.empty() || channel_->running_call || !channel_->answers.empty();
}

void WpctlWorker::set_wake(std::function<void()> wake)
{
    std::lock_guard guard(channel_->mutex);
    channel_->wake = std::move(wake);
}

bool WpctlWorker::wait_idle(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(channel_->mutex);
    return channel_->changed.wait_for(lock, limit, [&] {
        return !channel_->thread_started || (channel_->requests.empty() && !channel_->running_call);
    });
}

} // namespace settings::panes::sound
