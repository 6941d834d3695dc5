// A change killed at any point is, after the next start's recovery, either
// not made at all or made completely: the store, the statuses and the vault
// are never left half changed. The change runs in a child process that is
// stopped with SIGKILL right after one of its durable writes; the child says
// when it got there through a pipe, so the kill never races the write.

#include "account_fixture.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace accounts::testing {
namespace {

const char* name_of(ChangeStep step)
{
    switch (step) {
    case ChangeStep::JournalWritten: return "after the journal write";
    case ChangeStep::VaultWritten: return "after the vault write";
    case ChangeStep::StoreWritten: return "after the store write";
    case ChangeStep::StatusesWritten: return "after the status write";
    case ChangeStep::Completed: return "after the journal was cleared";
    }
    return "?";
}

// Runs `change` in a child process, waits until it has made the durable
// write of `stop_at`, and kills it there. Answers whether it was killed at
// that point (false when the child ended or failed before reaching it).
bool kill_child_at(const std::function<void(const ChangeStepHook&)>& change, ChangeStep stop_at)
{
    int reached[2];
    int hold[2];
    if (::pipe2(reached, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0)
        return false;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(reached[0]);
        ::close(hold[1]);
        change([&](ChangeStep step) {
            if (step != stop_at)
                return;
            char c = 1;
            (void)!::write(reached[1], &c, 1);
            // Nothing is ever written here: the child waits to be killed.
            (void)!::read(hold[0], &c, 1);
        });
        ::_exit(0);
    }
    ::close(reached[1]);
    ::close(hold[0]);
    char c = 0;
    ssize_t got;
    do
        got = ::read(reached[0], &c, 1);
    while (got < 0 && errno == EINTR);
    if (child > 0)
        ::kill(child, SIGKILL);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(reached[0]);
    ::close(hold[1]);
    return child > 0 && got == 1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class CrashTest : public AccountRoot {
protected:
    // The files of a change that was made completely, with the vault read as
    // its content (every save enciphers it afresh).
    struct Content {
        AccountStore store;
        AccountSyncStatusStore statuses;
        std::map<std::string, std::string> secrets;
        friend bool operator==(const Content&, const Content&) = default;
    };
    Content content() const
    {
        Content out{AccountStore::load_in(root()), AccountSyncStatusStore::load_in(root()), {}};
        auto vault = SecretVault::open_in(vault_dir_in(root()));
        for (const auto& a : out.store.accounts)
            if (auto e = vault.get(a.id))
                out.secrets[a.id] = std::string(e->secret.expose());
        for (const std::string id : {"m1", "d1", "m9"})
            if (auto e = vault.get(id))
                out.secrets[id] = std::string(e->secret.expose());
        return out;
    }

    // Each case: the change, its last step, and what it leaves when complete.
    void check_every_step(const std::function<void(const ChangeStepHook&)>& change, std::vector<ChangeStep> steps)
    {
        seed();
        const auto original = snapshot();
        // The complete change, once, for the content it leaves.
        change({});
        ASSERT_FALSE(fs::exists(journal()));
        const auto changed = content();
        fs::remove_all(accounts_dir_in(root()));
        fs::remove_all(vault_dir_in(root()));

        for (auto step : steps) {
            seed();
            const auto before = snapshot();
            ASSERT_TRUE(kill_child_at(change, step)) << name_of(step);
            ASSERT_TRUE(recover_interrupted_mutation_in(root())) << name_of(step);
            EXPECT_FALSE(fs::exists(journal())) << name_of(step);
            if (step == ChangeStep::Completed) {
                EXPECT_EQ(content(), changed) << name_of(step);
            } else {
                // Byte for byte, the vault included.
                EXPECT_EQ(snapshot(), before) << name_of(step);
                EXPECT_EQ(snapshot().vault, before.vault) << name_of(step);
            }
            fs::remove_all(accounts_dir_in(root()));
            fs::remove_all(vault_dir_in(root()));
        }
        (void)original;
    }
};

TEST_F(CrashTest, RemovalKilledAtEachStep)
{
    check_every_step(
        [&](const ChangeStepHook& hook) { (void)remove_account_in(root(), AccountKind::Mail, "m1", hook); },
        {ChangeStep::JournalWritten, ChangeStep::VaultWritten, ChangeStep::StoreWritten, ChangeStep::StatusesWritten,
         ChangeStep::Completed});
}

// Saving an account from the form: begin, the credential, the record, complete.
TEST_F(CrashTest, SaveKilledAtEachStep)
{
    auto save = [&](const ChangeStepHook& hook) {
        auto tell = [&](ChangeStep step) {
            if (hook)
                hook(step);
        };
        auto store = AccountStore::load_in(root());
        if (!begin_transaction_in(root(), store, AccountSyncStatusStore::load_in(root())))
            return;
        tell(ChangeStep::JournalWritten);
        auto vault = SecretVault::open_in(vault_dir_in(root()));
        vault.put("m9", secret("new-account-password"));
        if (!vault.try_save())
            return;
        tell(ChangeStep::VaultWritten);
        store.upsert(mail_account("m9"));
        if (!store.save_in(root()))
            return;
        tell(ChangeStep::StoreWritten);
        if (!complete_transaction_in(root(), "account save"))
            return;
        tell(ChangeStep::Completed);
    };
    check_every_step(save, {ChangeStep::JournalWritten, ChangeStep::VaultWritten, ChangeStep::StoreWritten,
                            ChangeStep::Completed});
}

} // namespace
} // namespace accounts::testing
