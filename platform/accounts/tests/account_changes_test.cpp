// Every kind of change of the account files keeps what other programs keep
// in them, and waits for another holder of their lock only so long.

#include "account_fixture.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "accounts/account_changes.hpp"

namespace accounts::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

Json read_json(const fs::path& file) { return Json::parse(bytes_of(file).value()); }

void write_json(const fs::path& file, const Json& value)
{
    std::ofstream(file, std::ios::trunc) << value.dump(2);
}

class AccountChanges : public AccountRoot {
protected:
    // The seeded files with what another program keeps in them: a member at
    // the top, one in an account and one in a status, an account of a kind
    // this library does not know, and a credential of its own in the vault.
    void seed_with_other_programs()
    {
        seed();
        Json store = read_json(store_file());
        store["zz.other-program"] = {{"kept", true}};
        store["accounts"][0]["zz.note"] = "m1's note";
        store["accounts"][1]["zz.note"] = "d1's note";
        store["accounts"].push_back({{"id", "x1"}, {"type_id", "zz.kind"}, {"zz.member", 7}});
        store["active"]["zz.kind"] = "x1";
        write_json(store_file(), store);
        Json statuses = read_json(status_file());
        statuses["zz.sync-service"] = "v9";
        statuses["statuses"]["m1"]["zz.attempts"] = 3;
        statuses["statuses"]["d1"]["zz.attempts"] = 4;
        write_json(status_file(), statuses);
        auto vault = SecretVault::open_in(vault_dir_in(root()));
        vault.put("other-program-key", secret("kept-secret"));
        ASSERT_TRUE(vault.try_save());
    }

    // What another program kept, after a change that may have removed `gone`.
    void expect_other_programs_kept(std::string_view change, std::string_view gone = {})
    {
        const Json store = read_json(store_file());
        EXPECT_EQ(store["zz.other-program"], Json({{"kept", true}})) << change;
        EXPECT_EQ(store["active"]["zz.kind"], "x1") << change;
        bool unknown_kind = false;
        for (const auto& account : store["accounts"]) {
            const auto id = account["id"].get<std::string>();
            if (id == "x1") {
                unknown_kind = account.value("zz.member", 0) == 7;
            } else if (id == "m1" || id == "d1") {
                EXPECT_EQ(account.value("zz.note", std::string()), id + "'s note") << change;
            }
            EXPECT_NE(id, gone) << change;
        }
        EXPECT_TRUE(unknown_kind) << change;
        const Json statuses = read_json(status_file());
        EXPECT_EQ(statuses["zz.sync-service"], "v9") << change;
        for (const auto& [id, attempts] : {std::pair{"m1", 3}, std::pair{"d1", 4}}) {
            if (id != gone) {
                EXPECT_EQ(statuses["statuses"][id]["zz.attempts"], attempts) << change;
            }
        }
        EXPECT_EQ(credential("other-program-key").value().secret.expose(), "kept-secret") << change;
        EXPECT_EQ(mode_of(store_file()), 0600u) << change;
        EXPECT_EQ(mode_of(vault_file()), 0600u) << change;
        EXPECT_FALSE(fs::exists(journal())) << change;
    }

    // Takes the store's lock as another program would: a lock of its own,
    // on its own open of the lock file.
    struct HeldLock {
        explicit HeldLock(const fs::path& file)
        {
            fs::create_directories(file.parent_path());
            fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        ~HeldLock() { release(); }
        void release()
        {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
        int fd = -1;
    };
    fs::path store_lock() const { return fs::path(store_file()) += ".lock"; }
    fs::path vault_lock() const { return fs::path(vault_file()) += ".lock"; }
};

vesk::Status status_of(const vesk::Result<Account>& saved)
{
    if (!saved)
        return std::unexpected(saved.error());
    return {};
}

DecideSave keep(Account account, std::optional<std::string_view> password)
{
    return [account = std::move(account), password](const AccountStore&, const SecretVault&) -> vesk::Result<AccountSave> {
        AccountSave save{account, std::nullopt};
        if (password)
            save.credential = secret(*password);
        return save;
    };
}

Account edited_dav()
{
    auto a = dav_account("d1");
    a.display_name = "Renamed files";
    return a;
}

struct Change {
    const char* name;
    std::function<vesk::Status(const fs::path& root, std::chrono::milliseconds wait)> make;
    // What the change is seen to have done.
    std::function<void(const fs::path& root)> made;
    const char* gone = "";
};

const Change changes[] = {
    {"add",
     [](const fs::path& root, auto wait) {
         return status_of(save_account_in(root, keep(mail_account("m2"), "new-password"), wait));
     },
     [](const fs::path& root) {
         ASSERT_NE(AccountStore::load_in(root).get("m2"), nullptr);
         EXPECT_EQ(SecretVault::open_in(vault_dir_in(root)).get("m2")->secret.expose(), "new-password");
     }},
    {"edit",
     [](const fs::path& root, auto wait) {
         return status_of(save_account_in(root, keep(edited_dav(), std::nullopt), wait));
     },
     [](const fs::path& root) {
         EXPECT_EQ(AccountStore::load_in(root).get("d1")->display_name, "Renamed files");
         EXPECT_EQ(SecretVault::open_in(vault_dir_in(root)).get("d1")->secret.expose(), dav_password);
     }},
    {"remove", [](const fs::path& root, auto wait) { return remove_account_in(root, AccountKind::Mail, "m1", {}, wait); },
     [](const fs::path& root) {
         EXPECT_EQ(AccountStore::load_in(root).get("m1"), nullptr);
         EXPECT_FALSE(SecretVault::open_in(vault_dir_in(root)).get("m1"));
     },
     "m1"},
    {"password",
     [](const fs::path& root, auto wait) { return replace_password_in(root, "d1", vesk::SecretString("replaced"), wait); },
     [](const fs::path& root) {
         EXPECT_EQ(SecretVault::open_in(vault_dir_in(root)).get("d1")->secret.expose(), "replaced");
     }},
    {"check record",
     [](const fs::path& root, auto wait) {
         return change_sync_status_in(
             root, "d1", [](AccountSyncStatus& status) { status.health = AccountSyncHealth::Healthy; }, wait);
     },
     [](const fs::path& root) {
         EXPECT_EQ(AccountSyncStatusStore::load_in(root).get("d1")->health, AccountSyncHealth::Healthy);
     }},
};

TEST_F(AccountChanges, EveryKindOfChangeKeepsWhatOtherProgramsStored)
{
    for (const auto& change : changes) {
        fs::remove_all(root() / "accounts");
        fs::remove_all(root() / "vault");
        seed_with_other_programs();
        ASSERT_TRUE(change.make(root(), account_lock_wait)) << change.name;
        change.made(root());
        expect_other_programs_kept(change.name, change.gone);
    }
}

// A holder of either lock past the wait: the change is refused in words and
// nothing is written; once the lock is free the same change is made, once.
TEST_F(AccountChanges, ALockHeldByAnotherProgramRefusesInWordsThenTheChangeIsMadeOnce)
{
    for (const auto& change : changes) {
        for (bool vault : {false, true}) {
            fs::remove_all(root() / "accounts");
            fs::remove_all(root() / "vault");
            seed_with_other_programs();
            const auto before = snapshot();
            HeldLock held(vault ? vault_lock() : store_lock());
            auto refused = change.make(root(), 50ms);
            ASSERT_FALSE(refused) << change.name;
            EXPECT_NE(refused.error().text.find("is being changed by another program; nothing was changed, try again"),
                      std::string::npos)
                << change.name << ": " << refused.error().text;
            EXPECT_EQ(snapshot(), before) << change.name;
            EXPECT_FALSE(fs::exists(journal())) << change.name;
            held.release();
            ASSERT_TRUE(change.make(root(), account_lock_wait)) << change.name;
            change.made(root());
            expect_other_programs_kept(change.name, change.gone);
        }
    }
}

// An interrupted change is rolled back with every member of other programs.
TEST_F(AccountChanges, ARollBackPutsBackWhatOtherProgramsStored)
{
    seed_with_other_programs();
    ASSERT_TRUE(begin_transaction_in(root(), AccountStore::load_in(root()), AccountSyncStatusStore::load_in(root())));
    // The change got as far as emptying the store, then the process ended.
    ASSERT_TRUE(AccountStore{}.save_in(root()));
    ASSERT_TRUE(recover_interrupted_mutation_in(root()));
    EXPECT_NE(AccountStore::load_in(root()).get("m1"), nullptr);
    expect_other_programs_kept("roll-back");
}

} // namespace
} // namespace accounts::testing
