// Account operations: form requests published for the External Accounts
// pane, connection checks on their own thread (one at a time, cancellable),
// and removal.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "accounts/secret_vault.hpp"
#include "actions/operation_encoding.hpp"
#include "fixture.hpp"

namespace settings::executor {
namespace {

using testing::ExecutorFixture;
using testing::failure_text;
using testing::started;
using vesk_ui::PollOutcome;

// A probe that answers only when the test lets it, and remembers the secret
// it was given.
class GatedProbe final : public AccountProbe {
public:
    vesk::Result<std::string> check(const accounts::Account& account, const vesk::SecretString& secret) override
    {
        // The wait gives up the mutex while it blocks, so release() and seen_secret() can still
        // take it while a check is being held.
        std::unique_lock guard(lock_);
        // Recorded before the wait, so the secret can be read even while the answer is held back.
        seen_secret_ = std::string(secret.expose());
        open_.wait(guard, [&] { return released_; });
        // The account "bad" is the one that gets a refusal; its text comes back to the caller as
        // the message of an account_connection_failed outcome.
        if (account.id == "bad")
            return vesk::fail("server refused the password");
        return "connected to " + account.display_name;
    }

    // Opens the gate for good: released_ is not set back, so later checks in the same test pass
    // straight through, and a second call does no harm.
    void release()
    {
        std::lock_guard guard(lock_);
        released_ = true;
        open_.notify_all();
    }

    std::string seen_secret()
    {
        std::lock_guard guard(lock_);
        return seen_secret_;
    }

private:
    std::mutex lock_;
    std::condition_variable open_;
    bool released_ = false;
    std::string seen_secret_;
};

class Accounts : public ExecutorFixture {
protected:
    // Sets up one account for each path: "mail-1" connects, "bad" is refused by the probe, "odd"
    // has a type that removal does not support, and "nokey" has no credential. The gate already
    // exists here, since member initialisers run before the constructor body.
    Accounts()
    {
        probe = gate;
        make_executor();
        add_account("mail-1", "email", "Work mail", "app-password");
        add_account("bad", "caldav", "Calendar", "wrong");
        add_account("odd", "exchange", "Exchange", "x");
        add_account("nokey", "webdav", "Files", "");
    }

    // A test may end with a probe still blocked, for instance after a cancel. This body runs
    // before the base fixture's members are destroyed, so a waiting check thread is let go before
    // they are torn down; otherwise it would wait forever.
    ~Accounts() override { gate->release(); }

    // Loads, changes and saves the store on disk, so each call keeps the accounts added earlier,
    // and can also be used in the middle of a test.
    void add_account(std::string id, std::string type, std::string name, std::string secret)
    {
        const auto root = dir.path() / "accounts";
        auto store = accounts::AccountStore::load_in(root);
        auto account = accounts::Account::new_account(id, type);
        account.display_name = name;
        store.upsert(account);
        // ASSERT_TRUE returns from this helper only, which is why the helper must return void. A
        // failure here during the fixture's construction still keeps the test body from running.
        ASSERT_TRUE(store.save_in(root));
        // An empty secret leaves the account in the store with no vault entry, which is the state
        // "nokey" needs.
        if (secret.empty())
            return;
        auto vault = accounts::SecretVault::open_in(accounts::vault_dir_in(root));
        vault.put(id, accounts::VaultEntry{vesk::SecretString(secret), {}});
        ASSERT_TRUE(vault.try_save());
    }

    // The default handle must equal the fixture's own handle, because tests start a request with
    // this default and then poll with that one.
    vesk_ui::StartOutcome account(std::string_view payload, std::uint8_t kind = 1,
                                  vesk_ui::OperationHandle h = {7, 11})
    {
        return executor->start(kind, actions::account_operation_id, payload, h);
    }

    // Polls, on the loop's wake, until the request has its outcome: the
    // accounts are read on the worker, a check answers on its own thread.
    PollOutcome poll_until_answered(vesk_ui::OperationHandle h)
    {
        // Bounds the wait, so an answer that never comes ends as a none outcome and a failed
        // expectation instead of a hung test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            // The count is read before the poll. A wake that arrives between the poll and the wait
            // then already differs from it, so the wait does not sleep through it.
            const auto seen = wake.wake_count();
            auto outcome = executor->poll(h, false);
            if (!outcome.is_none() || std::chrono::steady_clock::now() >= deadline)
                return outcome;
            wake.wait(seen, deadline);
        }
    }

    // How a request ended as its caller hears it: refused at once, or
    // started and polled to its outcome.
    std::string outcome_of(const vesk_ui::StartOutcome& outcome, vesk_ui::OperationHandle h = {7, 11})
    {
        // The prefix keeps the two ways of refusing apart: "refused: " for a request turned down
        // by start(), and the failure's code, such as "account_request_refused: ", for one that
        // started and failed at a poll. The handle passed in must be the one the request was
        // started with, or the polling finds nothing.
        if (const auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&outcome.value))
            return "refused: " + failed->text;
        if (const auto* done = std::get_if<vesk_ui::StartOutcome::Completed>(&outcome.value))
            return "completed: " + done->result.message.value_or("");
        if (!started(outcome))
            return "<not handled>";
        auto polled = poll_until_answered(h);
        if (const auto* done = std::get_if<PollOutcome::Completed>(&polled.value))
            return "completed: " + done->message;
        if (const auto* failed = std::get_if<PollOutcome::Failed>(&polled.value))
            return failed->code + ": " + failed->message;
        return "<no outcome>";
    }

    std::shared_ptr<GatedProbe> gate = std::make_shared<GatedProbe>();
};

TEST_F(Accounts, OneCheckAtATimeAndCancelFreesTheWay)
{
    ASSERT_TRUE(started(account(R"({"Test":{"id":"mail-1"}})")));
    EXPECT_EQ(host.last_selected(), settings::sections::external_accounts);
    // The gate is still shut, so the first request holds the slot; the second is refused by
    // start() itself and never gets an outcome to poll for.
    EXPECT_EQ(failure_text(account(R"({"Test":{"id":"bad"}})", 1, {8, 8})),
              "an account connection check is already running");
    EXPECT_TRUE(executor->poll(handle, false).is_none());

    // The cancel is answered at once, without waiting for the probe, which may still be blocked
    // behind the gate. The next poll finds nothing because an outcome is handed over once.
    EXPECT_EQ(executor->poll(handle, true), PollOutcome::cancelled(handle, "connection check cancelled"));
    EXPECT_TRUE(executor->poll(handle, true).is_none());
    EXPECT_FALSE(executor->account_check_running());

    const vesk_ui::OperationHandle second{8, 8};
    ASSERT_TRUE(started(account(R"({"Test":{"id":"mail-1"}})", 1, second)));
    // Opening the gate also lets go a probe left over from the cancelled check; the outcome polled
    // for must be that of the second handle.
    gate->release();
    EXPECT_EQ(poll_until_answered(second), PollOutcome::completed(second, "connected to Work mail", 1));
    EXPECT_EQ(gate->seen_secret(), "app-password");
    EXPECT_FALSE(executor->account_check_running());
}

// A caller that never collects its test's outcome does not hold the slot
// once the check has ended: the next test starts, and the first outcome
// still waits for its own poll.
TEST_F(Accounts, AnUncollectedCheckDoesNotBlockTheNextOne)
{
    ASSERT_TRUE(started(account(R"({"Test":{"id":"mail-1"}})")));
    gate->release();
    const vesk_ui::OperationHandle second{9, 9};
    // The first check holds the one slot until its probe has answered and
    // the loop, woken by it, comes round; until then the second is refused.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only a placeholder, so that there is a value to assign to in the loop.
    vesk_ui::StartOutcome next = vesk_ui::StartOutcome::not_handled();
    for (;;) {
        const auto seen = wake.wake_count();
        // Lets the executor notice that the check has ended without polling its handle, so the
        // first outcome stays uncollected.
        executor->collect();
        next = account(R"({"Test":{"id":"bad"}})", 1, second);
        if (started(next) || std::chrono::steady_clock::now() >= deadline)
            break;
        // Until the slot is free, a busy slot is the only acceptable reason for refusal; any other
        // text fails the test.
        EXPECT_EQ(failure_text(next), "an account connection check is already running");
        wake.wait(seen, deadline);
    }
    ASSERT_TRUE(started(next));
    // Collected after the second check has started, which shows that the new check did not
    // overwrite the earlier outcome.
    EXPECT_EQ(poll_until_answered(handle), PollOutcome::completed(handle, "connected to Work mail", 1));
    EXPECT_EQ(poll_until_answered(second),
              PollOutcome::failed(second, "account_connection_failed", "server refused the password", 1));
}

TEST_F(Accounts, AFailedCheckCarriesTheAccountCode)
{
    // Opened before the start, so the probe answers without waiting.
    gate->release();
    ASSERT_TRUE(started(account(R"({"Test":{"id":"bad"}})")));
    EXPECT_EQ(poll_until_answered(handle),
              PollOutcome::failed(handle, "account_connection_failed", "server refused the password", 1));
}

// Decided on the accounts as stored when the check is asked for.
TEST_F(Accounts, ChecksNeedAnAccountWithACredential)
{
    // The request starts and is refused only at a poll, because the account is looked up on the
    // worker. The gate is still shut here, so an answer also shows that the probe was not what
    // produced it.
    EXPECT_EQ(outcome_of(account(R"({"Test":{"id":"gone"}})")), "account_request_refused: account no longer exists");
    EXPECT_FALSE(executor->account_check_running());
    EXPECT_EQ(outcome_of(account(R"({"Test":{"id":"nokey"}})")),
              "account_request_refused: this account has no saved credential; sign in again first");
    EXPECT_FALSE(executor->account_check_running());
    // Stored after the executor was made: it is read as it is now.
    add_account("late", "email", "Late mail", "secret");
    gate->release();
    EXPECT_EQ(outcome_of(account(R"({"Test":{"id":"late"}})")), "completed: connected to Late mail");
}

// Cancelled while its account is read: the check never begins, and the
// slot is free at once.
TEST_F(Accounts, ACheckCancelledBeforeItBeginsNeverRuns)
{
    // Taken before the start, so the wake that brings the reading's answer cannot be missed.
    const auto seen = wake.wake_count();
    ASSERT_TRUE(started(account(R"({"Test":{"id":"mail-1"}})")));
    EXPECT_EQ(executor->poll(handle, true), PollOutcome::cancelled(handle, "connection check cancelled"));
    EXPECT_FALSE(executor->account_check_running());
    // The reading's answer, once in, starts nothing.
    wake.wait(seen, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    // Takes in the reading's answer. The gate is never opened in this test body, so a check
    // wrongly begun here would stay blocked and show up as running on the next line.
    executor->collect();
    EXPECT_FALSE(executor->account_check_running());
    EXPECT_TRUE(executor->poll(handle, false).is_none());
}

TEST_F(Accounts, ADeviceLocalOperationDoesNotHoldBackACheck)
{
    // The storage operation has its own handle, {1, 1}, distinct from the check's default.
    ASSERT_TRUE(started(executor->start(1, actions::storage_operation_id, R"("CleanupCaches")", {1, 1})));
    EXPECT_TRUE(started(account(R"({"Test":{"id":"mail-1"}})")));
}

TEST(CheckChannel, ASenderThatEndsWithoutSendingClosesTheChannel)
{
    auto [sender, receiver] = make_check_channel();
    // Empty means nothing yet while the sender lives; Closed, below, means nothing will ever come.
    // A receiver needs both to know when to stop waiting.
    EXPECT_TRUE(std::holds_alternative<CheckReceiver::Empty>(receiver.try_receive()));
    {
        // Moved into a local so that it is destroyed at the closing brace. The moved-from sender
        // outside must not keep the channel open.
        auto gone = std::move(sender);
    }
    EXPECT_TRUE(std::holds_alternative<CheckReceiver::Closed>(receiver.try_receive()));
}

TEST(CheckChannel, HoldsOneMessageAndRefusesAfterTheReceiverIsGone)
{
    auto [sender, receiver] = make_check_channel();
    EXPECT_TRUE(sender.send(std::string("ok")));
    // Refused because the first message has not been taken; the receive below must still give
    // "ok", not "second".
    EXPECT_FALSE(sender.send(std::string("second")));
    auto received = receiver.try_receive();
    ASSERT_TRUE(std::holds_alternative<vesk::Result<std::string>>(received));
    EXPECT_EQ(std::get<vesk::Result<std::string>>(received), vesk::Result<std::string>("ok"));
    {
        auto gone = std::move(receiver);
    }
    // The slot was emptied by the receive above, so this refusal can only come from the receiver
    // being gone, not from a full channel.
    EXPECT_FALSE(sender.send(std::string("late")));
}

// One row of the table below: a payload sent with an operation kind, and what should come of it.
// When refusal is set, command is not looked at, and the pane must have been given none.
struct KindCase {
    std::uint8_t kind;
    std::string payload;
    // Empty: completed, with this command published.
    std::string refusal;
    AccountsPaneCommand command;
};

// Each row runs on a fresh fixture, so a command published by one row cannot be mistaken for
// another's.
class AccountKinds : public Accounts, public ::testing::WithParamInterface<KindCase> {};

TEST_P(AccountKinds, FormRequestsBecomeCommandsOfTheAccountsPane)
{
    const auto& c = GetParam();
    const std::string said = outcome_of(account(c.payload, c.kind));
    // The pane is selected for refused rows too, a kind mismatch included.
    EXPECT_EQ(host.last_selected(), settings::sections::external_accounts);
    if (c.refusal.empty()) {
        // Completed with what was asked of the page, in words.
        EXPECT_TRUE(said.starts_with("completed: ") && said.size() > 11) << said;
        EXPECT_EQ(cells.accounts_command.get(), c.command);
    } else {
        // Refused for what it is at once, or on the accounts as stored.
        EXPECT_TRUE(said == "refused: " + c.refusal || said == "account_request_refused: " + c.refusal) << said;
        EXPECT_EQ(cells.accounts_command.get(), AccountsPaneCommand::none());
    }
}

using C = AccountsPaneCommand;
const std::string mismatch = "operation kind does not match account operation";

// The rows pair kind 2 with Add, Open, Edit and CancelForm, 3 with Reauthenticate, and 1 with the
// two submits. Open and Edit both end as the Edit command. The row that sends Add of "mail" with
// kind 1 expects the mismatch, so the operation kind is judged before the account kind.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountKinds,
    ::testing::Values(KindCase{2, R"({"Add":{"kind":"webdav"}})", "", C{C::Add{AccountKind::WebDav}}},
                      KindCase{2, R"({"Add":{"kind":"email"}})", "unknown account kind", {}},
                      KindCase{2, R"({"Open":{"id":"mail-1"}})", "", C{C::Edit{"mail-1"}}},
                      KindCase{2, R"({"Edit":{"id":"mail-1"}})", "", C{C::Edit{"mail-1"}}},
                      KindCase{2, R"({"Edit":{"id":"gone"}})", "account no longer exists", {}},
                      KindCase{3, R"({"Reauthenticate":{"id":"mail-1"}})", "", C{C::Reauthenticate{"mail-1"}}},
                      KindCase{2, R"("CancelForm")", "", C{C::CancelForm{}}},
                      KindCase{1, R"("SubmitForm")", "", C{C::SubmitForm{}}},
                      KindCase{1, R"("SubmitReauthentication")", "", C{C::SubmitReauthentication{}}},
                      KindCase{0, R"("SubmitForm")", mismatch, {}},
                      KindCase{1, R"({"Add":{"kind":"mail"}})", mismatch, {}},
                      KindCase{2, R"("SubmitForm")", mismatch, {}},
                      KindCase{2, R"({"Test":{"id":"mail-1"}})", mismatch, {}},
                      KindCase{2, R"({"Remove":{"id":"mail-1"}})", mismatch, {}}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
        // The kind is part of the name because the same payload appears under several kinds;
        // "SubmitForm" is sent with 0, 1 and 2.
        return testing::case_name(info.index, info.param.payload, "kind" + std::to_string(info.param.kind));
    });

TEST_F(Accounts, RemovalDropsTheAccountAndItsCredential)
{
    // Made on the worker: its outcome comes to the poll.
    ASSERT_TRUE(started(account(R"({"Remove":{"id":"mail-1"}})")));
    // The message carries the display name, although the account itself is gone by the time it is
    // read.
    EXPECT_EQ(poll_until_answered(handle), PollOutcome::completed(handle, "Removed the account Work mail."));
    const auto root = dir.path() / "accounts";
    // Store and vault are both loaded again from disk, so this checks what was saved and not what
    // the executor holds in memory.
    EXPECT_EQ(accounts::AccountStore::load_in(root).get("mail-1"), nullptr);
    EXPECT_FALSE(accounts::SecretVault::open_in(accounts::vault_dir_in(root)).get("mail-1"));
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(host.rebuilds, 1);

    // A repeated removal is an error, not a silent success.
    EXPECT_EQ(outcome_of(account(R"({"Remove":{"id":"mail-1"}})")), "account_request_refused: account no longer exists");
    EXPECT_EQ(outcome_of(account(R"({"Remove":{"id":"odd"}})")), "account_request_refused: unsupported account type");
    // The refusal of an unsupported type must leave the stored account in place.
    EXPECT_NE(accounts::AccountStore::load_in(root).get("odd"), nullptr);
}

TEST_F(Accounts, APayloadThatDoesNotReadSelectsNothing)
{
    // failure_text gives "<not a failure>" for anything but a failure, so this asks only that
    // start() refuses, whatever the wording.
    EXPECT_NE(failure_text(account(R"({"Test":{}})")), "<not a failure>");
    // Unlike a kind mismatch, where the payload can be read and the pane is still selected.
    EXPECT_TRUE(host.selected.empty());
}

} // namespace
} // namespace settings::executor
