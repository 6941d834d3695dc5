// The pane on its own, with a probe the test holds: what the form, the
// replacement card and the removal card do with a check's answer, a check
// that is dropped, a removal that fails, and the page's texts.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>
#include <mutex>
#include <thread>

#include "accounts/account_journal.hpp"
#include "accounts/account_store.hpp"
#include "accounts/legacy_import.hpp"
#include "accounts/paths.hpp"
#include "base/read_file.hpp"
#include "accounts/secret_vault.hpp"
#include "accounts/sync_status.hpp"
#include "panes/external_accounts/accounts_pane.hpp"
#include "panes/external_accounts/accounts_view.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings::panes {
namespace {

using namespace std::chrono_literals;

// Answers each check with the text the test set, once the test lets it.
class HeldProbe final : public account_probe::AccountProbe {
public:
    vesk::Result<std::string> check(const accounts::Account&, const vesk::SecretString& secret) override
    {
        std::unique_lock guard(lock_);
        seen_.emplace_back(secret.expose());
        open_.wait(guard, [&] { return released_; });
        if (failure_)
            return vesk::fail(*failure_);
        return std::string("signed in");
    }
    void release(std::optional<std::string> failure = std::nullopt)
    {
        std::lock_guard guard(lock_);
        failure_ = std::move(failure);
        released_ = true;
        open_.notify_all();
    }
    std::vector<std::string> seen()
    {
        std::lock_guard guard(lock_);
        return seen_;
    }

private:
    std::mutex lock_;
    std::condition_variable open_;
    bool released_ = false;
    std::optional<std::string> failure_;
    std::vector<std::string> seen_;
};

void store_account(const std::string& id, const std::string& type, nlohmann::ordered_json config,
                   std::optional<std::string> secret)
{
    auto store = accounts::AccountStore::load();
    auto account = accounts::Account::new_account(id, type);
    account.display_name = config.value("label", config.value("display_name", id));
    account.config = std::move(config);
    store.upsert(account);
    ASSERT_TRUE(store.save());
    if (secret) {
        auto vault = accounts::SecretVault::open();
        vault.put(id, accounts::VaultEntry{vesk::SecretString(*secret), {}});
        ASSERT_TRUE(vault.try_save());
    }
}

nlohmann::ordered_json webdav_config(const std::string& id)
{
    return {{"id", id}, {"label", "Files " + id}, {"base_url", "https://files.example.net/" + id},
            {"username", "ada"}};
}

// Tall enough that every card of the page is on screen without scrolling.
vesk_ui::testing::HarnessOptions tall()
{
    auto options = testing::AppHarness::default_options();
    options.viewport.height = 3000.0;
    return options;
}

class AccountsPaneTest : public ::testing::Test {
protected:
    void open(std::function<void()> seed = {})
    {
        if (seed)
            seed();
        harness.emplace(
            [this]() -> vesk_ui::WidgetBox {
                auto pane = AccountsPane::new_pane().with_command_cell(commands).with_probe(probe);
                return testing::in_page(vesk_ui::boxed(std::move(pane)));
            },
            tall());
        // The page draws once the account files are read on its worker.
        ASSERT_TRUE(harness->run_until([&] { return model().has_reading(); }));
        harness->run_until_settled(20);
    }
    const AccountsPane& pane() { return *dynamic_cast<const AccountsPane*>(harness->find_by_type("AccountsPane")[0]); }
    const accounts_pane::AccountsModel& model() { return pane().model(); }
    bool shows(std::string_view text)
    {
        for (auto* widget : harness->find_by_type("Text"))
            if (dynamic_cast<vesk_ui::Text*>(widget)->text.find(text) != std::string::npos)
                return true;
        return false;
    }
    void click(const std::string& id)
    {
        ASSERT_TRUE(harness->click_id(id)) << id;
        harness->run_until_settled(20);
    }
    void type_into(const std::string& id, std::string_view text)
    {
        ASSERT_TRUE(harness->click_id(id)) << id;
        harness->type_text(text);
        harness->run_until_settled(20);
    }
    void command(AccountsPaneCommand c)
    {
        (void)commands.publish(std::move(c));
        harness->run_until_settled(20);
    }
    template <typename Done>
    void frames_until(Done done)
    {
        for (int i = 0; i < 100000 && !done(); ++i) {
            harness->frame();
            std::this_thread::yield();
        }
        harness->run_until_settled(20);
    }
    // Frames until every change the page sent to its worker has its answer.
    void until_changes_answered()
    {
        ASSERT_TRUE(harness->run_until([&] { return !model().change_on_its_way(); }));
        harness->run_until_settled(20);
    }

    testing::IsolatedHome home;
    AccountsCommandCell commands{AccountsPaneCommand::none()};
    std::shared_ptr<HeldProbe> probe = std::make_shared<HeldProbe>();
    std::optional<vesk_ui::testing::Harness> harness;
};

TEST_F(AccountsPaneTest, AnEmptyListingShowsEveryGroupEmpty)
{
    open();
    EXPECT_TRUE(shows("You have no accounts yet."));
    for (auto text : {"No email accounts yet.", "No calendar (caldav) accounts yet.",
                      "No files (webdav) accounts yet.", "No nextcloud accounts yet."})
        EXPECT_TRUE(shows(text)) << text;
}

TEST_F(AccountsPaneTest, CancellingDuringTheCheckDropsItsResult)
{
    open();
    command(AccountsPaneCommand{AccountsPaneCommand::Add{accounts::AccountKind::WebDav}});
    type_into("accounts.form.name", "Files");
    type_into("accounts.form.identity", "ada");
    type_into("accounts.form.server", "https://files.example.net/dav");
    type_into("accounts.form.password", " pw ");
    click("settings.accounts.form.save");
    ASSERT_TRUE(model().account_check_pending());
    // The window keeps drawing while the probe is still out.
    for (int i = 0; i < 3; ++i) {
        harness->advance(16ms);
        harness->frame();
        EXPECT_TRUE(harness->render().data() != nullptr);
    }
    EXPECT_TRUE(shows("Checking the account before saving"));
    // Save waits for the answer; the loop comes round by itself only when
    // the probe overruns its budget (the thread wakes it with the answer).
    auto* save = harness->find_by_id("settings.accounts.form.save");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->is_enabled());
    EXPECT_TRUE(harness->root().next_wake_deadline().has_value());
    // A second submission while the check runs is ignored.
    command(AccountsPaneCommand{AccountsPaneCommand::SubmitForm{}});
    command(AccountsPaneCommand{AccountsPaneCommand::CancelForm{}});
    EXPECT_FALSE(model().form_kind());
    EXPECT_FALSE(model().account_check_pending());
    probe->release();
    harness->run_until_settled(20);
    EXPECT_TRUE(accounts::AccountStore::load().accounts.empty());
    // The probe had the password as typed, blanks and all, exactly once.
    EXPECT_EQ(probe->seen(), std::vector<std::string>{" pw "});
    EXPECT_TRUE(model().password()->empty());
}

TEST_F(AccountsPaneTest, AFailedCheckIsShownAfterCouldNotSave)
{
    open();
    // The bound buttons (add, edit, sign in again) reach a pane through the
    // action host as these commands.
    command(AccountsPaneCommand{AccountsPaneCommand::Add{accounts::AccountKind::CalDav}});
    type_into("accounts.form.name", "Cal");
    type_into("accounts.form.identity", "ada");
    type_into("accounts.form.server", "http://cal.example.net");
    click("settings.accounts.form.save");
    EXPECT_TRUE(shows("Could not save: use an HTTPS server URL"));
    EXPECT_FALSE(model().account_check_pending());
    (void)model().server_url().publish("https://cal.example.net");
    type_into("accounts.form.password", "pw");
    click("settings.accounts.form.save");
    EXPECT_TRUE(shows("Checking the account before saving"));
    EXPECT_FALSE(shows("Could not save"));
    probe->release("server rejected the saved credential");
    frames_until([&] { return !model().account_check_pending(); });
    until_changes_answered();
    EXPECT_EQ(model().form_kind(), accounts::AccountKind::CalDav);
    EXPECT_TRUE(shows("Could not save: server rejected the saved credential"));
    EXPECT_EQ(model().display_name().get(), "Cal");
    EXPECT_TRUE(accounts::AccountStore::load().accounts.empty());
}

TEST_F(AccountsPaneTest, EditingWithoutAPasswordKeepsTheSavedOne)
{
    open([] { store_account("webdav-1", "webdav", webdav_config("webdav-1"), "old secret"); });
    command(AccountsPaneCommand{AccountsPaneCommand::Edit{"webdav-1"}});
    ASSERT_EQ(model().edited_id(), "webdav-1");
    EXPECT_EQ(model().display_name().get(), "Files webdav-1");
    EXPECT_EQ(model().server_url().get(), "https://files.example.net/webdav-1");
    EXPECT_TRUE(model().password()->empty());
    EXPECT_TRUE(shows("Edit Files (WebDAV) account"));
    type_into("accounts.form.name", " renamed");
    click("settings.accounts.form.save");
    probe->release();
    frames_until([&] { return !model().account_check_pending(); });
    until_changes_answered();
    EXPECT_FALSE(model().form_kind());
    EXPECT_EQ(probe->seen(), std::vector<std::string>{"old secret"});
    const auto store = accounts::AccountStore::load();
    const auto* stored = store.get("webdav-1");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->display_name, "Files webdav-1 renamed");
    EXPECT_EQ(accounts::SecretVault::open().get("webdav-1")->secret.expose(), "old secret");
}

TEST_F(AccountsPaneTest, AReplacementPasswordIsCheckedBeforeTheVaultTakesIt)
{
    open([] {
        store_account("webdav-1", "webdav", webdav_config("webdav-1"), "old");
    });
    command(AccountsPaneCommand{AccountsPaneCommand::Reauthenticate{"webdav-1"}});
    ASSERT_EQ(model().reauth_target(), "webdav-1");
    click("settings.accounts.reauth.save");
    EXPECT_TRUE(shows("Could not update credential: enter a password or app password"));
    type_into("accounts.reauth.password", "new one ");
    click("settings.accounts.reauth.save");
    EXPECT_TRUE(shows("Checking the replacement credential"));
    EXPECT_EQ(accounts::SecretVault::open().get("webdav-1")->secret.expose(), "old");
    probe->release();
    frames_until([&] { return !model().credential_check_pending(); });
    until_changes_answered();
    EXPECT_FALSE(model().reauth_target());
    EXPECT_EQ(accounts::SecretVault::open().get("webdav-1")->secret.expose(), "new one ");
    EXPECT_TRUE(model().replacement_password()->empty());
}

TEST_F(AccountsPaneTest, RemovalAsksFirstAndAFailureShowsWithoutAForm)
{
    open([] {
        store_account("webdav-1", "webdav", webdav_config("webdav-1"), "pw");
        store_account("webdav-2", "webdav", webdav_config("webdav-2"), "pw");
    });
    click("settings.accounts.remove.webdav-1");
    EXPECT_TRUE(shows("Files webdav-1 will be removed from this device."));
    EXPECT_TRUE(accounts::AccountStore::load().get("webdav-1"));
    // The confirming step takes no press within a double-click of the first.
    harness->advance(vesk_ui::double_click_time);
    click("settings.accounts.remove.confirm");
    until_changes_answered();
    EXPECT_FALSE(accounts::AccountStore::load().get("webdav-1"));
    EXPECT_FALSE(accounts::SecretVault::open().get("webdav-1"));
    EXPECT_FALSE(shows("Files webdav-1"));

    // The stored type changes behind the pane's back: the removal refuses,
    // and says so on the page although no form is open.
    click("settings.accounts.remove.webdav-2");
    auto store = accounts::AccountStore::load();
    auto changed = *store.get("webdav-2");
    changed.type_id = "caldav";
    store.upsert(changed);
    ASSERT_TRUE(store.save());
    // The confirming step takes no press within a double-click of the first.
    harness->advance(vesk_ui::double_click_time);
    click("settings.accounts.remove.confirm");
    until_changes_answered();
    ASSERT_FALSE(model().form_kind());
    EXPECT_EQ(widgets::text_of(model().removal_message()),
              "Could not remove the account: account type changed before removal; refresh Settings and try again");
    EXPECT_TRUE(shows("Could not remove the account: account type changed before removal"));
    EXPECT_TRUE(accounts::AccountStore::load().get("webdav-2"));
    EXPECT_TRUE(accounts::SecretVault::open().get("webdav-2"));
}

std::filesystem::path config_root() { return accounts::config_root().value(); }

void write_file(const std::filesystem::path& file, std::string_view text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << text;
}

// Over an account store that does not read, the page says so and offers
// nothing it could not make: no kind is said to have no accounts, no Add
// button is drawn, and an Add asked for by command opens no form.
TEST_F(AccountsPaneTest, AStoreThatDoesNotReadOffersNoChange)
{
    const auto store = accounts::store_file(config_root());
    const std::string cut_short = R"({"accounts":[{"id":"webdav-1","type_id":"webdav")";
    open([&] { write_file(store, cut_short); });
    EXPECT_TRUE(shows("Your accounts could not be read"));
    for (auto text : {"You have no accounts yet.", "No email accounts yet.", "No files (webdav) accounts yet."})
        EXPECT_FALSE(shows(text)) << text;
    for (auto kind : {"mail", "caldav", "webdav", "nextcloud"})
        EXPECT_EQ(harness->find_by_id(std::string("settings.accounts.add.") + kind), nullptr) << kind;
    command(AccountsPaneCommand{AccountsPaneCommand::Add{accounts::AccountKind::WebDav}});
    EXPECT_FALSE(model().form_kind());
    EXPECT_EQ(vesk::read_file(store).value(), cut_short);
}

// An older account document cut short is said on the page and not marked
// imported; once it is mended, the page opened again brings its accounts in.
TEST_F(AccountsPaneTest, AnOlderDocumentThatDoesNotReadComesOnceMended)
{
    const auto older = config_root() / "files" / "accounts.json";
    const std::string whole =
        R"({"version":1,"accounts":[{"id":"old-1","label":"Old files","base_url":"https://old.example.net/dav","username":"ada"}]})";
    const auto marker = accounts::accounts_dir_in(config_root()) / accounts::legacy_import_marker_name;
    open([&] { write_file(older, whole.substr(0, whole.size() - 9)); });
    EXPECT_TRUE(shows("Accounts kept by an earlier version of Settings could not be read"));
    EXPECT_TRUE(shows("files/accounts.json"));
    EXPECT_FALSE(shows("You have no accounts yet."));
    EXPECT_FALSE(shows("No files (webdav) accounts yet."));
    EXPECT_TRUE(shows("No email accounts yet."));
    EXPECT_FALSE(std::filesystem::exists(marker));

    write_file(older, whole);
    harness.reset();
    open();
    EXPECT_FALSE(shows("could not be read"));
    EXPECT_TRUE(shows("Old files"));
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_NE(accounts::AccountStore::load().get("old-1"), nullptr);
}

// Another program holding the account files' lock: the removal shows as on
// its way while the window keeps drawing, then is refused in words with
// nothing changed; once the lock is free the same removal is made.
TEST_F(AccountsPaneTest, ARemovalWhileAnotherProgramHoldsTheLockIsRefusedInWordsThenMade)
{
    open([] { store_account("webdav-1", "webdav", webdav_config("webdav-1"), "pw"); });
    const auto lock_file = std::filesystem::path(accounts::store_file(config_root())) += ".lock";
    int held = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    click("settings.accounts.remove.webdav-1");
    harness->advance(vesk_ui::double_click_time);
    click("settings.accounts.remove.confirm");
    EXPECT_TRUE(shows("Removing Files webdav-1\u2026"));
    EXPECT_TRUE(model().change_on_its_way());
    // The window draws on while the worker waits for the lock.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(harness->render().data() != nullptr);
    until_changes_answered();
    EXPECT_TRUE(shows("Could not remove the account: accounts.json is being changed by another program; nothing "
                      "was changed, try again"));
    EXPECT_TRUE(accounts::AccountStore::load().get("webdav-1"));
    EXPECT_TRUE(shows("Files webdav-1"));

    ::close(held);
    click("settings.accounts.remove.webdav-1");
    harness->advance(vesk_ui::double_click_time);
    click("settings.accounts.remove.confirm");
    until_changes_answered();
    EXPECT_FALSE(accounts::AccountStore::load().get("webdav-1"));
    EXPECT_FALSE(accounts::SecretVault::open().get("webdav-1"));
    EXPECT_FALSE(shows("Could not remove"));
    EXPECT_FALSE(shows("Files webdav-1"));
}

TEST(AccountsView, AgesAndServersAsTheRowsShowThem)
{
    struct Age {
        std::int64_t seconds;
        std::string_view text;
    } ages[] = {{-5, "just now"}, {0, "just now"},  {59, "just now"},    {60, "1 min ago"},
                {3599, "59 min ago"}, {3600, "1 h ago"}, {86399, "23 h ago"}, {86400, "1 d ago"}};
    for (auto [seconds, text] : ages)
        EXPECT_EQ(accounts_pane::sync_age(1'000'000, 1'000'000 - seconds), text) << seconds;
    EXPECT_EQ(accounts_pane::sync_age(0, std::numeric_limits<std::int64_t>::min()), "106751991167300 d ago");
    EXPECT_EQ(accounts_pane::shown_server("https://files.example.net/dav//"), "files.example.net/dav");
    EXPECT_EQ(accounts_pane::shown_server("http://files.example.net"), "files.example.net");

    accounts::AccountSyncStatus status;
    EXPECT_EQ(accounts_pane::sync_line(nullptr, 100), "No application has reported a sync for this account.");
    EXPECT_EQ(accounts_pane::sync_line(&status, 100), "Last successful sync: never completed");
    status.last_success_unix = 100 - 120;
    status.message = "3 folders";
    EXPECT_EQ(accounts_pane::sync_line(&status, 100), "Last successful sync: 2 min ago \u00b7 3 folders");

    accounts_pane::Row row;
    row.kind = accounts::AccountKind::Nextcloud;
    row.record = accounts::NextcloudAccount{"n", "Cloud", "https://cloud.example.net/", "ada", false, false, false};
    EXPECT_EQ(accounts_pane::detail_line(row), "cloud.example.net \u00b7 ");
}

} // namespace
} // namespace settings::panes
