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
        std::unique_lock guard(lock_);
        seen_secret_ = std::string(secret.expose());
        open_.wait(guard, [&] { return released_; });
        if (account.id == "bad")
            return vesk::fail("server refused the password");
        return "connected to " + account.display_name;
    }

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
    Accounts()
    {
        probe = gate;
        make_executor();
        add_account("mail-1", "email", "Work mail", "app-password");
        add_account("bad", "caldav", "Calendar", "wrong");
        add_account("odd", "exchange", "Exchange", "x");
        add_account("nokey", "webdav", "Files", "");
    }

    ~Accounts() override { gate->release(); }

    void add_account(std::string id, std::string type, std::string name, std::string secret)
    {
        const auto root = dir.path() / "accounts";
        auto store = accounts::AccountStore::load_in(root);
        auto account = accounts::Account::new_account(id, type);
        account.display_name = name;
        store.upsert(account);
        ASSERT_TRUE(store.save_in(root));
        if (secret.empty())
            return;
        auto vault = accounts::SecretVault::open_in(accounts::vault_dir_in(root));
        vault.put(id, accounts::VaultEntry{vesk::SecretString(secret), {}});
        ASSERT_TRUE(vault.try_save());
    }

    vesk_ui::StartOutcome account(std::string_view payload, std::uint8_t kind = 1,
                                  vesk_ui::OperationHandle h = {7, 11})
    {
        return executor->start(kind, actions::account_operation_id, payload, h);
    }

    // Polls until the check thread has answered and the worker has kept
    // its result; the probe answers at once once released.
    PollOutcome poll_until_answered(vesk_ui::OperationHandle h)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            auto outcome = executor->poll(h, false);
            if (!outcome.is_none())
                return outcome;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return PollOutcome::none();
    }

    std::shared_ptr<GatedProbe> gate = std::make_shared<GatedProbe>();
};

TEST_F(Accounts, OneCheckAtATimeAndCancelFreesTheWay)
{
    ASSERT_TRUE(started(account(R"({"Test":{"id":"mail-1"}})")));
    EXPECT_EQ(host.last_selected(), settings::sections::external_accounts);
    EXPECT_EQ(failure_text(account(R"({"Test":{"id":"bad"}})", 1, {8, 8})),
              "an account connection check is already running");
    EXPECT_TRUE(executor->poll(handle, false).is_none());

    EXPECT_EQ(executor->poll(handle, true), PollOutcome::cancelled(handle, "connection check cancelled"));
    EXPECT_TRUE(executor->poll(handle, true).is_none());
    EXPECT_FALSE(executor->account_check_running());

    const vesk_ui::OperationHandle second{8, 8};
    ASSERT_TRUE(started(account(R"({"Test":{"id":"mail-1"}})", 1, second)));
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
    vesk_ui::StartOutcome next = account(R"({"Test":{"id":"bad"}})", 1, second);
    // The first check ends as soon as its probe answers; until then the
    // second is refused.
    for (int i = 0; i < 100000 && !started(next); ++i) {
        EXPECT_EQ(failure_text(next), "an account connection check is already running");
        std::this_thread::yield();
        next = account(R"({"Test":{"id":"bad"}})", 1, second);
    }
    ASSERT_TRUE(started(next));
    EXPECT_EQ(poll_until_answered(handle), PollOutcome::completed(handle, "connected to Work mail", 1));
    EXPECT_EQ(poll_until_answered(second),
              PollOutcome::failed(second, "account_connection_failed", "server refused the password", 1));
}

TEST_F(Accounts, AFailedCheckCarriesTheAccountCode)
{
    gate->release();
    ASSERT_TRUE(started(account(R"({"Test":{"id":"bad"}})")));
    EXPECT_EQ(poll_until_answered(handle),
              PollOutcome::failed(handle, "account_connection_failed", "server refused the password", 1));
}

TEST_F(Accounts, ChecksNeedAnAccountWithACredential)
{
    EXPECT_EQ(failure_text(account(R"({"Test":{"id":"gone"}})")), "account no longer exists");
    EXPECT_EQ(failure_text(account(R"({"Test":{"id":"nokey"}})")),
              "this account has no saved credential; sign in again first");
    EXPECT_FALSE(executor->account_check_running());
}

TEST_F(Accounts, ADeviceLocalOperationDoesNotHoldBackACheck)
{
    ASSERT_TRUE(started(executor->start(1, actions::storage_operation_id, R"("CleanupCaches")", {1, 1})));
    EXPECT_TRUE(started(account(R"({"Test":{"id":"mail-1"}})")));
}

TEST(CheckChannel, ASenderThatEndsWithoutSendingClosesTheChannel)
{
    auto [sender, receiver] = make_check_channel();
    EXPECT_TRUE(std::holds_alternative<CheckReceiver::Empty>(receiver.try_receive()));
    {
        auto gone = std::move(sender);
    }
    EXPECT_TRUE(std::holds_alternative<CheckReceiver::Closed>(receiver.try_receive()));
}

TEST(CheckChannel, HoldsOneMessageAndRefusesAfterTheReceiverIsGone)
{
    auto [sender, receiver] = make_check_channel();
    EXPECT_TRUE(sender.send(std::string("ok")));
    EXPECT_FALSE(sender.send(std::string("second")));
    auto received = receiver.try_receive();
    ASSERT_TRUE(std::holds_alternative<vesk::Result<std::string>>(received));
    EXPECT_EQ(std::get<vesk::Result<std::string>>(received), vesk::Result<std::string>("ok"));
    {
        auto gone = std::move(receiver);
    }
    EXPECT_FALSE(sender.send(std::string("late")));
}

struct KindCase {
    std::uint8_t kind;
    std::string payload;
    // Empty: completed, with this command published.
    std::string refusal;
    AccountsPaneCommand command;
};

class AccountKinds : public Accounts, public ::testing::WithParamInterface<KindCase> {};

TEST_P(AccountKinds, FormRequestsBecomeCommandsOfTheAccountsPane)
{
    const auto& c = GetParam();
    auto outcome = account(c.payload, c.kind);
    EXPECT_EQ(host.last_selected(), settings::sections::external_accounts);
    if (c.refusal.empty()) {
        // Completed with what was asked of the page, in words.
        const auto* done = std::get_if<vesk_ui::StartOutcome::Completed>(&outcome.value);
        ASSERT_NE(done, nullptr);
        EXPECT_FALSE(done->result.message.value_or("").empty());
        EXPECT_EQ(cells.accounts_command.get(), c.command);
    } else {
        EXPECT_EQ(failure_text(outcome), c.refusal);
        EXPECT_EQ(cells.accounts_command.get(), AccountsPaneCommand::none());
    }
}

using C = AccountsPaneCommand;
const std::string mismatch = "operation kind does not match account operation";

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
        return testing::case_name(info.index, info.param.payload, "kind" + std::to_string(info.param.kind));
    });

TEST_F(Accounts, RemovalDropsTheAccountAndItsCredential)
{
    // Made on the worker: its outcome comes to the poll.
    ASSERT_TRUE(started(account(R"({"Remove":{"id":"mail-1"}})")));
    EXPECT_EQ(poll_until_answered(handle), PollOutcome::completed(handle, "Removed the account Work mail."));
    const auto root = dir.path() / "accounts";
    EXPECT_EQ(accounts::AccountStore::load_in(root).get("mail-1"), nullptr);
    EXPECT_FALSE(accounts::SecretVault::open_in(accounts::vault_dir_in(root)).get("mail-1"));
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(host.rebuilds, 1);

    EXPECT_EQ(failure_text(account(R"({"Remove":{"id":"mail-1"}})")), "account no longer exists");
    EXPECT_EQ(failure_text(account(R"({"Remove":{"id":"odd"}})")), "unsupported account type");
    EXPECT_NE(accounts::AccountStore::load_in(root).get("odd"), nullptr);
}

TEST_F(Accounts, APayloadThatDoesNotReadSelectsNothing)
{
    EXPECT_NE(failure_text(account(R"({"Test":{}})")), "<not a failure>");
    EXPECT_TRUE(host.selected.empty());
}

} // namespace
} // namespace settings::executor
