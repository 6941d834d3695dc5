/*
 * Runs the Network pane's slow calls away from the thread that asks for them and turns every reply
 * into one Outcome. A start_ function moves its inputs into a closure, spawn runs that closure on
 * its own thread, and the closure ends by sending a Result tagged with its Subject. Channel is the
 * meeting point: workers push under its mutex and the pane pops in order of arrival. A join either
 * looks the password up with the continuity service first, or connects with the given one and then
 * offers it for sealing.
 */
#include "panes/network/network_jobs.hpp"

#include <system_error>
#include <thread>

namespace settings::panes::network_jobs {

namespace wc = wifi_continuity;

// The final branch stands for Enterprise, so a new alternative of Subject would silently get that
// label until it has a branch of its own. For a join the label is the bare SSID, which the model
// also uses to find the network's row.
std::string subject_label(const Subject& subject)
{
    return std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, WifiJoin>)
                return s.ssid;
            else if constexpr (std::is_same_v<S, ProfileShare>)
                return "saved Wi-Fi profile";
            else if constexpr (std::is_same_v<S, MobileProfile>)
                return "mobile profile";
            else if constexpr (std::is_same_v<S, SimUnlock>)
                return "SIM";
            else
                return "enterprise Wi-Fi";
        },
        subject);
}

// The wake function is copied under the lock and called after it is released. The mutex is not
// recursive, so a wake that came back into the channel, say to try_receive, would deadlock if it
// ran inside the lock.
void Channel::send(Result result)
{
    std::function<void()> wake;
    {
        std::lock_guard guard(mutex_);
        results_.push_back(std::move(result));
        wake = wake_;
    }
    arrived_.notify_all();
    if (wake)
        wake();
}

std::optional<Result> Channel::try_receive()
{
    std::lock_guard guard(mutex_);
    if (results_.empty())
        return std::nullopt;
    // Moved out before the pop, because pop_front destroys the element that front refers to.
    Result result = std::move(results_.front());
    results_.pop_front();
    return result;
}

bool Channel::wait(std::chrono::milliseconds limit) const
{
    std::unique_lock guard(mutex_);
    // The predicate covers a result queued before the wait began and also spurious wake-ups. The
    // result stays in the queue for try_receive to take. A poke with nothing queued makes this
    // check again and go on waiting for the rest of the limit.
    return arrived_.wait_for(guard, limit, [&] { return !results_.empty(); });
}

void Channel::poke() const
{
    std::function<void()> wake;
    {
        std::lock_guard guard(mutex_);
        wake = wake_;
    }
    arrived_.notify_all();
    if (wake)
        wake();
}

// An empty function turns waking off. A send or poke that has already copied the former function
// may still call it after this returns.
void Channel::set_wake(std::function<void()> wake)
{
    std::lock_guard guard(mutex_);
    wake_ = std::move(wake);
}

void spawn(std::function<void()> work)
{
    try {
        // The thread is given a copy, so `work` is still whole if the constructor throws and the
        // handler below has to run it. In that case the caller is held up until the work ends.
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work();
    }
}

// Personal WPA gives 0 and personal WPA3 gives 1. Any other kind gives none, and the join code
// then neither looks a password up nor seals one.
std::optional<std::uint8_t> continuity_mode(std::uint8_t security_kind)
{
    using os_actions::network::SecurityKind;
    if (security_kind == static_cast<std::uint8_t>(SecurityKind::WpaPersonal))
        return 0;
    if (security_kind == static_cast<std::uint8_t>(SecurityKind::Wpa3Personal))
        return 1;
    return std::nullopt;
}

namespace {

// Joins with a password fetched from the continuity service. When no password comes back, for
// whatever reason, the outcome is PasswordRequired and not Failed, since the user can still type
// one. Failed is kept for a join that was tried with the fetched password and refused.
Outcome look_up_and_join(const JoinJob& job, std::uint8_t mode, const wc::Command& continuity,
                         os_actions::Dispatcher& dispatcher)
{
    auto reply = continuity(wc::Request{wc::LookUp{job.ssid, mode}});
    if (!reply)
        return PasswordRequired{reply.error().text};
    if (auto* sealed = std::get_if<wc::SealedPassword>(&*reply)) {
        std::optional<vesk::SecretString> password(sealed->password);
        auto joined = dispatcher.connect_wifi(job.ssid, password);
        if (!joined)
            return Failed{joined.error().text};
        return Connected{"Used the sealed password from your certified devices."};
    }
    // Having no sealed password is an ordinary answer, so the prompt carries no reason, unlike the
    // refusals and errors around it.
    if (std::holds_alternative<wc::NoSealedPassword>(*reply))
        return PasswordRequired{};
    if (auto* refused = std::get_if<wc::Refused>(&*reply))
        return PasswordRequired{refused->reason};
    return PasswordRequired{"the Wi-Fi continuity service returned an invalid lookup reply"};
}

Outcome join_and_seal(const JoinJob& job, const wc::Command& continuity, os_actions::Dispatcher& dispatcher)
{
    // Connecting comes before sealing, so a password that did not get the machine onto the network
    // is not handed on to other devices.
    auto joined = dispatcher.connect_wifi(job.ssid, job.password);
    if (!joined)
        return Failed{joined.error().text};
    auto mode = continuity_mode(job.security_kind);
    // Without a shareable security kind or a password there is nothing to seal, and the join
    // counts as a plain success without a note.
    if (!mode || !job.password)
        return Connected{};
    auto reply = continuity(wc::Request{wc::Seal{job.ssid, *job.password, *mode}});
    // Connected, and the password stayed here: a note on the success, one
    // sentence, ended.
    auto not_shared = [](std::string why) {
        std::string note = "Password could not be shared: " + std::move(why);
        // Reasons come with or without a full stop: "timed out" gains one here, while the text for
        // an invalid reply below already has its own.
        if (!note.ends_with('.'))
            note += '.';
        return Connected{std::move(note)};
    };
    if (!reply)
        return not_shared(reply.error().text);
    if (std::holds_alternative<wc::Sealed>(*reply))
        return Connected{"Password sealed for your certified devices."};
    if (auto* refused = std::get_if<wc::Refused>(&*reply))
        return not_shared(refused->reason);
    return not_shared("the continuity service returned an invalid reply.");
}

} // namespace

Result run_join(const JoinJob& job, const wc::Command& continuity, os_actions::Dispatcher& dispatcher)
{
    // The SSID travels with the result so that the receiver can tell which join ended. The empty
    // Failed is a placeholder that both branches replace.
    Result result{WifiJoin{job.ssid}, Failed{}};
    if (job.look_up_first) {
        auto mode = continuity_mode(job.security_kind);
        result.outcome = mode ? look_up_and_join(job, *mode, continuity, dispatcher) : Outcome{PasswordRequired{}};
    } else {
        result.outcome = join_and_seal(job, continuity, dispatcher);
    }
    return result;
}

void start_join(ChannelRef channel, JoinJob job, wc::Command continuity,
                std::shared_ptr<os_actions::Dispatcher> dispatcher)
{
    spawn([channel = std::move(channel), job = std::move(job), continuity = std::move(continuity),
           dispatcher = std::move(dispatcher)]() mutable {
        channel->send(run_join(job, continuity, *dispatcher));
    });
}

void start_profile_share(ChannelRef channel, std::string uuid, wc::Command continuity)
{
    // The reply is matched by type: Sealed carries the text to show, Refused its reason, and a
    // reply of another type counts as a failure, so exactly one result is sent on each path.
    spawn([channel = std::move(channel), uuid = std::move(uuid), continuity = std::move(continuity)] {
        Result result{ProfileShare{}, Failed{}};
        auto reply = continuity(wc::Request{wc::ShareProfile{uuid}});
        if (!reply)
            result.outcome = Failed{reply.error().text};
        else if (auto* sealed = std::get_if<wc::Sealed>(&*reply))
            result.outcome = ProfileSealed{sealed->text};
        else if (auto* refused = std::get_if<wc::Refused>(&*reply))
            result.outcome = Failed{refused->reason};
        else
            result.outcome = Failed{"the Wi-Fi continuity service returned an invalid profile reply"};
        channel->send(std::move(result));
    });
}

void start_mobile_profile(ChannelRef channel, std::string name, std::string apn,
                          std::shared_ptr<os_actions::network::Network> network)
{
    spawn([channel = std::move(channel), name = std::move(name), apn = std::move(apn),
           network = std::move(network)] {
        auto made = network->create_mobile_profile(name, apn);
        channel->send(Result{MobileProfile{}, made ? Outcome{Done{"Mobile profile created."}}
                                                   : Outcome{Failed{made.error().text}}});
    });
}

void start_sim_unlock(ChannelRef channel, std::optional<std::string> sim_id, vesk::SecretString pin,
                      std::shared_ptr<os_actions::modem::Modem> modem)
{
    spawn([channel = std::move(channel), sim_id = std::move(sim_id), pin = std::move(pin),
           modem = std::move(modem)]() mutable {
        // This outcome stands when no SIM was given; the modem is then not called at all.
        Outcome outcome = Failed{"No SIM is available"};
        if (sim_id) {
            auto unlocked = modem->unlock_mobile_sim_on(*sim_id, pin);
            outcome = unlocked ? Outcome{Done{"SIM unlocked."}} : Outcome{Failed{unlocked.error().text}};
        }
        // The closure is mutable so that its PIN can be cleared here, as soon as the modem call is
        // over and before the result is announced.
        pin.clear();
        channel->send(Result{SimUnlock{}, std::move(outcome)});
    });
}

void start_enterprise(ChannelRef channel, os_actions::network::EnterpriseProfile profile,
                      std::shared_ptr<os_actions::network::Network> network)
{
    spawn([channel = std::move(channel), profile = std::move(profile), network = std::move(network)]() mutable {
        auto connected = network->connect_enterprise_wifi(profile);
        profile.password.clear();
        channel->send(Result{Enterprise{}, connected ? Outcome{Done{"Enterprise Wi-Fi connected."}}
                                                     : Outcome{Failed{connected.error().text}}});
    });
}

} // namespace settings::panes::network_jobs
