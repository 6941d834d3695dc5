// How a change the user asked for reaches a service and how its refusals and
// errors come back: the password prompt is allowed, a refusal is one
// sentence naming the change, and a service's long error text is cut to its
// first sentence with the rest on standard error.

#include "vesk_test_source_dir.hpp"

#include <atomic>

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include "base/testing/scoped_env.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using testing::MockBus;

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* timedate_service = "org.freedesktop.timedate1";
constexpr const char* timedate_object = "/org/freedesktop/timedate1";

// Borrows the fixture tree of the os_actions tests, used below as VESK_SYSTEM_ROOT.
std::string answers_zone_root() { return std::string(vesk_test_source_dir()) + "/../os_actions/tests/fixtures/zoneroot"; }

struct TimeChanges : ::testing::Test {
    void SetUp() override
    {
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        // The clock starts at UTC with NTP on, so the changes the tests ask for, Europe/London and
        // NTP off, both differ from the current state.
        ASSERT_TRUE(bus->start_template("timedated", timedate_service, R"({"Timezone": "UTC", "NTP": true})"));
        services = system_services();
    }
    // Replaces a method of the mock with `code`.
    void answer(const std::string& method, const std::string& in, const std::string& code)
    {
        // The empty output signature means the method returns nothing. The input signature must
        // match what the service sends: "sb" for SetTimezone, "bb" for SetNTP.
        bus->add_method(timedate_service, timedate_object, timedate_service, method, in, "", code);
    }

    // Set while the fixture is constructed, so before SetUp builds the services, and restored
    // after services and bus are gone, since members are destroyed in reverse order.
    vesk::testing::ScopedEnv root{"VESK_SYSTEM_ROOT", answers_zone_root()};
    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
};

TEST_F(TimeChanges, TheServiceMayAskForThePassword)
{
    ASSERT_TRUE(services.time->set_timezone("Europe/London"));
    ASSERT_TRUE(services.time->set_ntp(false));
    for (const auto* method : {"SetTimezone", "SetNTP"}) {
        // One entry per recorded call, each a list of arguments. Both methods take the new value
        // first and the interactive flag second, hence the size check before reading index 1.
        auto calls = bus->call_args(timedate_service, timedate_object, method);
        ASSERT_EQ(calls.size(), 1u) << method;
        ASSERT_EQ(calls.front().size(), 2u) << method;
        EXPECT_TRUE(calls.front()[1].get<bool>()) << method << " was not interactive";
    }
}

TEST_F(TimeChanges, ARefusalIsOneSentenceNamingTheChange)
{
    struct Case {
        const char* error_name;
    };
    const Case cases[] = {
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"},
        {"org.freedesktop.DBus.Error.AccessDenied"},
        {"org.freedesktop.PolicyKit1.Error.NotAuthorized"},
    };
    for (const auto& c : cases) {
        // Each error name is raised with the same message, "Access denied". The expected sentences
        // do not contain it, so they must come from the kind of error and the change that was
        // asked for.
        const std::string raise = std::string("raise dbus.exceptions.DBusException('Access denied', name='") +
                                  c.error_name + "')";
        answer("SetTimezone", "sb", raise);
        answer("SetNTP", "bb", raise);
        auto zone = services.time->set_timezone("Europe/London");
        ASSERT_FALSE(zone) << c.error_name;
        EXPECT_EQ(zone.error().text, "Changing the time zone needs an administrator's password.") << c.error_name;
        auto ntp = services.time->set_ntp(false);
        ASSERT_FALSE(ntp) << c.error_name;
        EXPECT_EQ(ntp.error().text, "Changing automatic time needs an administrator's password.") << c.error_name;
    }
}

TEST_F(TimeChanges, ALongErrorTextShowsItsFirstSentenceAndLogsTheRest)
{
    struct Case {
        const char* name;
        std::string code;
        std::string shown;
        std::string logged;  // a part of standard error; empty: nothing written
    };
    // The doubled backslash reaches Python as \n, so that case has a real line break after the
    // first sentence. The traceback case must show the exception at its end, not its opening line.
    // The last case has no full stop, and none may be added.
    const Case cases[] = {
        {"python traceback", "raise ValueError('the zone file is damaged. Try again')",
         "ValueError: the zone file is damaged.", "Traceback (most recent call last)"},
        {"several lines", "raise dbus.exceptions.DBusException('The clock is busy.\\nDetails follow', name='org.example.Busy')",
         "The clock is busy.", "Details follow"},
        {"several sentences", "raise dbus.exceptions.DBusException('The clock is busy. Ask later.', name='org.example.Busy')",
         "The clock is busy.", "Ask later."},
        {"one sentence", "raise dbus.exceptions.DBusException('The clock is busy', name='org.example.Busy')",
         "The clock is busy", ""},
    };
    for (const auto& c : cases) {
        answer("SetTimezone", "sb", c.code);
        ::testing::internal::CaptureStderr();
        auto zone = services.time->set_timezone("Europe/London");
        // Collected before the first assertion: a fatal failure returns from the test, and
        // standard error would otherwise stay redirected.
        auto logged = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(zone) << c.name;
        EXPECT_EQ(zone.error().text, c.shown) << c.name;
        // Needs its own branch because searching for an empty string succeeds in any text, so the
        // find below could not show that nothing was written.
        if (c.logged.empty())
            EXPECT_EQ(logged, "") << c.name;
        else
            EXPECT_NE(logged.find(c.logged), std::string::npos) << c.name << ": " << logged;
    }
}

// dbusmock does not let its methods see the message's flags: this stand-in
// for timedate_service, on the same private bus, records the flag of each call.
class FlagRecordingTimedated {
public:
    // Connects to whatever the system bus is at that moment and claims the service's name there,
    // so the mock bus has to be started first.
    FlagRecordingTimedated() : connection_(sdbus::createSystemBusConnection(timedate_service))
    {
        object_ = sdbus::createObject(*connection_, timedate_object);
        object_->registerMethod(timedate_service, "SetTimezone", "sb", "", [this](sdbus::MethodCall call) {
            // Both values are stored before the reply is sent, so a caller that has its answer can
            // already read them. Without the reply the caller would wait until its time-out.
            interactive_flag_ = flag_of(call);
            calls_++;
            call.createReply().send();
        });
        object_->registerProperty("Timezone").onInterface(timedate_service).withGetter([] { return std::string("UTC"); });
        object_->finishRegistration();
        // Started after registration is finished, so the object is complete before the loop's own
        // thread begins to serve calls.
        connection_->enterEventLoopAsync();
    }
    // The handler uses this object from the loop's thread, so the loop is stopped before any
    // member is destroyed.
    ~FlagRecordingTimedated() { connection_->leaveEventLoop(); }

    int calls() const { return calls_; }
    bool interactive() const { return interactive_flag_; }

private:
    // Reaches the protected message pointer in sdbus. Naming msg_ through a derived class is
    // allowed, and the resulting member pointer has the base class's type, so it applies to a
    // plain MethodCall. No Access object is ever created.
    struct Access : sdbus::MethodCall {
        static void* raw(sdbus::MethodCall& message)
        {
            constexpr auto member = &Access::msg_;
            return message.*member;
        }
    };
    static bool flag_of(sdbus::MethodCall& call)
    {
        // sd-bus returns a negative number on failure, so comparing with 0 counts an error as flag
        // not set.
        return sd_bus_message_get_allow_interactive_authorization(static_cast<sd_bus_message*>(Access::raw(call))) > 0;
    }

    // Declared before the object so that it is destroyed after it.
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    // Atomic because the loop's thread writes them while the test's thread reads them.
    std::atomic<int> calls_{0};
    std::atomic<bool> interactive_flag_{false};
};

TEST(InteractiveAuthorization, TheCallCarriesTheFlag)
{
    vesk::testing::ScopedEnv root{"VESK_SYSTEM_ROOT", answers_zone_root()};
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    // Claims the name after the bus is up and before the services are built, so the change below
    // finds it there.
    FlagRecordingTimedated stand_in;
    auto services = system_services();
    auto set = services.time->set_timezone("Europe/London");
    ASSERT_TRUE(set) << set.error().text;
    EXPECT_EQ(stand_in.calls(), 1);
    EXPECT_TRUE(stand_in.interactive());
}

} // namespace
} // namespace system_backend
