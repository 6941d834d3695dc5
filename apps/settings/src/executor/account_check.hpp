#pragma once

// The connection check of one online account, run on a thread of its own so
// the window never waits for a server. The thread hands its one result back
// through a channel of capacity one; the user-interface thread only looks
// into the channel when the host polls.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "accounts/account_store.hpp"
#include "base/result.hpp"
#include "base/secret_string.hpp"
#include "vesk_ui/resource_operation.hpp"

namespace settings::executor {

// Checks that an account's server accepts its credential. Called on the
// check thread; must be safe to share between threads.
class AccountProbe {
public:
    virtual ~AccountProbe() = default;
    // A success text, or the error text to show.
    virtual vesk::Result<std::string> check(const accounts::Account& account, const vesk::SecretString& secret) = 0;
};

// The probe used until the online-accounts services provide one.
// FIXME: replace with the account services' probe when it exists.
class UnavailableProbe final : public AccountProbe {
public:
    vesk::Result<std::string> check(const accounts::Account& account, const vesk::SecretString& secret) override;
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

// A running check: the host's handle and the receiving end.
struct AccountCheck {
    vesk_ui::OperationHandle handle;
    CheckReceiver receiver;
};

// Starts the check thread. It owns its clones of the probe, the account and
// the secret (wiped when the thread ends) and sends exactly one result.
AccountCheck start_account_check(vesk_ui::OperationHandle handle, std::shared_ptr<AccountProbe> probe,
                                 accounts::Account account, vesk::SecretString secret);

} // namespace settings::executor
