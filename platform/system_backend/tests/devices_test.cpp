/*
 * Checks SIM unlocking and display control by running the real services against mock D-Bus
 * services. Each test brings up the private bus before it creates the services, then compares both
 * the returned values or error texts and the mock's call log, which tells a request refused
 * locally from one that was sent. The ModemManager mock keeps its lock state and remaining
 * attempts between calls, so the order of the PINs within a test matters.
 */
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using testing::MockBus;

constexpr const char* mock = "org.freedesktop.DBus.Mock";

TEST(ModemMock, TheSimIsUnlockedWithItsPinAndAWrongOneCostsAnAttempt)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    // The parameter makes the template's SIM start out waiting for its PIN.
    ASSERT_TRUE(bus->start_template("ofono", "org.ofono", R"({"PinRequired": "pin"})"));
    auto services = system_services();
    auto sims = services.modem->list_mobile_sims();
    ASSERT_TRUE(sims) << sims.error().text;
    ASSERT_EQ(sims->size(), 1u);
    EXPECT_EQ(sims->front().state, "locked");
    // A copy, since the list is not needed again. The id doubles as the object path under which
    // the mock logs its calls.
    const auto id = sims->front().id;

    EXPECT_EQ(services.modem->unlock_mobile_sim_on(id, vesk::SecretString("12")).error().text,
              "A SIM PIN is 4 to 8 digits");
    EXPECT_EQ(services.modem->unlock_mobile_sim_on(id, vesk::SecretString("0000")).error().text,
              "Wrong PIN; 2 attempts left");
    ASSERT_TRUE(services.modem->unlock_mobile_sim_on(id, vesk::SecretString("1234")));
    auto calls = bus->calls("org.ofono", id);
    // "0000" and "1234" were sent. "12" is too short and must be refused before it reaches the
    // modem, where it could cost an attempt.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EnterPin"), 2);
}

// ModemManager as a generic mock: one modem with a locked SIM (right PIN
// "1234"), one without a card, and an object manager listing them.
struct ModemManagerMock : ::testing::Test {
    static constexpr const char* name = "org.freedesktop.ModemManager1";
    static constexpr const char* root = "/org/freedesktop/ModemManager1";
    // Serves both as the SIM's object path on the bus and as the id the services are expected to
    // give it.
    static constexpr const char* sim = "/org/freedesktop/ModemManager1/SIM/0";

    // The steps build on each other: the root object must exist before methods can be added to it,
    // and Build must run before SendPin is added, because it creates the SIM object. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_object(name, root, name));
        // Built from the mock's live objects, so a property changed by SendPin shows up in the
        // next listing. The trailing slash in the prefix leaves the root object out.
        bus->add_method(name, root, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", "", "a{oa{sa{sv}}}",
                        "ret = {}\n"
                        "for p in objects:\n"
                        "    if p.startswith('/org/freedesktop/ModemManager1/'):\n"
                        "        ret[dbus.ObjectPath(p)] = objects[p].props");
        // The objects are made in Python because their properties need exact D-Bus types, such as
        // a uint32 to uint32 dictionary inside a variant. Modem 0 starts with three attempts for
        // lock 2; modem 1 has the path '/' as its SIM, which stands for no card.
        bus->add_method(name, root, "org.vesk.Test", "Build", "", "",
                        "modem = '/org/freedesktop/ModemManager1/Modem/0'\n"
                        "self.AddObject(modem, 'org.freedesktop.ModemManager1.Modem', {"
                        "'Sim': dbus.ObjectPath('/org/freedesktop/ModemManager1/SIM/0'), "
                        "'UnlockRequired': dbus.UInt32(2), 'State': dbus.Int32(2), "
                        "'UnlockRetries': dbus.Dictionary({dbus.UInt32(2): dbus.UInt32(3)}, signature='uu')}, [])\n"
                        "self.AddObject('/org/freedesktop/ModemManager1/Modem/1', 'org.freedesktop.ModemManager1.Modem', "
                        "{'Sim': dbus.ObjectPath('/'), 'UnlockRequired': dbus.UInt32(1)}, [])\n"
                        "self.AddObject('/org/freedesktop/ModemManager1/SIM/0', 'org.freedesktop.ModemManager1.Sim', "
                        "{'OperatorName': 'Vodafone UK'}, [])");
        bus->call(name, root, "org.vesk.Test", "Build");
        // A wrong PIN costs an attempt; the last one blocks the card.
        bus->add_method(name, sim, "org.freedesktop.ModemManager1.Sim", "SendPin", "s", "",
                        "m = objects['/org/freedesktop/ModemManager1/Modem/0']\n"
                        "i = 'org.freedesktop.ModemManager1.Modem'\n"
                        "if args[0] == '1234':\n"
                        "    m.Set(i, 'UnlockRequired', dbus.UInt32(1))\n"
                        "else:\n"
                        "    left = m.Get(i, 'UnlockRetries')[dbus.UInt32(2)] - 1\n"
                        "    m.Set(i, 'UnlockRetries', dbus.Dictionary({dbus.UInt32(2): dbus.UInt32(left)}, signature='uu'))\n"
                        "    if left == 0:\n"
                        "        m.Set(i, 'UnlockRequired', dbus.UInt32(4))\n"
                        "    raise dbus.exceptions.DBusException('Incorrect password', "
                        "name='org.freedesktop.ModemManager1.Error.MobileEquipment.IncorrectPassword')");
        services = system_services();
    }
    // Counts the PINs that reached the card, right or wrong.
    long pins_sent()
    {
        auto calls = bus->calls(name, sim);
        return std::count(calls.begin(), calls.end(), "SendPin");
    }

    // Declared before the services, so it outlives them when the fixture is torn down.
    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
};

TEST_F(ModemManagerMock, WithoutOfonoTheSimIsUnlockedThroughModemManager)
{
    auto sims = services.modem->list_mobile_sims();
    ASSERT_TRUE(sims) << sims.error().text;
    ASSERT_EQ(sims->size(), 1u) << "the modem without a card has no SIM";
    EXPECT_EQ(sims->front().id, sim);
    // The label joins the operator's name with a number counted from one, so SIM/0 appears as SIM
    // 1.
    EXPECT_EQ(sims->front().label, "Vodafone UK (SIM 1)");
    EXPECT_EQ(sims->front().state, "locked");

    // Four characters, so the length is right; the letter alone must get it refused.
    EXPECT_EQ(services.modem->unlock_mobile_sim_on(sim, vesk::SecretString("12a4")).error().text,
              "A SIM PIN is 4 to 8 digits");
    EXPECT_EQ(services.modem->unlock_mobile_sim_on(sim, vesk::SecretString("0000")).error().text,
              "Wrong PIN; 2 attempts left");
    ASSERT_TRUE(services.modem->unlock_mobile_sim_on(sim, vesk::SecretString("1234")));
    EXPECT_EQ(services.modem->list_mobile_sims()->front().state, "ready");
    // The value in force: no further PIN goes to the card.
    ASSERT_TRUE(services.modem->unlock_mobile_sim_on(sim, vesk::SecretString("1234")));
    // "0000" and the first "1234". Neither the malformed PIN nor the repeated one was sent.
    EXPECT_EQ(pins_sent(), 2);
}

TEST_F(ModemManagerMock, TheLastWrongPinBlocksTheSimAndItSaysSo)
{
    EXPECT_EQ(services.modem->unlock_mobile_sim_on(sim, vesk::SecretString("0000")).error().text,
              "Wrong PIN; 2 attempts left");
    EXPECT_EQ(services.modem->unlock_mobile_sim_on(sim, vesk::SecretString("0000")).error().text,
              "Wrong PIN; 1 attempt left");
    // The third failure takes the count from 1 to 0, and the mock then changes the lock to 4. The
    // message has to report the block instead of "0 attempts left".
    EXPECT_EQ(services.modem->unlock_mobile_sim_on(sim, vesk::SecretString("0000")).error().text,
              "Wrong PIN. The SIM is now blocked and needs its PUK");
    EXPECT_EQ(services.modem->list_mobile_sims()->front().state, "blocked");
    // Even the right PIN is refused now, and without asking the card: the count below stays at 3.
    EXPECT_EQ(services.modem->unlock_mobile_sim_on(sim, vesk::SecretString("1234")).error().text,
              "The SIM is blocked after too many wrong PINs; it needs its PUK");
    EXPECT_EQ(pins_sent(), 3);

    // With the mock gone, neither modem service is on the bus, and listing must give an error, not
    // an empty list.
    bus->stop(name);
    EXPECT_EQ(services.modem->list_mobile_sims().error().text, "Mobile broadband is unavailable on this device");
}

TEST(DisplayMock, TheBacklightIsSetThroughTheSessionAndTheSensorIsAsked)
{
    vesk::testing::TempDir root;
    auto panel = root.path() / "sys/class/backlight/panel0";
    std::filesystem::create_directories(panel);
    // 300 of 1000 is read back as the fraction 0.3, whereas set_brightness takes a percentage.
    std::ofstream(panel / "brightness") << "300\n";
    std::ofstream(panel / "max_brightness") << "1000\n";
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    // Must equal the session id given to AddSession below, so that the backend finds its session
    // in logind.
    vesk::testing::ScopedEnv session{"XDG_SESSION_ID", "c1"};

    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    auto services = system_services();
    // Asked before and after the sensor service starts, on the same services object, so an early
    // "no" must not be remembered.
    EXPECT_FALSE(services.display->has_ambient_light_sensor());
    ASSERT_TRUE(bus->start_template("iio-sensors-proxy", "net.hadess.SensorProxy", R"({"has_ambient_light": true})"));
    EXPECT_TRUE(services.display->has_ambient_light_sensor());

    EXPECT_FLOAT_EQ(services.display->get_brightness().value(), 0.3f);
    ASSERT_TRUE(bus->start_template("logind", "org.freedesktop.login1"));
    std::string session_path;
    bus->call("org.freedesktop.login1", "/org/freedesktop/login1", mock, "AddSession", std::string("c1"),
              std::string("seat0"), std::uint32_t{1000}, std::string("ada"), true)
        .operator>>(session_path);
    // Adds a SetBrightness with an empty body: it changes nothing and returns nothing, but the
    // call is logged. The backlight file therefore stays at 300, and the log is what shows that
    // the request went through the session.
    bus->call("org.freedesktop.login1", session_path, mock, "AddMethod", std::string("org.freedesktop.login1.Session"),
              std::string("SetBrightness"), std::string("ssu"), std::string(""), std::string(""));
    ASSERT_TRUE(services.display->set_brightness(70.0f));
    auto calls = bus->calls("org.freedesktop.login1", session_path);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetBrightness"), 1);
    EXPECT_EQ(services.display->set_brightness(140.0f).error().text, "The brightness is a percentage from 0 to 100");
}

} // namespace
} // namespace system_backend
