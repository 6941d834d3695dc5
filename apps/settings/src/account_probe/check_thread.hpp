#pragma once

// The connection check of one online account, run on a thread of its own so
// the window never waits for a server. The thread hands its one result back
// through a channel of capacity one; the user-interface thread only looks
// into the channel, never waits on it.
//
// The probe bounds its whole exchange by its budget, and a caller waits the
// same budget plus a short grace for the thread to hand its result over: so
// the probe's own sentence ("certificate has expired", "did not answer") is
// what the user reads, and a check thread has always ended by the time its
// caller gives up on it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "accounts/account_store.hpp"
#include "base/result.hpp"
#include "base/secret_string.hpp"

namespace settings::account_probe {

// The whole time one check may take.
inline constexpr std::chrono::milliseconds check_budget{10'000};
// How long after the budget a caller still waits for the thread's answer.
inline constexpr std::chrono::milliseconds handover_grace{1'000};

// Checks that an account's server accepts its credential. Called on a check
// thread; stateless, so one instance is shared by every caller.
class AccountProbe {
public:
    virtual ~AccountProbe() = default;
    // A success text, or the failure text to show.
    virtual vesk::Result<std::string> check(const accounts::Account& account, const vesk::SecretString& secret) = 0;
    // How long check takes at most.
    virtual std::chrono::milliseconds budget() const { return check_budget; }
};

namespace detail {
struct ChannelState {
    std::mutex lock;
    std::optional<vesk::Result<std::string>> message;
    bool sender_gone = false;
    bool receiver_gone = false;
};
} // namespace detail

// The sending end: sends at most one message. Dropping it without sending
// closes the channel, which the receiver sees.
class CheckSender {
public:
    explicit CheckSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
    CheckSender(CheckSender&&) noexcept = default;
    CheckSender& operator=(CheckSender&&) = delete;
    CheckSender(const CheckSender&) = delete;
    ~CheckSender();

    // False when the receiver is gone or a message already waits.
    bool send(vesk::Result<std::string> message);

private:
    std::shared_ptr<detail::ChannelState> state_;
};

class CheckReceiver {
public:
    struct Empty {};
    struct Closed {};
    using Received = std::variant<Empty, Closed, vesk::Result<std::string>>;

    explicit CheckReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
    CheckReceiver(CheckReceiver&&) noexcept = default;
    CheckReceiver& operator=(CheckReceiver&&) noexcept = default;
    CheckReceiver(const CheckReceiver&) = delete;
    ~CheckReceiver();

    // Never waits: the message, Empty while the sender may still send, or
    // Closed when it ended without sending.
    Received try_receive();

private:
    std::shared_ptr<detail::ChannelState> state_;
};

std::pair<CheckSender, CheckReceiver> make_check_channel();

// Starts a detached check thread. It owns its clones of the probe, the
// account and the secret (wiped when the thread ends) and sends exactly one
// result, then calls `finished` (a wake of the user-interface loop, so the
// result is shown without waiting for input).
CheckReceiver start_check(std::shared_ptr<AccountProbe> probe, accounts::Account account, vesk::SecretString secret,
                          std::function<void()> finished = {});

// A running check as a caller keeps it: the receiving end and the moment
// the caller stops waiting (the probe's budget plus the grace).
struct PendingCheck {
    CheckReceiver receiver;
    std::chrono::steady_clock::time_point deadline;

    static PendingCheck start(const std::shared_ptr<AccountProbe>& probe, accounts::Account account,
                              vesk::SecretString secret,
                              std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now(),
                              std::function<void()> finished = {});
};

inline constexpr std::string_view timed_out_text = "connection check timed out";

// Looks at a pending check without waiting: none while it still runs; else
// its result, a failure with `stopped_text` when the thread ended without
// one, or "connection check timed out" once the deadline has passed.
std::optional<vesk::Result<std::string>> poll_check(PendingCheck& check, std::string_view stopped_text,
                                                    std::chrono::steady_clock::time_point now =
                                                        std::chrono::steady_clock::now());

} // namespace settings::account_probe
