// A system bus that accepts connections and never answers, and one whose
// daemon stopped: every service says that the system's message bus is not
// answering, within the connection limit, instead of holding the caller for
// ever or calling the service absent.

#include <filesystem>
#include <functional>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

// A listening socket nobody accepts on: the kernel completes connections
// into its backlog, and nothing is ever read or written.
class SilentSocket {
public:
    SilentSocket()
    {
        char pattern[] = "/tmp/vesk-silent-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        folder_ = pattern;
        path_ = folder_ + "/bus";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 64) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SilentSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }
    bool ready() const { return fd_ >= 0; }
    std::string address() const { return "unix:path=" + path_; }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
};

constexpr std::string_view bus_down = "The system's message bus is not answering";

// Every service of the bus, each asked one way: all say the bus is down.
void expect_bus_down(const os_actions::Services& services)
{
    const vesk::Error said[] = {
        services.bluez->is_powered().error(),
        services.power->get_power_profile().error(),
        services.network->get_wifi().error(),
        services.time->get_ntp().error(),
        services.firmware->get_firmware_updates().error(),
        // The account files know accounts, not who logs in by itself.
        services.users->automatic_login("ada").error(),
    };
    for (const auto& error : said) {
        EXPECT_EQ(error.text, bus_down);
        EXPECT_EQ(error.kind, vesk::ErrorKind::BusDown) << error.text;
    }
    auto battery = services.battery->info();
    EXPECT_EQ(battery.unreadable, std::string(bus_down));
}

TEST(SilentBus, EveryServiceSaysTheBusIsNotAnswering)
{
    SilentSocket socket;
    ASSERT_TRUE(socket.ready());
    vesk::testing::ScopedEnv bus{"DBUS_SYSTEM_BUS_ADDRESS", socket.address()};
    auto services = system_services({.call_timeout = std::chrono::milliseconds(2000),
                                     .connect_limit = std::chrono::milliseconds(500)});
    expect_bus_down(services);
}

// The daemon answered, then stopped: a connection kept from before and a
// new one both find it gone. A service that is absent from a running bus
// is still said as absent.
TEST(StoppedBus, EveryServiceSaysTheBusIsNotAnswering)
{
    auto bus = testing::MockBus::start();
    ASSERT_TRUE(bus);
    auto services = system_services({.call_timeout = std::chrono::milliseconds(2000),
                                     .connect_limit = std::chrono::milliseconds(500)});
    auto absent = services.bluez->is_powered();
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().text, "Bluetooth is unavailable on this device");
    EXPECT_EQ(absent.error().kind, vesk::ErrorKind::Absent);

    bus->stop_daemon();
    expect_bus_down(services);
}

// Each service of the bus absent, stuck (its name held, nothing answered)
// and cut off with the bus daemon: the sentence says which of the three,
// in the service's own words, never one kind for another.
TEST(EachService, SaysWhetherItIsAbsentStuckOrBehindADownBus)
{
    struct Service {
        const char* bus_name;
        std::function<bool(testing::MockBus&)> start;
        std::function<vesk::Error(const os_actions::Services&)> ask;
        const char* absent;
        const char* stuck;
    };
    const auto from_template = [](const char* name, const char* bus_name) {
        return [=](testing::MockBus& bus) { return bus.start_template(name, bus_name); };
    };
    const Service table[] = {
        {"org.bluez", from_template("bluez5", "org.bluez"),
         [](const os_actions::Services& s) { return s.bluez->is_powered().error(); },
         "Bluetooth is unavailable on this device", "The Bluetooth service did not answer in time"},
        {"org.freedesktop.NetworkManager", from_template("networkmanager", "org.freedesktop.NetworkManager"),
         [](const os_actions::Services& s) { return s.network->get_wifi().error(); },
         "Networking is unavailable on this device", "The network service did not answer in time"},
        {"net.hadess.PowerProfiles", from_template("power_profiles_daemon", "net.hadess.PowerProfiles"),
         [](const os_actions::Services& s) { return s.power->get_power_profile().error(); },
         "Power profile control is unavailable on this device", "The power profile service did not answer in time"},
        {"org.freedesktop.UPower", from_template("upower", "org.freedesktop.UPower"),
         [](const os_actions::Services& s) { return s.battery->power_devices().error(); },
         "Battery information is unavailable on this device", "The battery service did not answer in time"},
        {"org.freedesktop.timedate1", from_template("timedated", "org.freedesktop.timedate1"),
         [](const os_actions::Services& s) { return s.time->get_ntp().error(); },
         "The time service is unavailable on this device", "The time service did not answer in time"},
        {"org.freedesktop.fwupd",
         [](testing::MockBus& bus) { return bus.start_object("org.freedesktop.fwupd", "/", "org.freedesktop.fwupd"); },
         [](const os_actions::Services& s) { return s.firmware->get_firmware_updates().error(); },
         "Firmware updating is unavailable on this device", "The firmware update service did not answer in time"},
    };
    auto bus = testing::MockBus::start();
    ASSERT_TRUE(bus);
    auto services = system_services({.call_timeout = std::chrono::milliseconds(300),
                                     .connect_limit = std::chrono::milliseconds(500)});
    for (const auto& service : table) {
        SCOPED_TRACE(service.bus_name);
        const auto absent = service.ask(services);
        EXPECT_EQ(absent.kind, vesk::ErrorKind::Absent);
        EXPECT_EQ(absent.text, service.absent);
        ASSERT_TRUE(service.start(*bus));
        bus->pause(service.bus_name);
        const auto stuck = service.ask(services);
        bus->resume(service.bus_name);
        EXPECT_EQ(stuck.kind, vesk::ErrorKind::TimedOut);
        EXPECT_EQ(stuck.text, service.stuck);
    }
    bus->stop_daemon();
    for (const auto& service : table) {
        SCOPED_TRACE(service.bus_name);
        const auto down = service.ask(services);
        EXPECT_EQ(down.kind, vesk::ErrorKind::BusDown);
        EXPECT_EQ(down.text, bus_down);
    }
}

} // namespace
} // namespace system_backend
