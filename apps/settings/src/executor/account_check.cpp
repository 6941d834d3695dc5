/*
 * Runs a connection check on its own thread and hands the result back through a one-message
 * channel. Sender and receiver share one locked state, and each marks itself gone when destroyed.
 * The receiving side polls and never waits for the check to finish.
 */
#include "executor/account_check.hpp"

#include <exception>
#include <thread>

namespace settings::executor {

vesk::Result<std::string> UnavailableProbe::check(const accounts::Account&, const vesk::SecretString&)
{
    return vesk::fail("connection checks are not available on this device yet");
}

CheckSender::~CheckSender()
{
    if (!state_)
        return;
    std::lock_guard guard(state_->lock);
    state_->sender_gone = true;
}

bool CheckSender::send(vesk::Result<std::string> message)
{
    std::lock_guard guard(state_->lock);
    // An unread message is never overwritten: a second send before it is taken returns false and
    // drops the new one.
    if (state_->receiver_gone || state_->message)
        return false;
    state_->message = std::move(message);
    return true;
}

CheckReceiver::~CheckReceiver()
{
    if (!state_)
        return;
    std::lock_guard guard(state_->lock);
    state_->receiver_gone = true;
}

CheckReceiver::Received CheckReceiver::try_receive()
{
    std::lock_guard guard(state_->lock);
    // The message is looked for before the sender's end, because the sender is usually gone by the
    // time its result is read. Taking it empties the slot, so the next call returns Closed, or
    // Empty while the sender lives.
    if (state_->message) {
        auto message = std::move(*state_->message);
        state_->message.reset();
        return message;
    }
    if (state_->sender_gone)
        return Closed{};
    return Empty{};
}

std::pair<CheckSender, CheckReceiver> make_check_channel()
{
    auto state = std::make_shared<detail::ChannelState>();
    return {CheckSender(state), CheckReceiver(state)};
}

AccountCheck start_account_check(vesk_ui::OperationHandle handle, std::shared_ptr<AccountProbe> probe,
                                 accounts::Account account, vesk::SecretString secret)
{
    auto [sender, receiver] = make_check_channel();
    std::thread([probe = std::move(probe), account = std::move(account), secret = std::move(secret),
                 sender = std::move(sender)]() mutable {
        // Starts as a failure so that a probe that throws still leaves a result to send.
        vesk::Result<std::string> result = vesk::fail("the connection check failed");
        try {
            result = probe->check(account, secret);
        } catch (const std::exception&) {
            // A probe must not throw; the check then simply failed. The
            // exception's text may quote the server, so it is not shown.
        }
        // The receiver may be gone (cancelled, or the application closed).
        (void)sender.send(std::move(result));
    }).detach();
    return AccountCheck{handle, std::move(receiver)};
}

} // namespace settings::executor
