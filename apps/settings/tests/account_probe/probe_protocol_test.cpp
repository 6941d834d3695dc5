// The IMAP pieces of the probe that do not need a server: quoting the
// LOGIN arguments and reading greetings and tagged answers.

#include <gtest/gtest.h>

#include "account_probe/account_probe.hpp"
#include "accounts/account_store.hpp"

namespace settings::account_probe {
namespace {

// The result is the escaped content without surrounding quotes: `pa"ss\word` gains one backslash
// before the quote and one before the backslash. Blanks at either end survive, since they may
// belong to a password. The last refused input is U+0085, a control character that takes two bytes
// in UTF-8.
TEST(ImapQuoting, EscapesQuotesAndBackslashesAndRefusesControls)
{
    EXPECT_EQ(quote_imap_string(R"(pa"ss\word)"), vesk::Result<std::string>(R"(pa\"ss\\word)"));
    EXPECT_EQ(quote_imap_string(" spaced "), vesk::Result<std::string>(" spaced "));
    for (std::string_view bad : {std::string_view("tab\there"), std::string_view("nl\nx"), std::string_view("del\x7f"),
                                 std::string_view("c1\xc2\x85")})
        EXPECT_EQ(quote_imap_string(bad).error().text, "login contains unsupported control characters") << bad;
    // Letters beyond ASCII are not controls.
    EXPECT_TRUE(quote_imap_string("p\xc3\xa4ss"));
}

// What one response should give: whether it is complete when no tag is awaited, whether it is
// complete when `vesk1` is, and whether `vesk1` was answered with OK.
struct ResponseCase {
    std::string_view response;
    bool complete_untagged;
    bool complete_tagged;
    bool ok;
};

// A response without its line end is incomplete in both senses. `vesk10` must not pass for
// `vesk1`, so comparing prefixes is not enough. The last row reads as OK though it is incomplete,
// so a caller has to test completeness separately. NO and BAD complete the exchange without being
// a success.
constexpr ResponseCase responses[] = {
    {"* OK ready\r\n", true, false, false},
    {"* OK [CAPABILITY IMAP4rev1]", false, false, false},
    {"* CAPABILITY x\r\nvesk1 OK Logged in\r\n", true, true, true},
    {"vesk1 ok done\r\n", true, true, true},
    {"vesk1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n", true, true, false},
    {"* OK fine\r\nvesk1 BAD nope\r\n", true, true, false},
    {"vesk10 OK other tag\r\n", true, false, false},
    {"vesk1 OK no line end", false, false, true},
};

TEST(ImapResponses, CompletenessAndTheTaggedAnswer)
{
    for (const auto& c : responses) {
        EXPECT_EQ(imap_response_complete(c.response, std::nullopt), c.complete_untagged) << c.response;
        EXPECT_EQ(imap_response_complete(c.response, std::string_view("vesk1")), c.complete_tagged) << c.response;
        EXPECT_EQ(imap_tagged_ok(c.response, "vesk1"), c.ok) << c.response;
    }
}

// The keyword's case does not matter. PREAUTH means the connection is already signed in, where
// IMAP allows no LOGIN, so it is not accepted as a greeting.
TEST(ImapResponses, GreetingMustBeginWithOk)
{
    EXPECT_TRUE(imap_greeting_ok("* OK Dovecot ready.\r\n"));
    EXPECT_TRUE(imap_greeting_ok("* ok hello\r\n"));
    EXPECT_FALSE(imap_greeting_ok("* BYE busy\r\n"));
    EXPECT_FALSE(imap_greeting_ok("* PREAUTH x\r\n"));
}

// Replaces the whole config, so an account holds just the keys its table row names.
accounts::Account account(std::string type, nlohmann::ordered_json config)
{
    auto a = accounts::Account::new_account("a", std::move(type));
    a.config = std::move(config);
    return a;
}

// `config` is JSON text, parsed for each row, and `refusal` is the complete error text, not a part
// of it.
struct RefusalCase {
    const char* type;
    const char* config;
    const char* secret;
    const char* refusal;
};

// Each is refused before any connection is made.
constexpr RefusalCase refusals[] = {
    {"exchange", "{}", "x", "unsupported account type"},
    {"email", R"({"imap_host":"  "})", "x", "account has no IMAP server"},
    {"email", R"({"imap_host":"mail.example"})", "x", "account has no IMAP login name"},
    {"email", R"({"imap_host":"mail.example","email":"a@example"})", "", "account has no saved password"},
    {"email", R"({"imap_host":"bad host!","email":"a@example"})", "x", "invalid IMAP server name"},
    {"webdav", R"({"username":"u"})", "x", "account has no server URL"},
    {"webdav", R"({"base_url":"not a url","username":"u"})", "x", "account has an invalid server URL"},
    {"webdav", R"({"base_url":"http://127.0.0.1:1/dav/","username":"u"})", "x",
     "refusing to send a credential without HTTPS"},
    {"caldav", R"({"server_url":"https://u:p@localhost/dav/","username":"u"})", "x",
     "server URL must not contain credentials"},
    {"nextcloud", R"({"server_url":"https://localhost/"})", "x", "account has no username"},
};

// Rows for one account type fill in one more field at a time, so each gets past the earlier
// refusals. A host of two blanks counts as missing, and an `email` without a `username` is enough
// for a login name: that row fails on its empty password instead.
TEST(ProbeInputs, AreRefusedBeforeAnyConnection)
{
    for (const auto& c : refusals) {
        auto result = check_account(account(c.type, nlohmann::ordered_json::parse(c.config)),
                                    vesk::SecretString(c.secret));
        // Stops the test here, because the next line reads an error that a successful result does
        // not hold.
        ASSERT_FALSE(result) << c.config;
        EXPECT_EQ(result.error().text, c.refusal) << c.config;
    }
}

} // namespace
} // namespace settings::account_probe
