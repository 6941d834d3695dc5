#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "system_backend/module.hpp"

namespace system_backend {
namespace {

TEST(SystemBackendModule, LoadsTheBuildsModuleWithEveryService)
{
    // Through the search the program itself uses.
    auto services = load_system_services();
    ASSERT_TRUE(services) << services.error().text;
    EXPECT_TRUE(services->bluez && services->network && services->modem && services->display && services->audio &&
                services->power && services->battery && services->battery_history && services->printing &&
                services->time && services->users && services->firmware && services->privacy && services->tools &&
                services->dispatcher && services->media);
}

TEST(SystemBackendModule, ACallReachesTheBusThroughTheModule)
{
    auto bus = testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("bluez5", "org.bluez"));
    bus->call("org.bluez", "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));

    auto services = load_system_services({.call_timeout = std::chrono::seconds(10)});
    ASSERT_TRUE(services) << services.error().text;
    auto powered = services->bluez->is_powered();
    ASSERT_TRUE(powered) << powered.error().text;
    EXPECT_TRUE(*powered);
}

TEST(SystemBackendModule, AFileThatIsNoModuleIsRefusedWithItsName)
{
    vesk::testing::TempDir dir;
    const auto text_file = dir.path() / "vesk-system-backend.so";
    std::ofstream(text_file) << "not a module\n";
    const std::filesystem::path cases[] = {dir.path() / "missing.so", text_file};
    for (const auto& path : cases) {
        auto services = load_system_services_from(path);
        ASSERT_FALSE(services) << path;
        EXPECT_NE(services.error().text.find(path.string()), std::string::npos) << services.error().text;
    }
}

} // namespace
} // namespace system_backend
