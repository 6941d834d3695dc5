/*
 * Runs the users and firmware services against a mock message bus, checking both the answers they
 * give and the calls they send. The account tests share a fixture whose mock methods are short
 * Python scripts: creating a user adds an object to the bus, later calls change that object's
 * properties, and the tests read them back. Whether passwords are refused must be settled before a
 * user is created. The firmware test starts a bus of its own and scripts the daemon's replies.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using testing::MockBus;

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* accounts = "org.freedesktop.Accounts";
constexpr const char* accounts_path = "/org/freedesktop/Accounts";
constexpr const char* user_interface = "org.freedesktop.Accounts.User";

// AccountsService as a generic mock: users are objects named after them.
struct AccountsMock : ::testing::Test {
    // A failed ASSERT here is fatal, so the test body does not run with a null bus or unset
    // services.
    void SetUp() override
    {
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_accounts_service());
        // Each user becomes an object whose path ends in the name, so ada is at
        // /org/freedesktop/Accounts/User_ada. The body of SetPassword is copied from
        // self.password_code at this moment, so a later change of that attribute does not reach
        // users already made. The two setters store through self.Set, which is why a property read
        // sees the new value.
        bus->add_method(accounts, accounts_path, accounts, "CreateUser", "ssi", "o",
                        "path = '/org/freedesktop/Accounts/User_' + args[0]\n"
                        "self.AddObject(path, 'org.freedesktop.Accounts.User', {"
                        "'Uid': dbus.UInt64(1000 + len(objects)), 'UserName': args[0], 'RealName': args[1], "
                        "'AccountType': dbus.Int32(args[2]), 'AutomaticLogin': False}, ["
                        "('SetPassword', 'ss', '', self.password_code), "
                        "('SetAccountType', 'i', '', 'self.Set(\"org.freedesktop.Accounts.User\", \"AccountType\", args[0])'), "
                        "('SetAutomaticLogin', 'b', '', 'self.Set(\"org.freedesktop.Accounts.User\", \"AutomaticLogin\", args[0])')])\n"
                        "ret = path");
        // Finds the user by Uid, and loops over a copy of the keys because RemoveObject changes
        // the dictionary. The boolean in args[1] is ignored.
        bus->add_method(accounts, accounts_path, accounts, "DeleteUser", "xb", "",
                        "for p in list(objects.keys()):\n"
                        "    if p.startswith('/org/freedesktop/Accounts/User_') and "
                        "objects[p].Get('org.freedesktop.Accounts.User', 'Uid') == args[0]:\n"
                        "        self.RemoveObject(p)");
        // Needed before the first CreateUser, whose script reads the attribute set here.
        refuse_passwords(false);
        // No account tool is found: these calls must all go to the service.
        services = system_services({.account_tool_path = "/nonexistent"});
    }
    // Whether SetPassword of users made from now on refuses.
    void refuse_passwords(bool refuse)
    {
        bus->add_method(accounts, accounts_path, "org.vesk.Test", "Arm", "", "",
                        std::string("self.password_code = ") +
                            (refuse ? "\"raise dbus.exceptions.DBusException('weak', name='org.freedesktop.Accounts.Error.Failed')\""
                                    : "''"));
        // Adding the method only stores its script; this call runs it and sets the attribute.
        bus->call(accounts, accounts_path, "org.vesk.Test", "Arm");
    }
    // A login setting of false still counts as existing, while every error reads as no account.
    bool exists(const std::string& name) { return services.users->automatic_login(name).has_value(); }

    // Declared before the services, so it is destroyed after them.
    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
};

TEST_F(AccountsMock, AnAccountIsMadeWithAHashedPasswordAndItsRoleAndLogin)
{
    ASSERT_TRUE(services.users->create_user_with_password("ada", "Ada L", true, vesk::SecretString("correct horse")));
    const std::string ada = "/org/freedesktop/Accounts/User_ada";
    EXPECT_EQ(bus->property(accounts, ada, user_interface, "AccountType").get<std::int32_t>(), 1);
    auto set = bus->call_args(accounts, ada, "SetPassword");
    ASSERT_EQ(set.size(), 1u);
    auto hash = set.front().at(0).get<std::string>();
    EXPECT_TRUE(hash.starts_with("$")) << "a crypt(3) hash is sent";
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);

    EXPECT_EQ(services.users->create_user("ada", "Again", false).error().text, "A user named ada already exists");
    // The expected text is the first 28 characters of the sentence, so its remainder is not
    // checked.
    EXPECT_EQ(services.users->create_user("Ada!", "", false).error().text.substr(0, 28), "A username starts with a low");
    ASSERT_TRUE(services.users->set_role("ada", false));
    EXPECT_EQ(bus->property(accounts, ada, user_interface, "AccountType").get<std::int32_t>(), 0);
    ASSERT_TRUE(services.users->set_automatic_login("ada", true));
    EXPECT_EQ(services.users->automatic_login("ada"), true);
    // The value in force: no second call.
    ASSERT_TRUE(services.users->set_automatic_login("ada", true));
    EXPECT_EQ(bus->call_args(accounts, ada, "SetAutomaticLogin").size(), 1u);
}

TEST_F(AccountsMock, ARefusedPasswordLeavesNoAccountBehind)
{
    refuse_passwords(true);
    // "long enough" has 11 characters and passes the minimum of 10, so the refusal comes from
    // SetPassword, after CreateUser has already added the object. The account must then be removed
    // again.
    EXPECT_FALSE(services.users->create_user_with_password("sam", "Sam", false, vesk::SecretString("long enough")));
    EXPECT_FALSE(exists("sam"));
    EXPECT_EQ(
        services.users->create_user_with_password("sam", "Sam", false, vesk::SecretString("ninechars")).error().text,
              "The password must be at least 10 characters");
}

TEST_F(AccountsMock, DeletingChecksTheUidStillBelongsToTheName)
{
    ASSERT_TRUE(services.users->create_user("sam", "Sam", false));
    auto uid = bus->property(accounts, "/org/freedesktop/Accounts/User_sam", user_interface, "Uid").get<std::uint64_t>();
    // A uid one too high is refused with both numbers in the sentence, and the account stays for
    // the matching call that follows.
    EXPECT_EQ(services.users->delete_user("sam", uid + 1, false).error().text,
              "The user sam now has the uid " + std::to_string(uid) + ", not " + std::to_string(uid + 1));
    ASSERT_TRUE(services.users->delete_user("sam", uid, true));
    EXPECT_FALSE(exists("sam"));
}

TEST(FirmwareMock, UpdatesAndHistoryComeFromFwupd)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    auto services = system_services();
    // Asked before the daemon exists; the same services object must find it once it has started,
    // so absence is not remembered.
    EXPECT_EQ(services.firmware->get_firmware_updates().error().text, "Firmware updating is unavailable on this device");

    const std::string fwupd = "org.freedesktop.fwupd";
    ASSERT_TRUE(bus->start_object(fwupd, "/", fwupd));
    // Two devices, one updatable and needing mains power, with one release.
    bus->add_method(fwupd, "/", fwupd, "GetDevices", "", "aa{sv}",
                    "ret = [{'DeviceId': 'abc', 'Name': 'System Firmware', 'Version': '1.0', "
                    "'Flags': dbus.UInt64(2 | 8)}, {'DeviceId': 'def', 'Name': 'Mouse', 'Flags': dbus.UInt64(0)}]");
    // Two releases for one device still make a single update, which carries 1.2, the first listed
    // and the higher.
    bus->add_method(fwupd, "/", fwupd, "GetUpgrades", "s", "aa{sv}",
                    "ret = [{'Version': '1.2', 'Summary': 'Fixes wake from sleep'}, {'Version': '1.1'}]");
    // State 3 is expected to read as a failure with its error text, and state 4 as waiting for a
    // restart, in the order sent.
    bus->add_method(fwupd, "/", fwupd, "GetHistory", "", "aa{sv}",
                    "ret = [{'Name': 'Dock', 'UpdateState': dbus.UInt32(3), 'Version': '2.0', "
                    "'UpdateError': 'device was unplugged'}, {'Name': 'System Firmware', "
                    "'UpdateState': dbus.UInt32(4), 'VersionOld': '1.0', 'Version': '1.2'}]");

    auto updates = services.firmware->get_firmware_updates();
    ASSERT_TRUE(updates) << updates.error().text;
    ASSERT_EQ(updates->size(), 1u);
    EXPECT_EQ(updates->front().device_name, "System Firmware");
    EXPECT_EQ(updates->front().current_version, "1.0");
    EXPECT_EQ(updates->front().new_version, "1.2");
    EXPECT_EQ(updates->front().requirements, std::vector<std::string>{"Connect AC power"});
    auto asked = bus->call_args(fwupd, "/", "GetUpgrades");
    // Only abc is asked about: the mouse, with no flags set, costs no call.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().at(0).get<std::string>(), "abc");

    auto history = services.firmware->get_firmware_history();
    ASSERT_TRUE(history) << history.error().text;
    ASSERT_EQ(history->size(), 2u);
    EXPECT_EQ(history->front().text, "Update failed");
    EXPECT_EQ(history->front().error, "device was unplugged");
    EXPECT_FALSE(history->front().awaiting_restart);
    // Written, and run only after the machine restarts.
    EXPECT_EQ(history->back().text, "Waiting for a restart");
    EXPECT_TRUE(history->back().awaiting_restart);
}

} // namespace
} // namespace system_backend
