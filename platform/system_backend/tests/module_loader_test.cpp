/*
 * Loads the services through the module loader and checks that what comes back works: the table is
 * complete, a call reaches a mocked bus, a given limit takes effect, and a file that cannot be
 * loaded gives an error naming it. Where a test needs a mocked bus or a printing server, it is set
 * up before the load, so the services find it from the start.
 */
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/unique_fd.hpp"
#include "bus_fixture.hpp"
#include "system_backend/module.hpp"

namespace system_backend {
namespace {

TEST(SystemBackendModule, LoadsTheBuildsModuleWithEveryService)
{
    // Through the search the program itself uses.
    auto services = load_system_services();
    ASSERT_TRUE(services) << services.error().text;
    // Each pointer is tested because a service the module left out would be null here.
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

// Every limit the program sets reaches the services the module makes, not
// only the bus's: the printing scheduler here takes the connection and never
// answers, and the call ends as timed out at the limit given, long before the
// printing client's own ten seconds.
TEST(SystemBackendModule, TheLimitsGivenReachTheModulesServices)
{
    vesk::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 is left in the zeroed address, so the kernel picks a free one and getsockname reads
    // it back. Nothing calls accept: the backlog completes the connection, and the client then
    // waits for an answer.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_TRUE(listener.valid());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    vesk::testing::ScopedEnv server{"CUPS_SERVER", fmt::format("127.0.0.1:{}", ntohs(address.sin_port))};

    auto services = load_system_services({.printing_answer_limit = std::chrono::milliseconds(300)});
    ASSERT_TRUE(services) << services.error().text;
    const auto asked = std::chrono::steady_clock::now();
    auto queues = services->printing->queues();
    const auto waited = std::chrono::steady_clock::now() - asked;
    ASSERT_FALSE(queues);
    EXPECT_EQ(queues.error().kind, vesk::ErrorKind::TimedOut) << queues.error().text;
    // The bound lies between the 300 ms asked for and the client's own ten seconds, so it tells
    // which limit ended the call without depending on a fast machine.
    EXPECT_LT(waited, std::chrono::seconds(9));
}

TEST(SystemBackendModule, AFileThatIsNoModuleIsRefusedWithItsName)
{
    vesk::testing::TempDir dir;
    const auto text_file = dir.path() / "vesk-system-backend.so";
    std::ofstream(text_file) << "not a module\n";
    // One path does not exist; the other exists under a module's name but holds plain text. Both
    // must fail in the same way, as an error carrying the path.
    const std::filesystem::path cases[] = {dir.path() / "missing.so", text_file};
    for (const auto& path : cases) {
        auto services = load_system_services_from(path);
        ASSERT_FALSE(services) << path;
        EXPECT_NE(services.error().text.find(path.string()), std::string::npos) << services.error().text;
    }
}

} // namespace
} // namespace system_backend
