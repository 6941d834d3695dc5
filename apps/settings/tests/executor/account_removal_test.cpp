// Removing an account through the host: one journalled change of the
// credential, the record and the sync status, which fails as a whole.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "accounts/account_journal.hpp"
#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "accounts/secret_vault.hpp"
#include "accounts/sync_status.hpp"
#include "actions/operation_encoding.hpp"
#include "fixture.hpp"

namespace settings::executor {
namespace {

namespace fs = std::filesystem;
using testing::failure_text;

// Seeds two accounts on disk, drives removals through the executor and judges them by loading the
// files again, so an assertion sees what was saved and not what some object still holds in memory.
// Only mail-1 gets a credential and a sync status; chat-1 is a bare record.
class AccountRemoval : public testing::ExecutorFixture {
protected:
    void SetUp() override
    {
        accounts::AccountStore store;
        store.upsert(accounts::Account::new_account("mail-1", "email"));
        store.upsert(accounts::Account::new_account("chat-1", "matrix"));
        ASSERT_TRUE(store.save_in(root()));
        accounts::AccountSyncStatusStore statuses;
        statuses.statuses["mail-1"] = {accounts::AccountSyncHealth::Healthy, 5, 5, std::nullopt};
        ASSERT_TRUE(statuses.save_in(root()));
        auto vault = accounts::SecretVault::open_in(accounts::vault_dir_in(root()));
        vault.put("mail-1", accounts::VaultEntry{vesk::SecretString("app-password"), {}});
        ASSERT_TRUE(vault.try_save());
    }

    fs::path root() const { return dir.path() / "accounts"; }
    // Loads the store afresh on each call, so it must be asked again after every removal.
    bool stored(std::string_view id) const { return accounts::AccountStore::load_in(root()).get(id) != nullptr; }
    // A removal started and polled, on the worker's wake, to its outcome.
    vesk_ui::PollOutcome removal(std::string_view id, vesk_ui::OperationHandle h = {7, 11})
    {
        // The id is pasted into the JSON without escaping, so it must hold no quotes or
        // backslashes. For mail-1 the payload becomes {"Remove":{"id":"mail-1"}}.
        auto begun = executor->start(1, actions::account_operation_id,
                                     std::string(R"({"Remove":{"id":")") + std::string(id) + "\"}}", h);
        // A start that is refused outright comes back with the code "not started", which keeps it
        // apart from a refusal that arrives through the poll.
        if (!started(begun))
            return vesk_ui::PollOutcome::failed(h, "not started", failure_text(begun));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            // The count is read before the poll so that a wake landing between the poll and the
            // wait still ends the wait. Read after the poll, that wake would already be in the
            // count and the wait could last until the deadline.
            const auto seen = wake.wake_count();
            auto outcome = executor->poll(h, false);
            // At the deadline the empty outcome is returned as it is, so a stuck removal fails the
            // caller's comparison instead of hanging the test.
            if (!outcome.is_none() || std::chrono::steady_clock::now() >= deadline)
                return outcome;
            wake.wait(seen, deadline);
        }
    }
    static std::string message_of(const vesk_ui::PollOutcome& outcome)
    {
        if (const auto* done = std::get_if<vesk_ui::PollOutcome::Completed>(&outcome.value))
            return "completed: " + done->message;
        if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&outcome.value))
            return failed->message;
        return "<none>";
    }
};

TEST_F(AccountRemoval, RemovesTheRecordTheCredentialAndTheStatus)
{
    EXPECT_EQ(message_of(removal("mail-1")), "completed: Removed the account mail-1.");
    EXPECT_FALSE(stored("mail-1"));
    EXPECT_TRUE(stored("chat-1"));
    EXPECT_EQ(accounts::SecretVault::open_in(accounts::vault_dir_in(root())).get("mail-1"), std::nullopt);
    EXPECT_EQ(accounts::AccountSyncStatusStore::load_in(root()).get("mail-1"), nullptr);
    // The journal is gone once the change is complete.
    EXPECT_FALSE(fs::exists(accounts::journal_path_in(root())));
    EXPECT_EQ(host.last_selected(), settings::sections::external_accounts);
    EXPECT_EQ(host.reloads, 1);
    EXPECT_GE(host.rebuilds, 1);
}

TEST_F(AccountRemoval, RefusalsLeaveEverythingAsItWas)
{
    struct Case {
        const char* id;
        const char* error;
    };
    // chat-1 does have a record, so its refusal comes from its type, matrix, and not from a
    // missing account.
    const Case cases[] = {
        {"gone", "account no longer exists"},
        {"chat-1", "unsupported account type"},
    };
    for (const auto& c : cases) {
        const auto outcome = removal(c.id);
        // The whole outcome is compared, handle included; {7, 11} is the default handle of
        // removal().
        EXPECT_EQ(outcome, vesk_ui::PollOutcome::failed({7, 11}, "account_request_refused", c.error)) << c.id;
        EXPECT_TRUE(stored("mail-1"));
        EXPECT_TRUE(stored("chat-1"));
    }
    EXPECT_EQ(host.reloads, 0);
}

// A credential that could not be removed fails the removal (it used to be
// reported as a success with a warning, leaving the password behind).
TEST_F(AccountRemoval, ACredentialThatCannotBeRemovedFailsTheRemoval)
{
    const auto vault_file = accounts::vault_dir_in(root()) / "vault.enc";
    // The suffix is added to a temporary copy of the path, so vault_file still names the original
    // place on the next line.
    fs::rename(vault_file, fs::path(vault_file) += ".aside");
    // A directory now stands where the vault file was, so reading the vault fails, which a merely
    // missing file need not do. The child keeps it from being removed as an empty directory.
    fs::create_directories(vault_file / "blocked");
    auto text = message_of(removal("mail-1"));
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the cause after the last colon is left open.
    EXPECT_EQ(text.rfind("could not remove saved credential: the credential vault cannot be read: ", 0), 0u) << text;
    EXPECT_TRUE(stored("mail-1"));
    EXPECT_NE(accounts::AccountSyncStatusStore::load_in(root()).get("mail-1"), nullptr);
    EXPECT_EQ(host.reloads, 0);
}

// Another program holding the account files' lock: the removal is under way
// while the executor answers other callers, then refused in words with
// nothing removed; once the lock is free the same removal is made, once.
TEST_F(AccountRemoval, ALockHeldElsewhereIsWaitedForThenRefusedInWords)
{
    const auto lock_file = fs::path(accounts::store_file(root())) += ".lock";
    int held = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file description, so this one conflicts with a flock taken
    // through another open of the same file, even within this process. LOCK_NB makes the test fail
    // at once rather than block if the lock is already taken.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const vesk_ui::OperationHandle first{7, 11};
    ASSERT_TRUE(started(executor->start(1, actions::account_operation_id, R"({"Remove":{"id":"mail-1"}})", first)));
    EXPECT_TRUE(executor->poll(first, false).is_none());
    // Another caller is answered meanwhile.
    const vesk_ui::OperationHandle other{9, 9};
    EXPECT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Completed>(
        executor->start(2, "settings.open-pane", R"("sound")", other).value));
    vesk_ui::PollOutcome outcome = vesk_ui::PollOutcome::none();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The lock stays held throughout this loop, so the outcome can only come from the executor
    // giving up its wait.
    while (outcome.is_none() && std::chrono::steady_clock::now() < deadline) {
        const auto seen = wake.wake_count();
        outcome = executor->poll(first, false);
        if (outcome.is_none())
            wake.wait(seen, deadline);
    }
    EXPECT_EQ(message_of(outcome), "accounts.json is being changed by another program; nothing was changed, try again");
    EXPECT_TRUE(stored("mail-1"));
    EXPECT_TRUE(accounts::SecretVault::open_in(accounts::vault_dir_in(root())).get("mail-1"));
    EXPECT_EQ(host.reloads, 0);

    ::close(held);
    // Closing the descriptor released the lock. The single reload counted below shows that the
    // refused attempt was not carried out later as well.
    EXPECT_EQ(message_of(removal("mail-1", {8, 8})), "completed: Removed the account mail-1.");
    EXPECT_FALSE(stored("mail-1"));
    EXPECT_EQ(host.reloads, 1);
}

} // namespace
} // namespace settings::executor
