// The External Accounts pane inside the real application, against real
// servers: Dovecot (IMAP over TLS) and nginx (WebDAV over HTTPS) started for
// this run with a CA made for it, which the application trusts through
// SSL_CERT_FILE as OpenSSL does. Accounts are added through the pane's
// controls and through the action host; each is checked with its server
// before the journal stores it, with its password only in the vault.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "account_probe/account_probe.hpp"
#include "accounts/account_journal.hpp"
#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "accounts/secret_vault.hpp"
#include "accounts/sync_status.hpp"
#include "actions/operation_kind.hpp"
#include "actions/account_operations.hpp"
#include "actions/operation_encoding.hpp"
#include "panes/external_accounts/accounts_pane.hpp"
#include "peers/account_peers.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings {
namespace {

using peers::AccountPeers;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;
using namespace std::chrono_literals;

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AccountsApp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        servers = new AccountPeers();
        ::setenv("SSL_CERT_FILE", servers->ca_file().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        ::unsetenv("SSL_CERT_FILE");
        delete servers;
        servers = nullptr;
    }

    AccountsApp()
        : harness(
              settings::testing::application_over(machine, std::nullopt, &app),
              testing::AppHarness::default_options())
    {
        harness.run_until_settled(20);
        app->select_pane(sections::external_accounts);
        harness.run_until_settled(20);
        // The page draws once its worker has read the account files.
        EXPECT_TRUE(harness.run_until([&] { return pane() && pane()->model().has_reading(); }));
        harness.run_until_settled(20);
    }

    const panes::AccountsPane* pane()
    {
        auto found = harness.find_by_type("AccountsPane");
        return found.empty() ? nullptr : dynamic_cast<const panes::AccountsPane*>(found.front());
    }
    bool shows(std::string_view text)
    {
        for (auto* widget : harness.find_by_type("Text"))
            if (dynamic_cast<vesk_ui::Text*>(widget)->text.find(text) != std::string::npos)
                return true;
        return false;
    }
    void click(const std::string& id)
    {
        ASSERT_TRUE(settings::testing::click_in_view(harness, id)) << id;
        harness.run_until_settled(20);
    }
    void type_into(const std::string& id, std::string_view text)
    {
        ASSERT_TRUE(settings::testing::click_in_view(harness, id)) << id;
        harness.type_text(text);
        harness.run_until_settled(20);
    }
    // Frames until the pane's check has its outcome; the pane keeps asking
    // for them while it waits. Answers how many frames were drawn meanwhile.
    int frames_until_checked()
    {
        int frames = 0;
        const auto end = std::chrono::steady_clock::now() + account_probe::check_budget + 5s;
        while (pane()->model().account_check_pending() && std::chrono::steady_clock::now() < end) {
            harness.advance(16ms);
            harness.frame();
            ++frames;
            std::this_thread::yield();
        }
        // A check passed is saved on the page's worker: until its answer.
        EXPECT_TRUE(harness.run_until([&] { return !pane()->model().change_on_its_way(); }));
        harness.run_until_settled(20);
        return frames;
    }
    // A request through the host, polled to its outcome: the sentence it
    // completed with, else why it did not.
    std::string start(std::uint8_t kind, const actions::AccountOperation& operation)
    {
        auto started = harness.start_operation(kind, actions::account_operation_id, actions::operation_payload(operation));
        std::string said = "not started";
        if (std::holds_alternative<StartOutcome::Started>(started.outcome.value)) {
            const auto polled = harness.poll_until_done(started.handle);
            if (const auto* done = std::get_if<PollOutcome::Completed>(&polled.value))
                said = done->message;
            else if (const auto* failed = std::get_if<PollOutcome::Failed>(&polled.value))
                said = "failed: " + failed->message;
        }
        harness.run_until_settled(20);
        return said;
    }
    // A test started through the host, polled to its outcome.
    PollOutcome test_account(const std::string& id)
    {
        auto started = harness.start_operation(actions::operation_kind::effect, actions::account_operation_id,
                                               actions::operation_payload(actions::AccountOperation{actions::AccountOperation::Test{id}}));
        if (!std::holds_alternative<StartOutcome::Started>(started.outcome.value))
            return PollOutcome::none();
        const auto end = std::chrono::steady_clock::now() + account_probe::check_budget + 5s;
        while (std::chrono::steady_clock::now() < end) {
            auto outcome = harness.poll(started.handle);
            if (!outcome.is_none())
                return outcome;
            std::this_thread::yield();
        }
        return PollOutcome::none();
    }
    void fill_webdav(std::string_view password, std::uint16_t port)
    {
        type_into("accounts.form.name", "Team files");
        type_into("accounts.form.identity", AccountPeers::user);
        type_into("accounts.form.server", fmt::format("https://localhost:{}/dav/", port));
        type_into("accounts.form.password", password);
    }
    std::filesystem::path root() const { return *accounts::config_root(); }

    testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
    static inline AccountPeers* servers = nullptr;
};

TEST_F(AccountsApp, AnAccountAddedWithTheControlsIsCheckedThenStored)
{
    ASSERT_NE(pane(), nullptr);
    EXPECT_TRUE(shows("You have no accounts yet."));
    click("settings.accounts.add.webdav");
    ASSERT_EQ(pane()->model().form_kind(), accounts::AccountKind::WebDav);
    fill_webdav(AccountPeers::password, servers->dav_port());
    click("settings.accounts.form.save");
    frames_until_checked();

    EXPECT_FALSE(pane()->model().form_kind());
    const auto store = accounts::AccountStore::load();
    ASSERT_EQ(store.accounts.size(), 1u);
    const auto& account = store.accounts.front();
    EXPECT_EQ(account.type_id, "webdav");
    EXPECT_EQ(account.config["base_url"], fmt::format("https://localhost:{}/dav", servers->dav_port()));
    auto entry = accounts::SecretVault::open().get(account.id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->secret.expose(), AccountPeers::password);
    // The journal finished, and the password is nowhere but in the vault.
    EXPECT_FALSE(std::filesystem::exists(accounts::journal_path_in(root())));
    for (const auto& file : std::filesystem::recursive_directory_iterator(root())) {
        if (file.is_regular_file()) {
            EXPECT_EQ(read_all(file.path()).find("secret 123"), std::string::npos) << file.path();
        }
    }
    EXPECT_TRUE(shows("Team files"));
    EXPECT_TRUE(shows(fmt::format("WebDAV \u00b7 localhost:{}/dav", servers->dav_port())));
    // The application's own account list follows, and the host's test of
    // the stored account asks the server again.
    EXPECT_TRUE(harness.run_until([&] { return app->account_summaries().size() == 1u; }));
    auto tested = test_account(account.id);
    ASSERT_TRUE(std::holds_alternative<PollOutcome::Completed>(tested.value));
    EXPECT_EQ(std::get<PollOutcome::Completed>(tested.value).message, account_probe::dav_success);
}

// The form opens in its kind's card, under the button that opened it:
// nothing above it moves, and the other forms' buttons wait meanwhile.
TEST_F(AccountsApp, TheFormOpensUnderItsButtonAndMovesNothingAboveIt)
{
    auto rect_of = [&](const std::string& id) {
        auto* widget = harness.find_by_id(id);
        return widget != nullptr ? std::optional(widget->get_rect()) : std::nullopt;
    };
    const auto mail = rect_of("settings.accounts.add.mail");
    const auto webdav = rect_of("settings.accounts.add.webdav");
    ASSERT_TRUE(mail && webdav);
    click("settings.accounts.add.webdav");
    ASSERT_EQ(pane()->model().form_kind(), accounts::AccountKind::WebDav);
    EXPECT_EQ(rect_of("settings.accounts.add.mail"), mail);
    EXPECT_EQ(rect_of("settings.accounts.add.webdav"), webdav);
    const auto field = rect_of("accounts.form.name");
    ASSERT_TRUE(field);
    EXPECT_GE(field->top, webdav->bottom);
    EXPECT_LT(field->top, rect_of("settings.accounts.add.nextcloud")->top);
    for (const char* waiting : {"settings.accounts.add.mail", "settings.accounts.add.nextcloud"}) {
        auto* button = dynamic_cast<vesk_ui::Button*>(harness.find_by_id(waiting));
        ASSERT_NE(button, nullptr) << waiting;
        EXPECT_FALSE(button->is_enabled()) << waiting;
    }
    click("settings.accounts.form.cancel");
    EXPECT_FALSE(pane()->model().form_kind());
    auto* again = dynamic_cast<vesk_ui::Button*>(harness.find_by_id("settings.accounts.add.mail"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->is_enabled());
}

TEST_F(AccountsApp, EnterInAFieldOfTheFormSavesTheAccountOnce)
{
    click("settings.accounts.add.webdav");
    fill_webdav(AccountPeers::password, servers->dav_port());
    ASSERT_TRUE(harness.click_id("accounts.form.server"));
    harness.press_key(vesk_ui::Key::Enter);
    ASSERT_TRUE(pane()->model().account_check_pending());
    frames_until_checked();

    EXPECT_FALSE(pane()->model().form_kind());
    EXPECT_EQ(accounts::AccountStore::load().accounts.size(), 1u);
    EXPECT_TRUE(harness.run_until([&] { return app->account_summaries().size() == 1u; }));
}

TEST_F(AccountsApp, TheActionHostOpensTheFormSubmitsItAndTestsTheAccount)
{
    EXPECT_EQ(start(actions::operation_kind::interface, actions::AccountOperation::Add{"webdav"}),
              "Asked External Accounts to open Add Files (WebDAV) account; an account form already open there stays "
              "as it is.");
    ASSERT_EQ(pane()->model().form_kind(), accounts::AccountKind::WebDav);
    EXPECT_TRUE(shows("Add Files (WebDAV) account"));
    // A second request for a form while one is open changes nothing.
    EXPECT_TRUE(start(actions::operation_kind::interface, actions::AccountOperation::Add{"mail"}).starts_with("Asked "));
    ASSERT_EQ(pane()->model().form_kind(), accounts::AccountKind::WebDav);
    fill_webdav(AccountPeers::password, servers->dav_port());
    EXPECT_EQ(start(actions::operation_kind::effect, actions::AccountOperation::SubmitForm{}),
              "Handed the account form to External Accounts, which checks and saves it and shows the result.");
    frames_until_checked();
    EXPECT_FALSE(pane()->model().form_kind());
    // Saved because its check passed: it reads as checked.
    harness.run_until_settled(20);
    EXPECT_THAT(harness.accessibility_json(), ::testing::HasSubstr("Up to date"));
    EXPECT_THAT(harness.accessibility_json(), ::testing::Not(::testing::HasSubstr("Not checked yet")));
    const auto stored = accounts::AccountStore::load();
    ASSERT_EQ(stored.accounts.size(), 1u);
    EXPECT_EQ(accounts::SecretVault::open().get(stored.accounts.front().id)->secret.expose(), AccountPeers::password);

    // A mail account pointing at the test server, stored as an earlier
    // session would have: the host's test signs in for real.
    auto account = accounts::Account::new_account("tester@localhost", "email");
    account.display_name = "Tester";
    account.config = {{"display_name", "Tester"}, {"email", "tester@localhost"}, {"imap_host", "localhost"},
                      {"imap_port", servers->imap_port()}, {"imap_tls", true}, {"smtp_host", "localhost"},
                      {"smtp_port", 465}, {"smtp_tls", true}, {"username", AccountPeers::user}};
    auto store = accounts::AccountStore::load();
    store.upsert(account);
    ASSERT_TRUE(store.save());
    auto vault = accounts::SecretVault::open();
    vault.put(account.id, accounts::VaultEntry{vesk::SecretString(AccountPeers::password), {}});
    ASSERT_TRUE(vault.try_save());
    auto tested = test_account(account.id);
    ASSERT_TRUE(std::holds_alternative<PollOutcome::Completed>(tested.value));
    EXPECT_EQ(std::get<PollOutcome::Completed>(tested.value).message, account_probe::imap_success);
    // The check is kept in the account's status, which the page follows.
    const auto* status = accounts::AccountSyncStatusStore::load().get(account.id);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->health, accounts::AccountSyncHealth::Healthy);
    EXPECT_TRUE(status->last_success_unix);
    // The page reads the status again on its worker once it sees it change.
    EXPECT_TRUE(harness.run_until([&] { return pane()->model().statuses().get(account.id) != nullptr; }));
    ASSERT_NE(pane()->model().statuses().get(account.id), nullptr);
    EXPECT_EQ(pane()->model().statuses().get(account.id)->health, accounts::AccountSyncHealth::Healthy);

    // Removal through the host goes through the journal and takes the
    // credential with it; the pane lists what is left.
    auto removal = harness.start_operation(actions::operation_kind::effect, actions::account_operation_id,
                                           actions::operation_payload(actions::AccountOperation{
                                               actions::AccountOperation::Remove{account.id}}));
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(removal.outcome.value));
    EXPECT_EQ(harness.poll_until_done(removal.handle), PollOutcome::completed(removal.handle, "Removed the account Tester."));
    EXPECT_TRUE(harness.run_until([&] { return !pane()->model().change_on_its_way() && pane()->model().listing().mail.empty(); }));
    EXPECT_FALSE(accounts::AccountStore::load().get(account.id));
    EXPECT_FALSE(accounts::SecretVault::open().get(account.id));
    EXPECT_EQ(pane()->model().listing().mail.size(), 0u);
    EXPECT_EQ(pane()->model().listing().webdav.accounts.size(), 1u);
}

TEST_F(AccountsApp, AWrongPasswordKeepsTheFormOpenAndStoresNothing)
{
    click("settings.accounts.add.webdav");
    fill_webdav("secret 123", servers->dav_port());
    click("settings.accounts.form.save");
    frames_until_checked();
    EXPECT_EQ(widgets::text_of(pane()->model().form_message()), "Could not save: server rejected the saved credential");
    EXPECT_TRUE(shows("Could not save: server rejected the saved credential"));
    EXPECT_TRUE(accounts::AccountStore::load().accounts.empty());
    EXPECT_FALSE(std::filesystem::exists(accounts::vault_dir_in(root()) / accounts::SecretVault::file_name));
}

TEST_F(AccountsApp, PasswordsNeverReachTheAccessibilityTree)
{
    click("settings.accounts.add.nextcloud");
    type_into("accounts.form.password", "hunter2-very-secret");
    const auto tree = harness.accessibility_json();
    EXPECT_EQ(tree.find("hunter2-very-secret"), std::string::npos);
    EXPECT_NE(tree.find("Password or app password"), std::string::npos);
    EXPECT_NE(tree.find("Save account"), std::string::npos);
}

} // namespace
} // namespace settings
