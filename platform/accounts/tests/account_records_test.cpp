/*
 * Checks how account records are read from JSON, how records of the older per-service stores turn
 * into general accounts, and how a mixed store is sorted into a typed listing. Parsing is strict
 * about required members, number ranges and repeated keys but fills in defaults for later
 * additions. The listing is more lenient for some kinds than for others, and takes identity and
 * label from the account, not from its config.
 */
#include "accounts/account_records.hpp"

#include <gtest/gtest.h>

namespace accounts {
namespace {

using nlohmann::ordered_json;

const AccountConfig work{"Work", "ann@example.org", "imap.example.org", 993, true, "smtp.example.org", 465, true, "ann"};

// The config goes in unchecked, which lets the listing test store broken ones.
Account with_config(std::string id, std::string type, ordered_json config, std::string name = "")
{
    auto a = Account::new_account(std::move(id), std::move(type));
    a.config = std::move(config);
    a.display_name = std::move(name);
    return a;
}

TEST(AccountRecords, MailConfigNeedsEveryMember)
{
    auto json = to_ordered_json(work);
    // An ordered_json keeps members in the order they were inserted, so the whole text can be
    // compared.
    EXPECT_EQ(json.dump(), R"({"display_name":"Work","email":"ann@example.org","imap_host":"imap.example.org",)"
                           R"("imap_port":993,"imap_tls":true,"smtp_host":"smtp.example.org","smtp_port":465,)"
                           R"("smtp_tls":true,"username":"ann"})");
    EXPECT_EQ(account_config_from_json(json).value(), work);
    auto missing = json;
    missing.erase("username");
    EXPECT_EQ(account_config_from_json(missing).error().text, "missing field `username`");
    auto wide = json;
    // One more than 65535, the largest port number; it must be refused and not wrap to 0.
    wide["imap_port"] = 65536;
    EXPECT_FALSE(account_config_from_json(wide));
}

TEST(AccountRecords, OlderDocumentsReadWithTheirDefaults)
{
    // The record has an unknown member, which is passed over, and lacks the version and the last
    // two members, which become 1, true and 0.
    auto dav = parse_dav_store(R"({"accounts":[{"id":"d","label":"L","base_url":"u","username":"n","x":1}]})").value();
    EXPECT_EQ(dav.version, 1u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(dav.accounts, (std::vector<DavAccount>{{"d", "L", "u", "n", true, 0}}));
    const char* refused[] = {
        R"({"version":2})",                                                             // no accounts
        R"({"accounts":[{"id":"d","label":"L","base_url":"u"}]})",                      // no username
        R"({"accounts":[{"id":"d","label":"L","base_url":"u","username":"n","tint":300}]})",
        R"({"version":-1,"accounts":[]})",
        R"({"accounts":[],"accounts":[]})",
        R"([])",
    };
    for (const char* text : refused)
        EXPECT_FALSE(parse_dav_store(text)) << text;
    // A version in the document is kept as read. One switch is given as false and the other left
    // out, so a given value and a default of true are told apart.
    auto cloud = parse_nextcloud_store(
                     R"({"version":7,"accounts":[{"id":"n","label":"C","server_url":"s","username":"u","use_mail":false}]})")
                     .value();
    EXPECT_EQ(cloud.version, 7u);
    EXPECT_FALSE(cloud.accounts.at(0).use_mail);
    EXPECT_TRUE(cloud.accounts.at(0).use_files);
    EXPECT_FALSE(parse_nextcloud_store(R"({"accounts":[{"id":"n","label":"C","server_url":"s"}]})"));
}

TEST(AccountRecords, LegacyRecordsBecomeAccountsWithTheWholeRecordAsConfig)
{
    // The flags alternate, so a flag lost on the way and replaced by a default would break the
    // round trip below.
    NextcloudAccount record{"n1", "Cloud", "https://c.example", "ann", true, false, true, false, 9};
    auto account = account_from_legacy(record);
    EXPECT_EQ(account.type_id, "nextcloud");
    EXPECT_EQ(account.display_name, "Cloud");
    EXPECT_FALSE(account.enabled);
    EXPECT_EQ(account.tint, 9);
    EXPECT_EQ(account.owner, std::nullopt);
    // Nine members is the whole record, id and label included, though both also live on the
    // account itself; the DAV record below keeps all six in the same way.
    EXPECT_EQ(account.config.size(), 9u);
    EXPECT_EQ(nextcloud_account_from_json(account.config).value(), record);
    EXPECT_EQ(account_from_legacy(DavAccount{"d1", "F", "u", "n", true, 0}).config.size(), 6u);
}

TEST(AccountListing, TypedViewOfTheStore)
{
    AccountStore store;
    store.upsert(with_config("m0", "email", to_ordered_json(work)));
    auto no_user = to_ordered_json(work);
    no_user.erase("username");
    store.upsert(with_config("m-bad", "email", no_user)); // not listed
    store.upsert(with_config("c1", "caldav", nullptr, "Calendar"));
    // A username of the wrong type reads as empty and the CalDAV account stays listed, as does the
    // one above with no config at all.
    store.upsert(with_config("c2", "caldav", ordered_json{{"server_url", "https://cal"}, {"username", 4}}));
    // The config carries a different id and label on purpose: the listing must show the account's
    // own.
    store.upsert(with_config("d1", "webdav", to_ordered_json(DavAccount{"other-id", "other label", "u", "n", true, 0}),
                             "Own name"));
    // Unlike CalDAV, a WebDAV account whose config lacks a member is left out of the listing.
    store.upsert(with_config("d-bad", "webdav", ordered_json{{"base_url", "u"}}));
    store.upsert(with_config("n1", "nextcloud", to_ordered_json(NextcloudAccount{"x", "y", "s", "u"}), "Cloud"));
    store.upsert(with_config("m1", "email", to_ordered_json(work)));
    store.upsert(with_config("m2", "email", to_ordered_json(work)));
    store.upsert(with_config("o1", "matrix", nullptr));
    store.active["email"] = "m2";

    auto listing = AccountListing::from_store(store);
    ASSERT_EQ(listing.mail.size(), 3u);
    EXPECT_EQ(listing.mail[2].id, "m2");
    // The index counts listed mail accounts, not store entries: m-bad is skipped, so the list is
    // m0, m1, m2 and m2 sits at 2.
    EXPECT_EQ(listing.active_mail, 2u);
    ASSERT_EQ(listing.caldav.accounts.size(), 2u);
    EXPECT_EQ(listing.caldav.accounts[0], (DavAccount{"c1", "Calendar", "", "", true, 0}));
    EXPECT_EQ(listing.caldav.accounts[1].base_url, "https://cal");
    EXPECT_EQ(listing.caldav.accounts[1].username, "");
    ASSERT_EQ(listing.webdav.accounts.size(), 1u);
    EXPECT_EQ(listing.webdav.accounts[0].id, "d1");
    EXPECT_EQ(listing.webdav.accounts[0].label, "Own name");
    EXPECT_EQ(listing.nextcloud.accounts.at(0).label, "Cloud");
    EXPECT_EQ(listing.rows_of_kind(AccountKind::Mail).size(), 3u);
    EXPECT_TRUE(std::holds_alternative<DavAccount>(listing.rows_of_kind(AccountKind::WebDav).at(0)));
    EXPECT_FALSE(listing.is_empty());

    // An active id that the listing left out falls back to index 0, so the active account is then
    // the first listed one.
    store.active["email"] = "m-bad"; // named but not listed
    EXPECT_EQ(AccountListing::from_store(store).active_mail, 0u);
    EXPECT_TRUE(AccountListing::from_store(AccountStore{}).is_empty());
}

TEST(AccountKinds, TypeIdsBothWays)
{
    // Going to the id and back must give the same kind, which also means that no two of these
    // kinds share an id.
    for (auto kind : {AccountKind::Mail, AccountKind::CalDav, AccountKind::WebDav, AccountKind::Nextcloud})
        EXPECT_EQ(kind_of_type_id(type_id_of(kind)), kind);
    EXPECT_EQ(type_id_of(AccountKind::Mail), "email");
    // The enumerator's name is not an alias: only the exact stored id is recognised.
    EXPECT_EQ(kind_of_type_id("mail"), std::nullopt);
}

} // namespace
} // namespace accounts
