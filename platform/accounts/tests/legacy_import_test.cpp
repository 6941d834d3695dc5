#include "account_fixture.hpp"

#include "accounts/legacy_import.hpp"

namespace accounts::testing {
namespace {

class LegacyImport : public AccountRoot {
protected:
    fs::path marker() const { return accounts_dir_in(root()) / "legacy-settings-import-v1"; }
    void write_older(const char* folder, std::string_view text)
    {
        fs::create_directories(root() / folder);
        std::ofstream(root() / folder / "accounts.json") << text;
    }
    bool logged(std::string_view text) const { return log.str().find(text) != std::string::npos; }
};

constexpr std::string_view dav_doc = R"({"version":1,"accounts":[
  {"id":"f1","label":"Files","base_url":"https://dav.example","username":"ann"},
  {"id":"f1","label":"Second","base_url":"https://other.example","username":"bob"},
  {"id":"both","label":"Twice","base_url":"https://t.example","username":"t"}]})";
constexpr std::string_view cloud_doc = R"({"accounts":[
  {"id":"c1","label":"Cloud","server_url":"https://cloud.example","username":"ann","use_mail":false,"tint":4},
  {"id":"both","label":"Twice","server_url":"https://t.example","username":"t"}]})";

TEST_F(LegacyImport, FirstLoadImportsOnceAndMarksItDone)
{
    write_older("files", dav_doc);
    write_older("nextcloud", cloud_doc);
    auto listing = load_store_with_legacy_import_in(root());
    ASSERT_EQ(listing.webdav.accounts.size(), 2u);
    EXPECT_EQ(listing.webdav.accounts[0].label, "Files"); // the first of a repeated id
    EXPECT_EQ(listing.webdav.accounts[1].id, "both");     // in both documents: WebDAV
    ASSERT_EQ(listing.nextcloud.accounts.size(), 1u);
    EXPECT_FALSE(listing.nextcloud.accounts[0].use_mail);
    EXPECT_EQ(listing.nextcloud.accounts[0].tint, 4);
    EXPECT_EQ(AccountListing::from_store(AccountStore::load_in(root())), listing);
    EXPECT_EQ(bytes_of(marker()), "imported\n");
    EXPECT_EQ(mode_of(accounts_dir_in(root())), 0700u);
    EXPECT_TRUE(logged("older account records were not imported")) << log.str();

    // Done: the older documents are not read again, even when they changed.
    write_older("files", R"({"accounts":[{"id":"f2","label":"New","base_url":"u","username":"n"}]})");
    EXPECT_EQ(load_store_with_legacy_import_in(root()), listing);
}

TEST_F(LegacyImport, NothingToImportStillMarksItDone)
{
    seed();
    const auto before = snapshot();
    auto listing = load_store_with_legacy_import_in(root());
    EXPECT_EQ(listing.mail.size(), 1u);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(bytes_of(marker()), "imported\n");
}

TEST_F(LegacyImport, AnAccountAlreadyInTheStoreIsNeverOverwritten)
{
    seed();
    const auto before = snapshot();
    write_older("files", R"({"accounts":[{"id":"d1","label":"Older label","base_url":"https://old","username":"x"}]})");
    auto listing = load_store_with_legacy_import_in(root());
    EXPECT_EQ(listing.webdav.accounts.at(0).label, "Files");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(logged("skipped ids: d1")) << log.str();
}

// A malformed older document adds nothing, says so, and leaves the store.
TEST_F(LegacyImport, AMalformedOlderDocumentIsReportedAndLeavesTheStore)
{
    seed();
    const auto before = snapshot();
    const char* malformed[] = {
        R"({"accounts":[{"id":"f1","label":"Files","base_url":"u"}]})", // no username
        R"({"accounts":[)",
        R"({"version":1})", // no accounts
    };
    for (const char* text : malformed) {
        fs::remove(marker());
        log.str("");
        write_older("files", text);
        auto listing = load_store_with_legacy_import_in(root());
        EXPECT_EQ(listing.webdav.accounts.size(), 1u) << text;
        EXPECT_EQ(snapshot(), before) << text;
        EXPECT_TRUE(logged("older account file is unreadable; its accounts were not imported")) << text;
        EXPECT_TRUE(logged("files/accounts.json")) << log.str();
        // Not marked done: the listing says which document did not read.
        EXPECT_FALSE(fs::exists(marker())) << text;
        ASSERT_TRUE(listing.older_unread.has_value()) << text;
        EXPECT_NE(listing.older_unread->find("files/accounts.json"), std::string::npos) << *listing.older_unread;
    }
}

// An older document cut short keeps the import waiting, also while the
// other one is brought in; once it is mended its accounts come at the next
// load, and only then is the import marked done.
TEST_F(LegacyImport, AnOlderDocumentCutShortIsImportedOnceMended)
{
    write_older("nextcloud", cloud_doc);
    write_older("files", dav_doc.substr(0, dav_doc.size() / 2));
    auto listing = load_store_with_legacy_import_in(root());
    EXPECT_TRUE(listing.webdav.accounts.empty());
    EXPECT_EQ(listing.nextcloud.accounts.size(), 2u);
    ASSERT_TRUE(listing.older_unread.has_value());
    EXPECT_NE(listing.older_unread->find("files/accounts.json"), std::string::npos);
    EXPECT_EQ(listing.older_unread->find("nextcloud"), std::string::npos);
    EXPECT_FALSE(fs::exists(marker()));

    // Loads meanwhile neither mark it done nor bring in anything twice.
    listing = load_store_with_legacy_import_in(root());
    EXPECT_EQ(listing.nextcloud.accounts.size(), 2u);
    EXPECT_FALSE(fs::exists(marker()));

    write_older("files", dav_doc);
    listing = load_store_with_legacy_import_in(root());
    EXPECT_FALSE(listing.older_unread.has_value());
    // "both" came in with the Nextcloud accounts, and stays one of them.
    ASSERT_EQ(listing.webdav.accounts.size(), 1u);
    EXPECT_EQ(listing.webdav.accounts[0].label, "Files");
    EXPECT_EQ(listing.nextcloud.accounts.size(), 2u);
    EXPECT_EQ(bytes_of(marker()), "imported\n");
}

// When the merged store cannot be saved, the import stays pending and the
// accounts that were not saved are not listed (they could not be edited or
// removed: they are not in the store).
TEST_F(LegacyImport, AStoreThatCannotBeWrittenKeepsTheImportPending)
{
    seed();
    write_older("nextcloud", cloud_doc);
    const auto before = snapshot();
    AccountListing listing;
    {
        FileSizeLimit no_writes;
        listing = load_store_with_legacy_import_in(root());
    }
    EXPECT_EQ(listing, AccountListing::from_store(AccountStore::load_in(root())));
    EXPECT_TRUE(listing.nextcloud.accounts.empty());
    EXPECT_TRUE(logged("could not persist imported legacy accounts")) << log.str();
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(snapshot(), before);

    listing = load_store_with_legacy_import_in(root());
    EXPECT_EQ(listing.nextcloud.accounts.size(), 2u);
    EXPECT_EQ(listing.webdav.accounts.size(), 1u);
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(LegacyImport, AnInterruptedChangeIsRolledBackFirst)
{
    seed();
    const auto before = snapshot();
    ASSERT_TRUE(begin_transaction_in(root(), AccountStore::load_in(root()), AccountSyncStatusStore::load_in(root())));
    ASSERT_TRUE(AccountStore{}.save_in(root()));
    auto listing = load_store_with_legacy_import_in(root());
    EXPECT_EQ(listing.mail.size(), 1u);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(journal()));
}

TEST_F(LegacyImport, AFailedRecoveryIsLoggedAndTheLoadGoesOn)
{
    seed();
    fs::create_directories(journal().parent_path());
    std::ofstream(journal()) << "not json";
    auto listing = load_store_with_legacy_import_in(root());
    EXPECT_EQ(listing.mail.size(), 1u);
    EXPECT_TRUE(logged("could not recover interrupted account mutation")) << log.str();
    EXPECT_TRUE(fs::exists(journal()));
}

// A change that cannot be rolled back yet (its vault cannot be written) keeps
// the import waiting: accounts merged now would be dropped by the roll-back
// that follows, after the marker had said the import was done.
TEST_F(LegacyImport, AVaultThatCannotBeRestoredKeepsTheImportWaiting)
{
    seed();
    write_older("nextcloud", cloud_doc);
    ASSERT_TRUE(begin_transaction_in(root(), AccountStore::load_in(root()), AccountSyncStatusStore::load_in(root())));
    const auto before = snapshot();
    block(vault_file());
    auto listing = load_store_with_legacy_import_in(root());
    EXPECT_TRUE(logged("could not recover interrupted account mutation")) << log.str();
    EXPECT_TRUE(logged("could not recover credential vault")) << log.str();
    EXPECT_TRUE(listing.nextcloud.accounts.empty());
    EXPECT_EQ(listing.mail.size(), 1u);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(fs::exists(journal()));
    EXPECT_EQ(bytes_of(store_file()), before.store);

    unblock(vault_file());
    listing = load_store_with_legacy_import_in(root());
    EXPECT_EQ(listing.nextcloud.accounts.size(), 2u);
    EXPECT_EQ(snapshot().vault, before.vault);
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_TRUE(fs::exists(marker()));
}

} // namespace
} // namespace accounts::testing
