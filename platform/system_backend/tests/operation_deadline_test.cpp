// Every operation on the system bus has one deadline, counted from the moment
// it was asked for: one that waited behind a call to a stuck service fails as
// not answering in time and sends nothing, so the change is not made when the
// service goes on. A bus daemon that stops answering under running
// connections is said as the bus, not as the service (also by the calls of
// the same operation that are not sent once its time is up), and the same
// connections serve again once it goes on.

#include <chrono>

#include <gtest/gtest.h>

#include "base/asked_at.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using testing::MockBus;
using namespace testing::network_mock;

constexpr auto limit = std::chrono::milliseconds(500);

struct Mocked : ::testing::Test {
    void SetUp() override
    {
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("networkmanager", nm));
        bus->call(nm, "/org/freedesktop", mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"), activated);
        services = system_services({.call_timeout = limit, .connect_limit = limit});
    }
    void TearDown() override
    {
        if (bus) {
            bus->resume_daemon();
            bus->resume(nm);
        }
    }
    // Read by the test's own connection, after every call sent before it.
    bool wifi_on() { return bus->property(nm, nm_path, nm, "WirelessEnabled").get<bool>(); }

    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
};

TEST_F(Mocked, AChangeWhoseTimeRanOutWaitingSendsNothing)
{
    ASSERT_EQ(services.network->get_wifi(), true);
    // Asked as long ago as its time-out: it waited that long behind others.
    {
        vesk::AskedAt asked(vesk::AskedClock::now() - limit);
        auto done = services.network->set_wifi(false);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind, vesk::ErrorKind::TimedOut);
        EXPECT_EQ(done.error().text, "The network service did not answer in time");
    }
    EXPECT_TRUE(wifi_on());

    // Asked, then waiting behind a call the stuck service never answers:
    // once that one has failed, the change fails too, and sends nothing
    // that the service could carry out when it goes on.
    bus->pause(nm);
    {
        vesk::AskedAt asked(vesk::AskedClock::now());
        auto before = services.network->get_wifi();
        ASSERT_FALSE(before);
        EXPECT_EQ(before.error().kind, vesk::ErrorKind::TimedOut);
        auto done = services.network->set_wifi(false);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind, vesk::ErrorKind::TimedOut);
    }
    bus->resume(nm);
    EXPECT_TRUE(wifi_on());

    // Asked now, the same change is made.
    vesk::AskedAt asked(vesk::AskedClock::now());
    ASSERT_TRUE(services.network->set_wifi(false));
    EXPECT_FALSE(wifi_on());
}

TEST_F(Mocked, ABusDaemonThatPausesIsSaidAsTheBusAndServesAgainWhenItGoesOn)
{
    ASSERT_EQ(services.network->get_wifi(), true);
    bus->pause_daemon();
    // A connection kept from the reading, and a new one, meet the same bus.
    for (int call = 0; call < 2; ++call) {
        auto down = services.network->get_wifi();
        ASSERT_FALSE(down);
        EXPECT_EQ(down.error().kind, vesk::ErrorKind::BusDown);
        EXPECT_EQ(down.error().text, "The system's message bus is not answering");
    }
    auto change = services.network->set_wifi(false);
    ASSERT_FALSE(change);
    EXPECT_EQ(change.error().kind, vesk::ErrorKind::BusDown);
    bus->resume_daemon();
    EXPECT_EQ(services.network->get_wifi(), true);
    EXPECT_TRUE(wifi_on());
}

TEST_F(Mocked, AnOperationThatMetAStoppedBusSaysTheBusOnceItsTimeIsUp)
{
    ASSERT_EQ(services.network->get_wifi(), true);
    bus->pause_daemon();
    {
        vesk::AskedAt asked(vesk::AskedClock::now());
        auto change = services.network->set_wifi(false);
        ASSERT_FALSE(change);
        EXPECT_EQ(change.error().kind, vesk::ErrorKind::BusDown);
        // Its reading afterwards is not sent, and names the same cause.
        auto after = services.network->get_wifi();
        ASSERT_FALSE(after);
        EXPECT_EQ(after.error().kind, vesk::ErrorKind::BusDown);
    }
    bus->resume_daemon();
    // Another operation whose time is up has met no bus: its service did
    // not answer in time.
    vesk::AskedAt late(vesk::AskedClock::now() - limit);
    auto other = services.network->get_wifi();
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().kind, vesk::ErrorKind::TimedOut);
}

} // namespace
} // namespace system_backend
