// Removing an account through the host: one journalled change of the
// credential, the record and the sync status, which fails as a whole.

#include <gtest/gtest.h>

#include <filesystem>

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
    vesk_ui::StartOutcome remove(std::string_view id)
    {
        return start(actions::account_operation_id, std::string(R"({"Remove":{"id":")") + std::string(id) + "\"}}");
    }
    bool stored(std::string_view id) const { return accounts::AccountStore::load_in(root()).get(id) != nullptr; }
};

TEST_F(AccountRemoval, RemovesTheRecordTheCredentialAndTheStatus)
{
    auto outcome = remove("mail-1");
    EXPECT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Completed>(outcome.value)) << failure_text(outcome);
    EXPECT_FALSE(stored("mail-1"));
    EXPECT_TRUE(stored("chat-1"));
    EXPECT_EQ(accounts::SecretVault::open_in(accounts::vault_dir_in(root())).get("mail-1"), std::nullopt);
    EXPECT_EQ(accounts::AccountSyncStatusStore::load_in(root()).get("mail-1"), nullptr);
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
    const Case cases[] = {
        {"gone", "account no longer exists"},
        {"chat-1", "unsupported account type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_text(remove(c.id)), c.error) << c.id;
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
    fs::rename(vault_file, fs::path(vault_file) += ".aside");
    fs::create_directories(vault_file / "blocked");
    auto text = failure_text(remove("mail-1"));
    EXPECT_EQ(text.rfind("could not remove saved credential: the credential vault cannot be read: ", 0), 0u) << text;
    EXPECT_TRUE(stored("mail-1"));
    EXPECT_NE(accounts::AccountSyncStatusStore::load_in(root()).get("mail-1"), nullptr);
    EXPECT_EQ(host.reloads, 0);
}

} // namespace
} // namespace settings::executor
