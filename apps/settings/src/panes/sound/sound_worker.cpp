#include "panes/sound/sound_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include "panes/sound/sound_texts.hpp"

namespace settings::panes::sound {

namespace {

constexpr const char* not_started = "The sound controls could not start their worker.";

} // namespace

struct WpctlWorker::Channel {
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

struct WorkerServices {
    Wpctl wpctl;
    std::shared_ptr<os_actions::audio::Audio> volume;
    std::shared_ptr<media::audio::AudioEnumerator> enumerator;
    std::shared_ptr<media::audio::AudioRuntimeControl> runtime;
};

vesk::Status no_volume() { return vesk::fail(std::string(no_audio_service)); }

// Carries out one request; `closed` tells whether the pane has gone, so the
// runs of a reading stop between them when it has.
std::optional<WpctlAnswer> carry_out(const WorkerServices& services, const WpctlRequest& request,
                                     const std::function<bool()>& closed)
{
    const auto& volume = services.volume;
    if (const auto* read = std::get_if<ReadLevels>(&request)) {
        LevelReading levels;
        levels.generation = read->generation;
        if (!volume)
            levels.output = vesk::fail("");
        else
            levels.output = read->output ? volume->get_volume_state_of(*read->output) : volume->get_volume_state();
        if (closed())
            return std::nullopt;
        levels.input = services.wpctl.read_input_level();
        return WpctlAnswer{std::move(levels), {}};
    }
    if (const auto* level = std::get_if<SetInputLevel>(&request))
        return WpctlAnswer{*level, services.wpctl.set_input_level(level->percent)};
    if (const auto* device = std::get_if<SetDefaultDevice>(&request))
        return WpctlAnswer{*device, services.wpctl.set_default(device->node_id)};
    if (const auto* level = std::get_if<SetOutputLevel>(&request)) {
        if (!volume)
            return WpctlAnswer{*level, no_volume()};
        return WpctlAnswer{*level, level->node ? volume->set_volume_of(*level->node, level->percent)
                                                : volume->set_volume(level->percent)};
    }
    if (const auto* mute = std::get_if<SetOutputMute>(&request)) {
        if (!volume)
            return WpctlAnswer{*mute, no_volume()};
        return WpctlAnswer{*mute, mute->node ? volume->set_mute_of(*mute->node, mute->muted)
                                              : volume->set_mute(mute->muted)};
    }
    if (std::holds_alternative<ReadGraph>(request)) {
        GraphReading reading;
        if (services.enumerator)
            reading.graph = services.enumerator->enumerate();
        return WpctlAnswer{std::move(reading), {}};
    }
    InitialReading reading;
    if (volume)
        reading.output = volume->get_volume_state();
    if (services.enumerator && !closed())
        reading.graph = services.enumerator->enumerate();
    if (services.runtime && !closed())
        reading.capabilities = services.runtime->capabilities();
    if (closed())
        return std::nullopt;
    reading.input_level = services.wpctl.read_input_level();
    if (closed())
        return std::nullopt;
    reading.devices = services.wpctl.read_status();
    return WpctlAnswer{std::move(reading), {}};
}

} // namespace

WpctlWorker::WpctlWorker(Wpctl wpctl, std::shared_ptr<os_actions::audio::Audio> volume,
                         std::shared_ptr<media::audio::AudioEnumerator> enumerator,
                         std::shared_ptr<media::audio::AudioRuntimeControl> runtime, std::function<void()> wake)
    : channel_(std::make_shared<Channel>())
{
    channel_->wake = std::move(wake);
    // The monostate request is the initial reading.
    channel_->requests.emplace_back(std::monostate{});
    try {
        WorkerServices services{std::move(wpctl), std::move(volume), std::move(enumerator), std::move(runtime)};
        std::thread worker([channel = channel_, services = std::move(services)] {
            std::unique_lock lock(channel->mutex);
            for (;;) {
                channel->changed.wait(lock, [&] { return channel->closed || !channel->requests.empty(); });
                if (channel->closed)
                    return;
                WpctlRequest request = channel->requests.front();
                channel->requests.pop_front();
                channel->running_call = true;
                lock.unlock();
                auto answer = carry_out(services, request, [&] {
                    std::lock_guard guard(channel->mutex);
                    return channel->closed;
                });
                lock.lock();
                channel->running_call = false;
                if (channel->closed || !answer)
                    return;
                channel->answers.push_back(std::move(*answer));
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
                    channel_->answers.push_back(WpctlAnswer{GraphReading{}, {}});
                else if constexpr (!std::is_same_v<Asked, ReadLevels> && !std::is_same_v<Asked, std::monostate>)
                    channel_->answers.push_back(WpctlAnswer{asked, vesk::fail(not_started)});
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
