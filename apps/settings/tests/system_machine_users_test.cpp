// Users on the real machine with the accounts service present: the role a
// row shows is the service's word, not the account files' groups, and
// "Make administrator" is carried out by the service, after which the row
// shows the new role and the page says what came of it. The account files
// are not touched.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "settings_app.hpp"
#include "test_support.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/testing/real_loop.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings {
namespace {

constexpr const char* accounts = "org.freedesktop.Accounts";
constexpr const char* user_interface = "org.freedesktop.Accounts.User";
const std::string bob_path = "/org/freedesktop/Accounts/User_bob";


std::string label_of(vesk_ui::testing::Harness& harness, std::string_view id)
{
    auto* button = dynamic_cast<vesk_ui::Button*>(harness.find_by_id(id));
    return button != nullptr ? button->label() : std::string();
}

bool button_offered(vesk_ui::testing::Harness& harness, std::string_view id)
{
    auto* button = dynamic_cast<vesk_ui::Button*>(harness.find_by_id(id));
    return button != nullptr && button->is_enabled();
}

// Two accounts in the files and in a mock accounts service on a private
// bus; the groups call bob an administrator, the service says he is not.
class SystemMachineUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path() / "etc");
        std::ofstream(root.path() / "etc/passwd") << "ada:x:1000:1000:Ada:/home/ada:/bin/bash\n"
                                                     "bob:x:1001:1001:Bob:/home/bob:/bin/bash\n";
        std::ofstream(root.path() / "etc/group") << groups;
        bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_accounts_service());
        bus->add_account("ada", 1000, true);
        bus->add_account("bob", 1001, false);
    }

    std::int32_t bob_account_type() const
    {
        return bus->property(accounts, bob_path, user_interface, "AccountType").get<std::int32_t>();
    }

    const std::string groups = "sudo:x:27:ada,bob\n";
    vesk::testing::TempDir root;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    testing::SystemMachineSetting setting;
    std::unique_ptr<system_backend::testing::MockBus> bus;
};

TEST_F(SystemMachineUsers, MakeAdministratorIsTheServicesAndShowsTheNewRoleAndItsOutcome)
{
    testing::ProgramHarness program;
    auto& [app, harness] = program;
    ASSERT_TRUE(testing::click_in_view(harness, "Users"));
    // The buttons are offered once the service has said what it holds.
    ASSERT_TRUE(harness.run_until([&] { return button_offered(harness, "settings.users.role.bob"); }));
    EXPECT_EQ(label_of(harness, "settings.users.role.bob"), "Make administrator");
    EXPECT_EQ(label_of(harness, "settings.users.autologin.bob"), "Enable automatic login");

    ASSERT_TRUE(harness.click_id("settings.users.role.bob"));
    EXPECT_TRUE(harness.run_until([&] { return label_of(harness, "settings.users.role.bob") == "Make standard"; }))
        << label_of(harness, "settings.users.role.bob");
    EXPECT_TRUE(testing::shows_containing(harness, "bob is now an administrator.")) << "the outcome is not said";
    EXPECT_EQ(bob_account_type(), 1);
    EXPECT_EQ(bus->call_args(accounts, bob_path, "SetAccountType").size(), 1u);
    // Automatic login was not touched by the press.
    EXPECT_TRUE(bus->call_args(accounts, bob_path, "SetAutomaticLogin").empty());
    std::ifstream group(root.path() / "etc/group");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(group), {}), groups);
}

// A change the service leaves unanswered fails in words, and the page stops
// offering changes until the service answers again; the change is not made
// when it does.
TEST_F(SystemMachineUsers, AChangeTheServiceLeavesUnansweredWithdrawsTheButtonsUntilItAnswers)
{
    testing::ProgramHarness program;
    auto& [app, harness] = program;
    ASSERT_TRUE(testing::click_in_view(harness, "Users"));
    ASSERT_TRUE(harness.run_until([&] { return button_offered(harness, "settings.users.role.bob"); }));

    bus->pause(accounts);
    ASSERT_TRUE(harness.click_id("settings.users.role.bob"));
    ASSERT_TRUE(
        harness.run_until([&] { return testing::shows_containing(harness, "Could not change the user account"); }));
    EXPECT_TRUE(harness.run_until([&] { return !button_offered(harness, "settings.users.role.bob"); }))
        << "a change is still offered while the service does not answer";
    EXPECT_EQ(label_of(harness, "settings.users.role.bob"), "Make administrator");

    bus->resume(accounts);
    EXPECT_TRUE(harness.run_until([&] { return button_offered(harness, "settings.users.role.bob"); }))
        << "the page did not come back once the service answered";
    EXPECT_EQ(label_of(harness, "settings.users.role.bob"), "Make administrator");
    EXPECT_EQ(bob_account_type(), 0);
}

// A role change asked through the action host while the service is stuck
// fails at the request's one deadline, the reads before the change included,
// whether the page was open or is opened by the request; it is not made
// once the service goes on.
TEST_F(SystemMachineUsers, AChangeThroughTheHostFailsAtOneDeadlineWhileTheServiceIsStuck)
{
    constexpr auto limit = std::chrono::milliseconds(2000);
    for (const bool page_open : {true, false}) {
        SCOPED_TRACE(page_open ? "page open" : "page opened by the request");
        testing::ProgramHarness program({}, testing::stuck_limits(limit));
        auto& [app, harness] = program;
        ASSERT_TRUE(testing::click_in_view(harness, "Users"));
        ASSERT_TRUE(harness.run_until([&] { return button_offered(harness, "settings.users.role.bob"); }));
        if (!page_open) {
            ASSERT_TRUE(testing::click_in_view(harness, "About"));
        }

        bus->pause(accounts);
        const auto pressed = std::chrono::steady_clock::now();
        auto started =
            harness.start_operation(1, actions::user_operation_id, R"({"SetAdmin":{"username":"bob","admin":true}})");
        const auto said = testing::said(testing::poll_until_answered(harness, started.handle));
        const auto failed_after = std::chrono::steady_clock::now() - pressed;
        EXPECT_NE(said.find("did not answer in time"), std::string::npos) << said;
        std::cout << "figure: failed after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(failed_after).count() << " ms\n";
        // Half a limit more would be a read before the change, timed
        // afresh.
        EXPECT_LT(failed_after, limit + limit / 2)
            << "the failure was answered "
            << std::chrono::duration_cast<std::chrono::milliseconds>(failed_after).count() << " ms after the press";

        bus->resume(accounts);
        EXPECT_TRUE(harness.run_until([&] { return button_offered(harness, "settings.users.role.bob"); },
                                      std::chrono::seconds(60)));
        EXPECT_EQ(bob_account_type(), 0);
    }
}

// The accounts service as a dbusmock template, its accounts ([name, uid,
// administrator]) in place before it answers anyone.
constexpr const char* accounts_template = R"py(import dbus

BUS_NAME = 'org.freedesktop.Accounts'
MAIN_OBJ = '/org/freedesktop/Accounts'
MAIN_IFACE = 'org.freedesktop.Accounts'
SYSTEM_BUS = True
USER_IFACE = 'org.freedesktop.Accounts.User'


def load(mock, parameters):
    mock.AddMethod(MAIN_IFACE, 'FindUserByName', 's', 'o',
                   "path = '/org/freedesktop/Accounts/User_' + args[0]\n"
                   "if path not in objects:\n"
                   "    raise dbus.exceptions.DBusException('No such user', name='org.freedesktop.Accounts.Error.Failed')\n"
                   "ret = path")
    for name, uid, admin in parameters.get('users', []):
        mock.AddObject('/org/freedesktop/Accounts/User_' + name, USER_IFACE,
                       {'Uid': dbus.UInt64(uid), 'UserName': name, 'AccountType': dbus.Int32(1 if admin else 0),
                        'AutomaticLogin': False},
                       [('SetAccountType', 'i', '', "self.Set('%s', 'AccountType', args[0])" % USER_IFACE),
                        ('SetAutomaticLogin', 'b', '', "self.Set('%s', 'AutomaticLogin', args[0])" % USER_IFACE)])
)py";

// The accounts service comes onto the bus after the page opened without it:
// the page, which offered the account files' changes alone, offers what the
// service holds (automatic login among them) with no input at all.
TEST(SystemMachineUsersLate, ThePageOffersTheServicesChangesOnceItArrives)
{
    vesk::testing::TempDir root;
    std::filesystem::create_directories(root.path() / "etc");
    std::ofstream(root.path() / "etc/passwd") << "ada:x:1000:1000:Ada:/home/ada:/bin/bash\n"
                                                 "bob:x:1001:1001:Bob:/home/bob:/bin/bash\n";
    std::ofstream(root.path() / "etc/group") << "sudo:x:27:ada\n";
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    testing::SystemMachineSetting setting;
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);

    testing::ProgramHarness program;
    auto& [app, harness] = program;
    ASSERT_TRUE(testing::click_in_view(harness, "Users"));
    // Once the service was found missing: the account files' changes, and
    // no automatic login.
    ASSERT_TRUE(harness.run_until([&] {
        return button_offered(harness, "settings.users.role.bob") &&
               harness.find_by_id("settings.users.autologin.bob") == nullptr;
    }));

    // The service comes with its accounts, as the real one does: a mock
    // furnished call by call after taking its name would be seen half made.
    const auto template_file = setting.no_tools.path() / "accounts_with_users.py";
    std::ofstream(template_file) << accounts_template;
    ASSERT_TRUE(bus->start_template(template_file.string(), accounts,
                                    R"({"users": [["ada", 1000, true], ["bob", 1001, false]]})"));
    EXPECT_TRUE(harness.run_until([&] { return button_offered(harness, "settings.users.autologin.bob"); },
                                  std::chrono::seconds(60)))
        << "the page did not take the service that arrived";
    EXPECT_EQ(label_of(harness, "settings.users.autologin.bob"), "Enable automatic login");
}

// The same in a real window, driven by the launcher's own loop, which
// sleeps until something wakes it, with a service that takes its name before
// it holds its accounts: it first answers that it knows no such account, and
// the page shows the accounts once it holds them, with no input at all.
TEST(SystemMachineUsersLate, TheWindowShowsTheServicesAccountsOnceItArrives)
{
    auto display = vesk_ui::testing::PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    vesk::testing::TempDir root;
    std::filesystem::create_directories(root.path() / "etc");
    std::ofstream(root.path() / "etc/passwd") << "ada:x:1000:1000:Ada:/home/ada:/bin/bash\n"
                                                 "bob:x:1001:1001:Bob:/home/bob:/bin/bash\n";
    std::ofstream(root.path() / "etc/group") << "sudo:x:27:ada\n";
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    testing::SystemMachineSetting setting;
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);

    auto loop = vesk_ui::testing::RealLoop::start(
        *display, [] { return SettingsApp::create(); },
        vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-window-test"});
    ASSERT_TRUE(loop) << loop.error().text;
    auto& window = **loop;
    ASSERT_TRUE(window.on_loop(
        [](vesk_ui::Runtime& runtime) { dynamic_cast<SettingsApp&>(runtime.root()).select_pane(sections::users); }));
    ASSERT_TRUE(window.wait_for_text("Make administrator").has_value()) << "the page never read the account files";
    // Without the service only the person's own account offers automatic
    // login; the service offers it for every account.
    const auto offers = [](const vesk_ui::testing::PaintedFrame& frame) {
        return std::ranges::count(frame.texts, std::string("Enable automatic login"));
    };
    const auto without_service = offers(window.last_frame());

    ASSERT_TRUE(bus->start_accounts_service());
    bus->add_account("ada", 1000, true);
    bus->add_account("bob", 1001, false);
    EXPECT_TRUE(window
                    .wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) {
                        return offers(frame) > without_service;
                    })
                    .has_value())
        << "the window did not show the service that arrived";
}

} // namespace
} // namespace settings
