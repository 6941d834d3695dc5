/*
 * Checks the general account store and the sync status store, first as JSON text and then as files
 * under a temporary root. Reading fills in what is optional and refuses what is malformed. A file
 * that fails to load yields an empty store that remembers the failure, so a later save cannot
 * replace the user's data with that emptiness.
 */
#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "accounts/sync_status.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/read_file.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

using namespace accounts;
using nlohmann::ordered_json;

TEST(AccountJson, MinimalAccountTakesDefaultsAndWritesWithoutOwner)
{
    auto a = account_from_json(ordered_json::parse(R"({"id":"a1","type_id":"email"})")).value();
    EXPECT_EQ(a, Account::new_account("a1", "email"));
    EXPECT_TRUE(a.config.is_null());
    EXPECT_TRUE(a.enabled);
    // A missing owner is left out of the text altogether, while a missing config is written as
    // null.
    EXPECT_EQ(to_ordered_json(a).dump(), R"({"id":"a1","type_id":"email","display_name":"","config":null,"enabled":true,"tint":0})");
    a.owner = "ann";
    EXPECT_EQ(account_from_json(to_ordered_json(a)).value(), a);
}

TEST(AccountJson, ReadingRules)
{
    struct Case {
        const char* json;
        bool readable;
    };
    // One bad account makes the entire store unreadable; it is not skipped. A tint must fit 0 to
    // 255, an unknown member is passed over, a null owner equals none, and a repeated id is
    // refused because either value could be the wrong one.
    const Case cases[] = {
        {R"({"accounts":[{"id":"a","type_id":"webdav","tint":255}]})", true},
        {R"({"accounts":[{"id":"a","type_id":"webdav","tint":256}]})", false},
        {R"({"accounts":[{"id":"a","type_id":"webdav","tint":-1}]})", false},
        {R"({"accounts":[{"id":"a","type_id":"webdav","owner":null,"future":1}]})", true},
        {R"({"accounts":[{"id":"a","type_id":"webdav","owner":5}]})", false},
        {R"({"accounts":[{"type_id":"webdav"}]})", false},
        {R"({"accounts":[{"id":"a","id":"b","type_id":"webdav"}]})", false},
        {R"({"accounts":[["a","webdav"]]})", false}, // an account is an object
        {R"({"version":3,"accounts":[]})", true},
        {R"({})", true},
        {R"({"active":{"email":7}})", false},
        {R"({"accounts":{}})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_account_store(c.json).has_value(), c.readable) << c.json;
    // The version is accepted but leaves no trace: the result equals a store made from nothing.
    EXPECT_EQ(parse_account_store(R"({"version":3,"accounts":[]})").value(), AccountStore{});
}

TEST(AccountStoreOps, UpsertListActiveRemove)
{
    AccountStore store;
    auto mail = Account::new_account("m1", "email");
    store.upsert(mail);
    store.upsert(Account::new_account("d1", "webdav"));
    mail.display_name = "Work";
    // Same id, so the entry keeps its place at the front and the list does not grow.
    store.upsert(mail); // replaced in place
    EXPECT_EQ(store.accounts.front().display_name, "Work");
    EXPECT_EQ(store.list("email").size(), 1u);
    store.active["email"] = "m1";
    // No account has this id: the active map accepts it without looking into the store.
    store.active["caldav"] = "c9";
    EXPECT_EQ(store.active_id("email"), "m1");
    EXPECT_EQ(store.active_id("webdav"), std::nullopt);
    // The keys come out sorted, not in the order they were set: email was set first, yet caldav
    // leads. The same state therefore gives the same text.
    EXPECT_EQ(to_ordered_json(store)["active"].dump(), R"({"caldav":"c9","email":"m1"})");
    store.remove("m1");
    EXPECT_EQ(store.get("m1"), nullptr);
    EXPECT_NE(store.get("d1"), nullptr);
}

// Every test gets its own temporary root. The path helper creates nothing, so a test that writes a
// file directly has to make the folder first.
class AccountFilesTest : public ::testing::Test {
protected:
    vesk::testing::TempDir dir;
    std::filesystem::path file(const char* name) { return accounts_dir_in(dir.path()) / name; }
};

TEST_F(AccountFilesTest, StoreRoundTripsOwnerOnly)
{
    // A file that does not exist is an ordinary first start and reads as an empty store, unlike
    // the damaged file in the next test.
    EXPECT_EQ(AccountStore::load_in(dir.path()), AccountStore{});
    AccountStore store;
    auto a = Account::new_account("n1", "nextcloud");
    a.config = ordered_json{{"server_url", "https://cloud.example"}};
    a.tint = 3;
    store.upsert(a);
    store.active["nextcloud"] = "n1";
    ASSERT_TRUE(store.save_in(dir.path()));
    EXPECT_EQ(AccountStore::load_in(dir.path()), store);
    struct stat st {};
    ASSERT_EQ(::stat(file("accounts.json").c_str(), &st), 0);
    // Only the owner may read or write the file; the mask drops the file type bits that stat
    // reports in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccountFilesTest, UnreadableStoresAreNeverOverwritten)
{
    std::filesystem::create_directories(accounts_dir_in(dir.path()));
    // The first account is complete and the text breaks off after it. Nothing of it may be taken
    // over: a half-read store would look valid and lose the rest when saved.
    const std::string broken = R"({"accounts":[{"id":"a","type_id":"email"},)";
    std::ofstream(file("accounts.json")) << broken;
    std::ofstream(file("sync-status.json")) << broken;

    auto store = AccountStore::load_in(dir.path());
    EXPECT_TRUE(store.accounts.empty());
    // An empty list alone would look like a first start; the load error is what tells the two
    // apart.
    ASSERT_TRUE(store.load_error());
    store.upsert(Account::new_account("x", "email"));
    // Adding an account does not clear the load error. If it did, this save would leave a file
    // holding only the new account.
    EXPECT_FALSE(store.save_in(dir.path()));
    EXPECT_EQ(vesk::read_file(file("accounts.json")).value(), broken);

    auto statuses = AccountSyncStatusStore::load_in(dir.path());
    EXPECT_FALSE(statuses.save_in(dir.path()));
    EXPECT_EQ(vesk::read_file(file("sync-status.json")).value(), broken);
}

TEST(AccountSyncStatusJson, ReadingAndWriting)
{
    auto s = sync_status_from_json(ordered_json::parse(R"({"health":"needs_authentication"})")).value();
    EXPECT_EQ(s.health, AccountSyncHealth::NeedsAuthentication);
    // Unset times and messages are written as null here, where an account leaves out a missing
    // owner.
    EXPECT_EQ(to_ordered_json(s).dump(),
              R"({"health":"needs_authentication","last_attempt_unix":null,"last_success_unix":null,"message":null})");
    // Health names are matched with their case. The large number is 2^63, one more than a signed
    // 64-bit integer holds, and a fraction is refused, not rounded.
    const char* refused[] = {
        R"({"health":"Healthy"})",
        R"({})",
        R"({"health":"healthy","last_attempt_unix":9223372036854775808})",
        R"({"health":"healthy","last_attempt_unix":1.5})",
        R"({"health":"healthy","message":3})",
    };
    for (const char* text : refused)
        EXPECT_FALSE(sync_status_from_json(ordered_json::parse(text))) << text;
    // This goes through the text parser because the JSON library on its own accepts repeated keys
    // and would hide the duplicate before the status is read.
    EXPECT_FALSE(parse_sync_status_store(R"({"statuses":{"a":{"health":"error","health":"error"}}})"));
}

TEST_F(AccountFilesTest, SyncStatusesRoundTripInIdOrder)
{
    AccountSyncStatusStore store;
    // Inserted as b, then a, so the order found in the file below cannot come from insertion.
    store.statuses["b"] = {AccountSyncHealth::Healthy, 10, 9, "ok"};
    store.statuses["a"] = {AccountSyncHealth::Offline, std::nullopt, std::nullopt, std::nullopt};
    ASSERT_TRUE(store.save_in(dir.path()));
    auto loaded = AccountSyncStatusStore::load_in(dir.path());
    EXPECT_EQ(loaded, store);
    EXPECT_LT(vesk::read_file(file("sync-status.json"))->find("\"a\""), vesk::read_file(file("sync-status.json"))->find("\"b\""));
    loaded.remove("a");
    EXPECT_EQ(loaded.get("a"), nullptr);
    EXPECT_EQ(loaded.get("b")->message, "ok");
}

} // namespace
