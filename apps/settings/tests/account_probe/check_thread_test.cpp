// A pending check as its callers see it: the result when the thread sends
// one, "stopped" when it ends without one, and the end of the wait.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "account_probe/check_thread.hpp"

namespace settings::account_probe {
namespace {

using namespace std::chrono_literals;

// Keeps its check blocked until release() is called, so a test decides when the thread may answer.
class HeldProbe final : public AccountProbe {
public:
    vesk::Result<std::string> check(const accounts::Account&, const vesk::SecretString& secret) override
    {
        std::unique_lock guard(lock_);
        // The predicate covers a release that comes before the wait begins, as well as spurious
        // wake-ups.
        open_.wait(guard, [&] { return released_; });
        // Echoes the secret so that a test can see it reached the probe.
        return "checked " + std::string(secret.expose());
    }
    std::chrono::milliseconds budget() const override { return 2'000ms; }
    void release()
    {
        std::lock_guard guard(lock_);
        released_ = true;
        open_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable open_;
    bool released_ = false;
};

// Passes time points in instead of sleeping, so the two-second budget costs no real waiting.
TEST(PendingCheck, WaitsTheProbesBudgetAndNoLonger)
{
    auto probe = std::make_shared<HeldProbe>();
    const auto start = std::chrono::steady_clock::now();
    auto check = PendingCheck::start(probe, accounts::Account::new_account("a", "webdav"), vesk::SecretString("pw"),
                                     start);
    EXPECT_EQ(check.deadline, start + 2'000ms + handover_grace);
    // At the end of the budget the handover grace is still running, so there is no answer yet; the
    // deadline itself already counts as late.
    EXPECT_FALSE(poll_check(check, "stopped", start + 2'000ms));
    auto late = poll_check(check, "stopped", check.deadline);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->error().text, "connection check timed out");
    // Lets the thread still blocked in check() return; it would otherwise wait for ever.
    probe->release();
}

TEST(PendingCheck, GivesTheResultOrSaysTheThreadStopped)
{
    auto probe = std::make_shared<HeldProbe>();
    auto check = PendingCheck::start(probe, accounts::Account::new_account("a", "webdav"), vesk::SecretString("pw"));
    probe->release();
    std::optional<vesk::Result<std::string>> result;
    // The thread answers at once once released; bounded by the check's wait.
    while (!(result = poll_check(check, "stopped")))
        std::this_thread::yield();
    EXPECT_EQ(*result, vesk::Result<std::string>("checked pw"));

    auto [sender, receiver] = make_check_channel();
    // The deadline is an hour off, so the answer below cannot be a time-out.
    PendingCheck closed{std::move(receiver), std::chrono::steady_clock::now() + 1h};
    {
        // The sender is destroyed at the end of this block, closing the channel without a result.
        auto gone = std::move(sender);
    }
    auto stopped = poll_check(closed, "account check stopped unexpectedly");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->error().text, "account check stopped unexpectedly");
}

} // namespace
} // namespace settings::account_probe
