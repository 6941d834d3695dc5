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
    ASSERT_TRUE(bus->start_template("ofono", "org.ofono", R"({"PinRequired": "pin"})"));
    auto services = system_services();
    auto sims = services.modem->list_mobile_sims();
    ASSERT_TRUE(sims) << sims.error().text;
    ASSERT_EQ(sims->size(), 1u);
    EXPECT_EQ(sims->front().state, "locked");
    const auto id = sims->front().id;

    EXPECT_EQ(services.modem->unlock_mobile_sim_on(id, vesk::SecretString("12")).error().text,
              "A SIM PIN is 4 to 8 digits");
    EXPECT_EQ(services.modem->unlock_mobile_sim_on(id, vesk::SecretString("0000")).error().text,
              "Wrong PIN; 2 attempts left");
    ASSERT_TRUE(services.modem->unlock_mobile_sim_on(id, vesk::SecretString("1234")));
    auto calls = bus->calls("org.ofono", id);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EnterPin"), 2);
}

TEST(DisplayMock, TheBacklightIsSetThroughTheSessionAndTheSensorIsAsked)
{
    vesk::testing::TempDir root;
    auto panel = root.path() / "sys/class/backlight/panel0";
    std::filesystem::create_directories(panel);
    std::ofstream(panel / "brightness") << "300\n";
    std::ofstream(panel / "max_brightness") << "1000\n";
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv session{"XDG_SESSION_ID", "c1"};

    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    auto services = system_services();
    EXPECT_FALSE(services.display->has_ambient_light_sensor());
    ASSERT_TRUE(bus->start_template("iio-sensors-proxy", "net.hadess.SensorProxy", R"({"has_ambient_light": true})"));
    EXPECT_TRUE(services.display->has_ambient_light_sensor());

    EXPECT_FLOAT_EQ(services.display->get_brightness().value(), 0.3f);
    ASSERT_TRUE(bus->start_template("logind", "org.freedesktop.login1"));
    std::string session_path;
    bus->call("org.freedesktop.login1", "/org/freedesktop/login1", mock, "AddSession", std::string("c1"),
              std::string("seat0"), std::uint32_t{1000}, std::string("ada"), true)
        .operator>>(session_path);
    bus->call("org.freedesktop.login1", session_path, mock, "AddMethod", std::string("org.freedesktop.login1.Session"),
              std::string("SetBrightness"), std::string("ssu"), std::string(""), std::string(""));
    ASSERT_TRUE(services.display->set_brightness(70.0f));
    auto calls = bus->calls("org.freedesktop.login1", session_path);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetBrightness"), 1);
    EXPECT_EQ(services.display->set_brightness(140.0f).error().text, "The brightness is a percentage from 0 to 100");
}

} // namespace
} // namespace system_backend
