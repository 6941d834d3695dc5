// The account form's texts turned into a draft: refusals in their order,
// ids, mail presets, the configuration of each kind, and the credential.

#include <gtest/gtest.h>

#include "areas/external_accounts/account_draft.hpp"
#include "test_support.hpp"

namespace settings::areas::external_accounts {

namespace {

// Runs build_account_draft over a store and a vault that belong to the test. texts() packs the
// five form fields, and draft() passes them on with the account kind and the optional ids; what
// comes back is an account with its credential, or the refusal's sentence. The home is declared
// first, so it is set up before the store and before a vault is opened. A test about editing must
// put the account in the store and save its credential in the vault before it drafts.
struct DraftFixture : ::testing::Test {
    testing::IsolatedHome home;
    accounts::AccountStore store;

    accounts::SecretVault vault() const { return accounts::SecretVault::open(); }

    // With neither id given the form describes a new account. The edited id names a stored account
    // to change, and the earlier id is one that a previous draft of the same form received.
    vesk::Result<Draft> draft(AccountKind kind, FormTexts texts, std::optional<std::string> edited = std::nullopt,
                              std::optional<std::string> earlier = std::nullopt)
    {
        return build_account_draft(kind, edited, earlier, texts, store, vault());
    }
};

// For Mail the identity is the email address, and the username is a separate login that may stay
// blank. For WebDav and CalDav the identity is itself the username.
FormTexts texts(std::string name, std::string identity, std::string username, std::string server,
                std::string password)
{
    return FormTexts{std::move(name), std::move(identity), std::move(username), std::move(server),
                     vesk::SecretString(password)};
}

struct Refusal {
    AccountKind kind;
    FormTexts texts;
    std::string refusal;
};

// Some cases are wrong in several ways at once, and the sentence returned shows which check comes
// first. The first case has every field blank and is refused for its name; the WebDav case with
// neither username nor server is refused for the username.
TEST_F(DraftFixture, RefusalsComeInTheirOrder)
{
    // The long texts pass the bound of 256 as a whole: 300 letters and "@example.net" make 312
    // characters. The bytes e2 80 83 in one address are an em space, so blanks beyond ASCII are
    // refused inside an address too.
    const Refusal cases[] = {
        {AccountKind::Mail, texts("   ", "", "", "", ""), "enter a display name"},
        {AccountKind::Mail, texts(std::string(10'240, 'n'), "a@example.net", "", "", "pw"),
         "shorten the display name to at most 256 characters"},
        {AccountKind::Mail, texts("Work", std::string(300, 'a') + "@example.net", "", "", "pw"),
         "shorten the email address to at most 256 characters"},
        {AccountKind::Mail, texts("Work", " ", "", "", "pw"), "enter an email address"},
        {AccountKind::WebDav, texts("Files", "", "", "", "pw"), "enter a username"},
        {AccountKind::WebDav, texts("Files", "ada", "", "not a url", "pw"), "enter a valid server URL"},
        // The server address is a line of the row as well.
        {AccountKind::CalDav, texts("Cal", "ada", "", "https://dav.example.net/" + std::string(10'240, 'p'), "pw"),
         "shorten the server URL to at most 256 characters"},
        {AccountKind::Nextcloud, texts("Cloud", "ada", "", "https://" + std::string(300, 'c') + ".example.net", "pw"),
         "shorten the server URL to at most 256 characters"},
        // Plain HTTP is refused for every host, loopback included, and the
        // sentence says no more than that.
        {AccountKind::CalDav, texts("Cal", "ada", "", "http://localhost:8080/dav", "pw"), "use an HTTPS server URL"},
        {AccountKind::Nextcloud, texts("Cloud", "ada", "", "https://ada:pw@cloud.example.net", "pw"),
         "remove credentials from the server URL"},
        {AccountKind::Mail, texts("Work", "ada.example.net", "", "", "pw"), "enter a valid email address"},
        {AccountKind::Mail, texts("Work", "ada lovelace@example.net", "", "", "pw"), "enter a valid email address"},
        {AccountKind::Mail, texts("Work", "ada\xe2\x80\x83x@example.net", "", "", "pw"), "enter a valid email address"},
        {AccountKind::Mail, texts("Work", "ada@example.net", "", "", ""), "enter a password or app password"},
    };
    for (const auto& c : cases) {
        auto result = draft(c.kind, c.texts);
        // Stops here on an unexpected success, since the next line reads the error.
        ASSERT_FALSE(result) << c.refusal;
        EXPECT_EQ(result.error().text, c.refusal);
    }
    // An address with nothing after the @ is accepted.
    EXPECT_TRUE(draft(AccountKind::Mail, texts("A", "a@", "", "", "pw")));
    // The bound counts characters, not bytes.
    std::string accented;
    // Each é takes two bytes in UTF-8, so the name is 512 bytes long but exactly 256 characters,
    // the longest allowed.
    for (int i = 0; i < 256; ++i)
        accented += "\xC3\xA9";
    EXPECT_TRUE(draft(AccountKind::Mail, texts(accented, "b@", "", "", "pw")));
}

TEST_F(DraftFixture, ANewMailAccountGetsItsIdPresetsAndTheExactPassword)
{
    auto result = draft(AccountKind::Mail, texts(" Work ", "Ada@Example.NET ", "", "", " pass word "));
    ASSERT_TRUE(result) << result.error().text;
    // The id is the address trimmed and in lower case, while the configuration keeps the letters
    // as typed.
    EXPECT_EQ(result->account.id, "ada@example.net");
    EXPECT_EQ(result->account.type_id, "email");
    EXPECT_EQ(result->account.display_name, "Work");
    const auto& config = result->account.config;
    EXPECT_EQ(config["email"], "Ada@Example.NET");
    // For a domain without a preset the hosts are "imap." and "smtp." before the domain, again as
    // typed.
    EXPECT_EQ(config["imap_host"], "imap.Example.NET");
    EXPECT_EQ(config["smtp_host"], "smtp.Example.NET");
    EXPECT_EQ(config["imap_port"], 993);
    EXPECT_EQ(config["smtp_port"], 465);
    EXPECT_EQ(config["username"], "Ada@Example.NET");
    // Blanks around a password are part of it.
    EXPECT_EQ(result->credential.secret.expose(), " pass word ");

    // A known domain is recognised whatever its case and brings its own host name. Built from the
    // typed domain, the host would have read imap.GMAIL.com.
    auto known = draft(AccountKind::Mail, texts("Me", "me@GMAIL.com", "", "", "pw"));
    ASSERT_TRUE(known);
    EXPECT_EQ(known->account.config["imap_host"], "imap.gmail.com");
}

TEST_F(DraftFixture, DavKindsKeepOneIdAcrossTheCheckAndTrimTheirUrl)
{
    auto first = draft(AccountKind::WebDav, texts("Files", "ada", "", " https://files.example.net/dav/// ", "pw"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->account.id.starts_with("webdav-"));
    EXPECT_EQ(first->account.id.size(), std::string("webdav-").size() + 36);
    EXPECT_EQ(first->account.config["base_url"], "https://files.example.net/dav");
    EXPECT_EQ(first->account.config["id"], first->account.id);
    // The first draft's id goes in as the earlier one, with no edited account, and comes back
    // unchanged. The URL is given without its blanks and slashes this time, which makes no
    // difference to the id.
    auto again = draft(AccountKind::WebDav, texts("Files", "ada", "", "https://files.example.net/dav", "pw"),
                       std::nullopt, first->account.id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->account.id, first->account.id);

    auto cal = draft(AccountKind::CalDav, texts("Cal", "ada", "", "https://cal.example.net/dav", "pw"));
    ASSERT_TRUE(cal);
    // The whole object is compared, so an extra key fails the test, and so does another order,
    // because ordered_json compares its keys in sequence. Unlike WebDav, the address is under
    // server_url and there is no id among the keys.
    EXPECT_EQ(cal->account.config, (nlohmann::ordered_json{{"display_name", "Cal"},
                                                           {"server_url", "https://cal.example.net/dav"},
                                                           {"username", "ada"}}));
}

TEST_F(DraftFixture, EditingKeepsTheSavedPasswordAndTheHosts)
{
    auto added = draft(AccountKind::Mail, texts("Work", "ada@example.net", "login", "", "secret"));
    ASSERT_TRUE(added);
    store.upsert(added->account);
    auto v = vault();
    v.put(added->account.id, added->credential);
    // draft() opens the vault anew, so the credential has to be saved before an edit can find it.
    ASSERT_TRUE(v.try_save());
    ASSERT_EQ(draft(AccountKind::Mail, texts("Work", "ada@example.net", "", "", "x")).error().text,
              "this account is already configured");
    // In lower case this address gives the id already stored, so it counts as the same account.
    ASSERT_EQ(draft(AccountKind::Mail, texts("Work", "ADA@example.net", "", "", "x")).error().text,
              "this account is already configured");

    // Passing the stored id makes this an edit: the account's own address is no longer a
    // duplicate, and the blank password is filled from the vault.
    auto edited = draft(AccountKind::Mail, texts("Renamed", "ada@example.net", "", "", ""), added->account.id);
    ASSERT_TRUE(edited) << edited.error().text;
    EXPECT_EQ(edited->account.display_name, "Renamed");
    // A blank username falls back to the address; the "login" saved earlier is not kept.
    EXPECT_EQ(edited->account.config["username"], "ada@example.net");
    EXPECT_EQ(edited->account.config["imap_host"], "imap.example.net");
    EXPECT_EQ(edited->credential.secret.expose(), "secret");

    // The stored account is of type email, so a WebDav form cannot edit it.
    EXPECT_EQ(draft(AccountKind::WebDav, texts("X", "ada", "", "https://x.example.net", ""), added->account.id)
                  .error()
                  .text,
              "account type changed; refresh Settings and try again");
    EXPECT_EQ(draft(AccountKind::Mail, texts("X", "a@b", "", "", ""), std::string("gone")).error().text,
              "account no longer exists");
    // This account is in the store but has nothing in the vault, so a blank password cannot be
    // filled in. The sentence differs from the one a new account gets for a blank password.
    auto bare = accounts::Account::new_account("nokey@example.net", "email");
    store.upsert(bare);
    EXPECT_EQ(draft(AccountKind::Mail, texts("X", "nokey@example.net", "", "", ""), bare.id).error().text,
              "this account has no saved credential; enter one");
}

} // namespace
} // namespace settings::areas::external_accounts
