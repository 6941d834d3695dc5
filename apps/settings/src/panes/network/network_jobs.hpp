#pragma once

// The Network pane's one-shot workers (joining a network, sharing a saved
// profile, creating a mobile profile, unlocking a SIM, connecting to
// enterprise Wi-Fi) and the channel over which each sends its one result.
// Each worker owns copies of what it uses; password copies are wiped when
// it ends. Threads are detached: a worker whose pane has gone finishes its
// call and its result is dropped with the channel.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <string>
#include <variant>

#include "base/secret_string.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/modem.hpp"
#include "os_actions/network.hpp"
#include "panes/network/wifi_continuity.hpp"

namespace settings::panes::network_jobs {

struct WifiJoin {
    std::string ssid;
};
struct ProfileShare {};
struct MobileProfile {};
struct SimUnlock {};
struct Enterprise {};
using Subject = std::variant<WifiJoin, ProfileShare, MobileProfile, SimUnlock, Enterprise>;

// The label a subject goes by in texts: the SSID, "saved Wi-Fi profile", ...
std::string subject_label(const Subject& subject);

struct Failed {
    std::string error;
};
struct Connected {
    // What else came of the join (the password shared or not): the join
    // itself succeeded all the same.
    std::optional<std::string> note;
};
struct PasswordRequired {
    std::optional<std::string> reason;
};
struct ProfileSealed {
    std::string text;
};
struct Done {
    std::string message;
};
using Outcome = std::variant<Failed, Connected, PasswordRequired, ProfileSealed, Done>;

struct Result {
    Subject subject;
    Outcome outcome;
};

// An unbounded channel of results. The pane holds it; workers hold it too
// (shared), so a result sent after the pane has gone is dropped with it.
class Channel {
public:
    void send(Result result);
    // The next result, never blocking.
    std::optional<Result> try_receive();
    // Waits up to `limit` until a result is waiting; answers whether one is.
    bool wait(std::chrono::milliseconds limit) const;
    // Called after every send, to bring the user-interface thread round.
    void set_wake(std::function<void()> wake);
    // Brings the user-interface thread round for a result sent elsewhere.
    void poke() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<Result> results_;
    std::function<void()> wake_;
};

using ChannelRef = std::shared_ptr<Channel>;

// Starts `work` on a detached thread; when the thread cannot start, the
// work runs here so its result still arrives.
void spawn(std::function<void()> work);

struct JoinJob {
    std::string ssid;
    std::optional<vesk::SecretString> password;
    bool look_up_first = false;
    std::uint8_t security_kind = 0;
};

void start_join(ChannelRef channel, JoinJob job, wifi_continuity::Command continuity,
                std::shared_ptr<os_actions::Dispatcher> dispatcher);
void start_profile_share(ChannelRef channel, std::string uuid, wifi_continuity::Command continuity);
void start_mobile_profile(ChannelRef channel, std::string name, std::string apn,
                          std::shared_ptr<os_actions::network::Network> network);
void start_sim_unlock(ChannelRef channel, std::optional<std::string> sim_id, vesk::SecretString pin,
                      std::shared_ptr<os_actions::modem::Modem> modem);
void start_enterprise(ChannelRef channel, os_actions::network::EnterpriseProfile profile,
                      std::shared_ptr<os_actions::network::Network> network);

// The continuity security mode of a Wi-Fi security kind; none when the
// network's password is not shareable.
std::optional<std::uint8_t> continuity_mode(std::uint8_t security_kind);

// The join worker's body, run on the calling thread.
Result run_join(const JoinJob& job, const wifi_continuity::Command& continuity, os_actions::Dispatcher& dispatcher);

} // namespace settings::panes::network_jobs
