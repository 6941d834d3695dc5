#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "accounts/account_journal.hpp"
#include "accounts/paths.hpp"
#include "lib.hpp"
#include "settings_app.hpp"
#include "test_support.hpp"
#include "vesk_ui/app.hpp"
#include "vesk_ui/persist.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings {
namespace {

TEST(AppDescriptor, FilledForTheLauncher)
{
    auto descriptor = app_descriptor();
    EXPECT_EQ(descriptor.application_id, "so.vesk.settings");
    EXPECT_EQ(descriptor.factory, &make_app);
    EXPECT_EQ(descriptor.action_hook, &register_actions);
    EXPECT_EQ(descriptor.persistence_opener, &vesk_ui::persist::open);
    EXPECT_EQ(descriptor.prepare, &prepare_start);
    ASSERT_NE(descriptor.default_window_size, nullptr);
    EXPECT_EQ(descriptor.default_window_size(), (vesk_ui::launch::WindowSize{1280, 800}));
    EXPECT_FALSE(descriptor.start_maximized);
    EXPECT_TRUE(descriptor.resizable);
    EXPECT_TRUE(descriptor.serve_actions);
    EXPECT_TRUE(descriptor.reserved_list_1.empty());
    EXPECT_FALSE(descriptor.reserved_entry_1.has_value());
    EXPECT_FALSE(descriptor.reserved_entry_11.has_value());
}

TEST(AppDescriptor, ActionHookRegistersThePreferenceActionAndServesBoth)
{
    vesk_ui::app::App app{"so.vesk.settings"};
    register_actions(app);
    EXPECT_TRUE(app.action_registry().contains("settings.action"));
    EXPECT_TRUE(app.serves_resources);
    EXPECT_TRUE(app.serves_operations);
}

TEST(AppDescriptor, FactoryBuildsTheApplicationObject)
{
    testing::IsolatedHome home;
    auto root = make_app();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type_name(), "SettingsApp");
}

// A fresh profile: the window opens in the stored default theme, the one
// the Appearance pane shows, and opening the pane changes nothing.
TEST(AppDescriptor, TheWindowStartsInTheThemeTheAppearancePaneShows)
{
    testing::IsolatedHome home;
    vesk_ui::testing::Harness h([] { return make_app(); });
    h.run_until_settled(20);
    const std::string at_start = h.runtime().theme().name;
    EXPECT_EQ(at_start, "Dark");
    ASSERT_TRUE(h.start_action("settings.section:appearance", "open").has_value());
    h.run_until_settled(20);
    EXPECT_EQ(h.runtime().theme().name, at_start);
}

// A writer killed between creating its temporary copy and renaming it leaves
// the copy behind (the machine state holds password digests); the next start
// removes such copies and nothing else.
TEST(AppDescriptor, TheStartRemovesTemporariesLeftByAKilledWriter)
{
    testing::IsolatedHome home;
    const auto config = home.path() / "config" / "vesk";
    const auto state = home.path() / "state" / "vesk";
    const std::filesystem::path stale[] = {state / ".sim-machine.json.tmp-Qx81aB", config / ".settings.json.tmp-00zz11",
                                           config / "accounts" / ".accounts.json.tmp-abcdef"};
    for (const auto& file : stale) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "{\"users\": \"digest\"}";
    }
    std::ofstream(config / "notes.tmp-keep") << "not ours";

    prepare_start();
    for (const auto& file : stale)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(config / "notes.tmp-keep"));
}

// An account change that the last run left half made is undone before the
// application reads the accounts; a journal it cannot use is left for the
// user and does not stop the start.
TEST(AppDescriptor, TheStartRollsBackAnInterruptedAccountChange)
{
    testing::IsolatedHome home;
    const auto root = accounts::config_root().value();
    accounts::AccountStore store;
    store.upsert(accounts::Account::new_account("mail-1", "email"));
    ASSERT_TRUE(store.save_in(root));
    ASSERT_TRUE(accounts::begin_transaction_in(root, store, accounts::AccountSyncStatusStore{}));
    ASSERT_TRUE(accounts::AccountStore{}.save_in(root)); // the removal got this far

    prepare_start();
    EXPECT_FALSE(std::filesystem::exists(accounts::journal_path_in(root)));
    {
        // The window's first reading of the accounts finds the one put back.
        vesk_ui::testing::Harness h([] { return make_app(); });
        auto& app = dynamic_cast<SettingsApp&>(h.root());
        ASSERT_TRUE(h.run_until([&] { return !app.account_summaries().empty(); }));
        const auto& summaries = app.account_summaries();
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0].id, "mail-1");
    }

    std::ofstream(accounts::journal_path_in(root)) << "{}";
    prepare_start();
    auto app = make_app();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(std::filesystem::exists(accounts::journal_path_in(root)));
}

} // namespace
} // namespace settings
