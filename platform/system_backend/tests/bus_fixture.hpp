#pragma once

// A private D-Bus daemon standing in for the system bus, with
// python-dbusmock services on it. Test support only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <sdbus-c++/sdbus-c++.h>

#include "base/testing/scoped_env.hpp"

namespace system_backend::testing {

class MockBus {
public:
    // Starts the daemon and points DBUS_SYSTEM_BUS_ADDRESS at it for this
    // process; fails the test (and answers null) when it cannot.
    static std::unique_ptr<MockBus> start();
    ~MockBus();
    MockBus(const MockBus&) = delete;
    MockBus& operator=(const MockBus&) = delete;

    const std::string& address() const { return address_; }

    // A dbusmock template ("bluez5", "timedated", ..., or the path of a
    // template file) owning `bus_name`, with its parameters as JSON; returns
    // once the name is on the bus. With `log`, the mock writes there a line
    // for each call it receives, property reads (GetAll) among them.
    bool start_template(const std::string& template_name, const std::string& bus_name,
                        const std::optional<std::string>& parameters = std::nullopt,
                        const std::optional<std::string>& log = std::nullopt);
    // A generic mock object: `interface` at `path`, owning `bus_name`.
    bool start_object(const std::string& bus_name, const std::string& path, const std::string& interface);
    // AccountsService as a generic mock: its accounts are objects named
    // after them, found by FindUserByName (an error for a name it does not
    // hold).
    bool start_accounts_service();
    // An account of that mock, whose methods set its role and automatic
    // login.
    void add_account(const std::string& name, std::uint64_t uid, bool administrator);
    // Stops the mock owning `bus_name` and waits until the name is gone.
    void stop(const std::string& bus_name);
    // Freezes the mock owning `bus_name` (SIGSTOP): its name stays on the
    // bus and no call to it is answered. `resume` lets it go on.
    void pause(const std::string& bus_name);
    void resume(const std::string& bus_name);
    // Stops the bus daemon itself (its mocks stay, cut off): the system's
    // message bus is gone.
    void stop_daemon();
    // Freezes the bus daemon itself (SIGSTOP): connections stay open and
    // nothing on the bus is answered, or routed, until `resume_daemon`.
    void pause_daemon();
    void resume_daemon();

    // A connection of the test's own to the private bus.
    sdbus::IConnection& connection() { return *connection_; }

    // The names of the methods the mock object at `path` was called with,
    // in order (dbusmock's call log).
    std::vector<std::string> calls(const std::string& bus_name, const std::string& path);
    // The arguments of each call of `method` there, in order.
    std::vector<std::vector<sdbus::Variant>> call_args(const std::string& bus_name, const std::string& path,
                                                       const std::string& method);
    // Adds a method to the mock object at `path`, its body Python.
    void add_method(const std::string& bus_name, const std::string& path, const std::string& interface,
                    const std::string& name, const std::string& in, const std::string& out, const std::string& code);
    sdbus::Variant property(const std::string& bus_name, const std::string& path, const std::string& interface,
                            const std::string& name);

    template <typename... Args>
    sdbus::MethodReply call(const std::string& bus_name, const std::string& path, const std::string& interface,
                            const std::string& method, const Args&... args)
    {
        auto proxy = sdbus::createProxy(*connection_, bus_name, path);
        auto message = proxy->createMethodCall(interface, method);
        if constexpr (sizeof...(Args) > 0)
            (message << ... << args);
        return proxy->callMethod(message, 10'000'000);
    }

private:
    MockBus() = default;
    bool wait_for_name(const std::string& bus_name, pid_t pid, bool present);
    bool spawn_mock(const std::string& bus_name, const std::vector<std::string>& args);

    struct Mock {
        std::string bus_name;
        pid_t pid = -1;
    };
    pid_t daemon_ = -1;
    std::string address_;
    std::vector<Mock> mocks_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::optional<vesk::testing::ScopedEnv> system_bus_;
};

// NetworkManager's names and numbers on the mock bus, as the network tests
// use them.
namespace network_mock {
inline constexpr const char* nm = "org.freedesktop.NetworkManager";
inline constexpr const char* nm_path = "/org/freedesktop/NetworkManager";
inline constexpr const char* mock = "org.freedesktop.DBus.Mock";
inline constexpr std::int32_t activated = 100;
inline constexpr std::uint32_t wpa_psk = 0x100;
} // namespace network_mock

} // namespace system_backend::testing
