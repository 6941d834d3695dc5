/*
 * Runs an account probe on a detached thread and passes its one result to a polling caller through
 * a small mutex-guarded state that both ends share. Each end marks itself gone when destroyed, so
 * the other learns of it without waiting. The caller polls until it gets a result, a closed
 * channel or a passed deadline.
 */
#include "account_probe/check_thread.hpp"

#include <exception>
#include <thread>

namespace settings::account_probe {

CheckSender::~CheckSender()
{
    // A moved-from sender holds no state; without this test, moving it into the thread would end
    // in a null dereference here.
    if (!state_)
        return;
    std::lock_guard guard(state_->lock);
    state_->sender_gone = true;
}

bool CheckSender::send(vesk::Result<std::string> message)
{
    std::lock_guard guard(state_->lock);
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
    // The message is looked at before sender_gone: the thread sends and then ends, so both are
    // often set, and the other order would lose the result.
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

CheckReceiver start_check(std::shared_ptr<AccountProbe> probe, accounts::Account account, vesk::SecretString secret,
                          std::function<void()> finished)
{
    auto [sender, receiver] = make_check_channel();
    std::thread([probe = std::move(probe), account = std::move(account), secret = std::move(secret),
                 sender = std::move(sender), finished = std::move(finished)]() mutable {
        vesk::Result<std::string> result = vesk::fail("the connection check failed");
        try {
            result = probe->check(account, secret);
        } catch (const std::exception&) {
            // A probe must not throw; the check then simply failed. The
            // exception's text may quote the server, so it is not shown.
        }
        secret.clear();
        // The receiver may be gone (cancelled, or the application closed).
        (void)sender.send(std::move(result));
        // Called after the send, so a caller woken by it already finds the result in the channel.
        if (finished)
            finished();
    }).detach();
    // The receiver is a structured binding, which is not moved implicitly on return, and its copy
    // is deleted.
    return std::move(receiver);
}

PendingCheck PendingCheck::start(const std::shared_ptr<AccountProbe>& probe, accounts::Account account,
                                 vesk::SecretString secret, std::chrono::steady_clock::time_point now,
                                 std::function<void()> finished)
{
    // With the default budget this is now plus 11 s: 10,000 ms for the probe and 1,000 ms of
    // grace.
    const auto deadline = now + probe->budget() + handover_grace;
    return PendingCheck{start_check(probe, std::move(account), std::move(secret), std::move(finished)), deadline};
}

std::optional<vesk::Result<std::string>> poll_check(PendingCheck& check, std::string_view stopped_text,
                                                    std::chrono::steady_clock::time_point now)
{
    // The channel is read before the clock, so a result that is already waiting wins even when the
    // deadline has passed.
    auto received = check.receiver.try_receive();
    if (auto* result = std::get_if<vesk::Result<std::string>>(&received))
        return std::move(*result);
    if (std::holds_alternative<CheckReceiver::Closed>(received))
        return vesk::Result<std::string>(vesk::fail(std::string(stopped_text)));
    if (now >= check.deadline)
        return vesk::Result<std::string>(vesk::fail(std::string(timed_out_text)));
    return std::nullopt;
}

} // namespace settings::account_probe
