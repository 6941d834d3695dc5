// The Users page before, while and after its account files are read: the
// page is painted without waiting for the read, the list fills when the
// worker answers, a read that fails says so instead of showing no accounts,
// and a machine with tens of thousands of accounts builds only the rows in
// view while its rows, reached with the wheel, still act.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "os_actions/services.hpp"
#include "areas/users/local_users.hpp"
#include "panes/users/users_pane.hpp"
#include "panes/users/users_view.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/virtual_list.hpp"

namespace settings {
namespace {

using areas::users::LocalUser;
using areas::users::LocalUserList;
using areas::users::LocalUserSources;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;
using Op = actions::UserOperation;

constexpr std::string_view no_accounts = "No regular login accounts found on this device. Add one below.";

// An account read that waits until the test lets it answer. Shared with the
// reader, so a worker still held when the test ends finds it alive; let go
// however the test ends.
struct HeldRead {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<vesk::Result<LocalUserList>> answer;

    areas::users::AccountReader reader(const std::shared_ptr<HeldRead>& self)
    {
        return [self](const LocalUserSources&) {
            std::unique_lock lock(self->mutex);
            self->changed.wait(lock, [&] { return self->answer.has_value(); });
            return *self->answer;
        };
    }
    void release(vesk::Result<LocalUserList> with)
    {
        {
            std::lock_guard lock(mutex);
            answer = std::move(with);
        }
        changed.notify_all();
    }
};

struct Released {
    std::shared_ptr<HeldRead> read;
    ~Released() { read->release(vesk::fail("the test ended")); }
};

bool shows(vesk_ui::testing::Harness& harness, std::string_view text)
{
    auto texts = harness.find_by_type("Text");
    return std::any_of(texts.begin(), texts.end(),
                       [&](auto* widget) { return dynamic_cast<vesk_ui::Text*>(widget)->text == text; });
}

const panes::UsersPane* users_pane(vesk_ui::testing::Harness& harness)
{
    auto found = harness.find_by_type("UsersPane");
    return found.empty() ? nullptr : dynamic_cast<const panes::UsersPane*>(found.front());
}

const vesk_ui::VirtualList* account_rows(vesk_ui::testing::Harness& harness)
{
    return dynamic_cast<const vesk_ui::VirtualList*>(harness.find_by_id("settings.users.accounts"));
}

LocalUserList many_accounts(std::size_t count)
{
    LocalUserList list;
    for (std::size_t i = 0; i < count; ++i) {
        LocalUser user;
        user.username = fmt::format("user{}", i);
        user.full_name = fmt::format("User {}", i);
        user.uid = 2000 + i;
        list.users.push_back(std::move(user));
    }
    return list;
}

// The pane over a held read, with the seed machine's user service.
TEST(UsersReading, ThePageIsPaintedBeforeTheAccountFilesAnswer)
{
    struct Case {
        const char* name;
        vesk::Result<LocalUserList> answer;
        // What the accounts card says once the read answered.
        std::string shown;
        bool add_offered;
    };
    const std::string reason = "could not open /etc/passwd: Permission denied";
    Case cases[] = {
        {"answered", many_accounts(400), "User 0", true},
        {"failed", vesk::fail(reason), areas::users::unreadable_accounts_text(reason), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::IsolatedHome home;
        auto machine = sim::testing::machine_from(sim::Machine::seed_text());
        auto services = sim_backend::services_over(machine);
        auto held = std::make_shared<HeldRead>();
        Released released{held};
        panes::users::UsersSources sources{services.users, {vesk::SystemPaths(home.path()), "ada", nullptr},
                                           std::nullopt, held->reader(held)};
        // The harness runs the first frame as it is made.
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox { return vesk_ui::boxed(panes::UsersPane::over(sources)); },
            testing::AppHarness::default_options());
        const auto* pane = users_pane(harness);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->model().reading());
        EXPECT_TRUE(shows(harness, "Login accounts"));
        EXPECT_TRUE(shows(harness, panes::users::reading_accounts));
        EXPECT_TRUE(shows(harness, "Your Vesk identities"));
        // Not yet read is not "no accounts", and nothing is offered against it.
        EXPECT_FALSE(shows(harness, no_accounts));
        EXPECT_EQ(harness.find_by_id("settings.users.add"), nullptr);

        held->release(c.answer);
        ASSERT_TRUE(harness.run_until([&] { return !pane->model().reading(); }));
        harness.run_until_settled(20);
        EXPECT_TRUE(shows(harness, c.shown));
        EXPECT_FALSE(shows(harness, panes::users::reading_accounts));
        EXPECT_FALSE(shows(harness, no_accounts));
        EXPECT_EQ(harness.find_by_id("settings.users.add") != nullptr, c.add_offered);
        if (c.answer) {
            EXPECT_EQ(pane->model().users(), c.answer->users);
            // Only the rows in and near view are widgets.
            const auto* rows = account_rows(harness);
            ASSERT_NE(rows, nullptr);
            EXPECT_EQ(rows->count(), 400u);
            EXPECT_EQ(rows->first_built(), 0u);
            EXPECT_LT(rows->built_count(), 60u);
        }
    }
}

// The application over the seed machine whose account file has 50,000 more
// lines than the machine has accounts.
class LargeAccountFile : public ::testing::Test {
protected:
    LargeAccountFile()
    {
        EXPECT_TRUE(machine->publish_system_root(root.path()));
        std::string lines;
        for (int i = 0; i < 50'000; ++i)
            lines += fmt::format("user{0}:x:{1}:{1}:User {0},,,:/home/user{0}:/bin/bash\n", i, 2000 + i);
        std::ofstream(root.path() / "etc" / "passwd", std::ios::app) << lines;
    }

    std::optional<LocalUserList> files()
    {
        auto list = areas::users::read_local_users({vesk::SystemPaths(root.path()), "ada",
                                                    [&](const std::string& name) {
                                                        return services.users->account_state(name);
                                                    }});
        return list ? std::optional(std::move(*list)) : std::nullopt;
    }
    const panes::UsersPane* pane() { return users_pane(harness); }
    bool shows(std::string_view text) { return settings::shows(harness, text); }
    void settle()
    {
        harness.run_until([&] { return pane() != nullptr && !pane()->model().busy(); });
        harness.run_until_settled(20);
    }
    // Turns the wheel over the page until `id` is built, at most `turns` times.
    bool wheel_to(const std::string& id, int turns)
    {
        for (int i = 0; i < turns && harness.find_by_id(id) == nullptr; ++i) {
            harness.send(vesk_ui::Event::wheel(vesk_ui::Point{800, 400}, 0, 5));
            harness.frame();
        }
        return harness.find_by_id(id) != nullptr;
    }

    testing::IsolatedHome home;
    vesk::testing::TempDir root;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    os_actions::Services services = sim_backend::services_over(machine);
    SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness{[this]() -> vesk_ui::WidgetBox {
                                          auto made = SettingsApp::create_over(machine);
                                          app = made.get();
                                          return made;
                                      },
                                      testing::AppHarness::default_options()};
};

TEST_F(LargeAccountFile, TheListFillsBesideThePageAndItsRowsActWhereTheWheelBringsThem)
{
    harness.run_until_settled(20);
    app->select_pane(sections::users);
    harness.frame();
    // The frame of the switch shows the page, with the accounts or the
    // sentence that they are being read, never an empty list.
    ASSERT_NE(pane(), nullptr);
    EXPECT_TRUE(shows("Login accounts"));
    EXPECT_TRUE(shows(panes::users::reading_accounts) || pane()->model().users().size() == 500u);
    EXPECT_FALSE(shows(no_accounts));

    settle();
    const auto expected = files();
    ASSERT_TRUE(expected);
    EXPECT_EQ(pane()->model().users().size(), 500u);
    EXPECT_EQ(pane()->model().users(), expected->users);
    EXPECT_EQ(pane()->model().left_out(), expected->left_out);
    EXPECT_TRUE(shows(fmt::format("{} more accounts are not listed here.", expected->left_out)));
    const auto* rows = account_rows(harness);
    ASSERT_NE(rows, nullptr);
    EXPECT_LT(rows->built_count(), 60u);

    // A row far down, built as the wheel brings it, takes its press.
    ASSERT_TRUE(wheel_to("settings.users.role.user250", 2000));
    rows = account_rows(harness);
    ASSERT_NE(rows, nullptr);
    EXPECT_GT(rows->first_built(), 100u);
    EXPECT_LT(rows->built_count(), 60u);
    ASSERT_TRUE(testing::click_in_view(harness, "settings.users.role.user250"));
    settle();
    // The account is in the file but not known to the user service.
    EXPECT_EQ(pane()->model().last_error(), "No user named user250");
    EXPECT_TRUE(shows("Could not change the user account: No user named user250."));
}

TEST_F(LargeAccountFile, AnOperationEndsWithItsOutcomeAndTheListAgreesWithTheFiles)
{
    harness.run_until_settled(20);
    app->select_pane(sections::users);
    settle();
    const auto payload = actions::operation_payload(Op{Op::Remove{"milo", false}});
    auto started = harness.start_operation(1, actions::user_operation_id, payload);
    ASSERT_FALSE(std::holds_alternative<StartOutcome::Failed>(started.outcome.value));
    auto done = testing::poll_until_answered(harness, started.handle);
    settle();
    const auto* completed = std::get_if<PollOutcome::Completed>(&done.value);
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->message, "User account updated. milo was removed; their files were kept.");
    const auto now = files();
    ASSERT_TRUE(now);
    EXPECT_FALSE(std::ranges::any_of(now->users, [](const LocalUser& u) { return u.username == "milo"; }));
    EXPECT_EQ(pane()->model().users(), now->users);
    EXPECT_EQ(pane()->model().left_out(), now->left_out);
    EXPECT_EQ(harness.find_by_id("settings.users.account.milo"), nullptr);
}

} // namespace
} // namespace settings
