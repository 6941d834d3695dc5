// A service's coming onto the system bus and leaving it, seen by the watch
// a page uses to ask a missing service again only once it is there.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using testing::MockBus;

// Counts the watch's calls, which come on a thread of the service layer.
struct Changes {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;

    std::function<void()> callback()
    {
        return [this] {
            {
                std::lock_guard guard(mutex);
                ++count;
            }
            arrived.notify_all();
        };
    }
    // Waits until `done` holds after a change; false when none came in time.
    bool wait_until(const std::function<bool()>& done)
    {
        std::unique_lock guard(mutex);
        return arrived.wait_for(guard, std::chrono::seconds(30), [&] { return done(); });
    }
};

TEST(ServicePresence, AServiceIsSeenComingOntoTheBusAndLeavingIt)
{
    struct Case {
        const char* template_name;
        const char* bus_name;
        std::function<std::shared_ptr<os_actions::ServicePresence>(const os_actions::Services&)> presence;
    };
    const Case cases[] = {
        {"bluez5", "org.bluez", [](const os_actions::Services& s) { return s.bluez->presence(); }},
        {"networkmanager", "org.freedesktop.NetworkManager",
         [](const os_actions::Services& s) { return s.network->presence(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus_name);
        auto bus = MockBus::start();
        ASSERT_TRUE(bus);
        auto services = system_services();
        auto presence = c.presence(services);
        ASSERT_NE(presence, nullptr);
        Changes changes;
        auto watch = presence->watch(changes.callback());
        ASSERT_TRUE(watch) << watch.error().text;
        EXPECT_EQ((*watch)->present(), false);

        ASSERT_TRUE(bus->start_template(c.template_name, c.bus_name));
        EXPECT_TRUE(changes.wait_until([&] { return (*watch)->present() == true; })) << "the arrival was not seen";
        bus->stop(c.bus_name);
        EXPECT_TRUE(changes.wait_until([&] { return (*watch)->present() == false; })) << "the leaving was not seen";

        // A watch made while the service is there says so at once.
        ASSERT_TRUE(bus->start_template(c.template_name, c.bus_name));
        auto later = presence->watch([] {});
        ASSERT_TRUE(later) << later.error().text;
        EXPECT_EQ((*later)->present(), true);
    }
}

// The bus itself goes away under a watch: the watch says it no longer sees,
// and nothing else happens (no thread of the service layer ends the
// program).
TEST(ServicePresence, AWatchWhoseBusGoesAwaySaysItNoLongerSees)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    auto services = system_services();
    Changes changes;
    auto watch = services.bluez->presence()->watch(changes.callback());
    ASSERT_TRUE(watch) << watch.error().text;
    bus.reset();
    EXPECT_TRUE(changes.wait_until([&] { return !(*watch)->present().has_value(); }));
}

} // namespace
} // namespace system_backend
