#pragma once

// Calls to the system services on the system D-Bus, each bounded by a
// time-out. Private to this library.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "base/interface_thread.hpp"
#include "base/result.hpp"
#include "base/service_failure.hpp"

namespace system_backend::detail {

using Properties = std::map<std::string, sdbus::Variant>;
using ManagedObjects = std::map<sdbus::ObjectPath, std::map<std::string, Properties>>;

// Lets the service ask the user for their password (polkit) before it
// answers, instead of refusing outright.
void allow_interactive_authorization(sdbus::MethodCall& message);

// Where a call goes and how its service is named when it cannot be reached.
struct Target {
    std::string service;      // "org.bluez"
    vesk::ServiceNames names; // vesk::services::bluetooth
};

// How long opening a connection may take before calls answer that the
// system's message bus is not answering: a bus that accepts and never
// answers would otherwise hold the caller for ever.
inline constexpr std::chrono::milliseconds default_connect_limit{3000};

using vesk::bus_down_text;

// Connections to the system bus, reused between calls. A call takes a free
// connection (or opens one), so a long call (pairing) never holds up the
// others, and no connection is used by two threads at once. Connections are
// opened on a thread of their own, the first one as soon as the bus is made.
class Bus {
public:
    explicit Bus(std::chrono::milliseconds timeout,
                 std::chrono::milliseconds connect_limit = default_connect_limit);

    std::chrono::milliseconds timeout() const { return timeout_; }

    // Runs `body` with a proxy for `path` of the target's service. sdbus
    // errors become the failure texts of this layer, each with its kind; a
    // refusal of the user's rights reads "<doing> needs an administrator's
    // password.". A bus that cannot be reached fails as `bus_down_text`.
    template <typename T, typename Body>
    vesk::Result<T> with_proxy(const Target& target, const std::string& path, Body&& body,
                               std::string_view doing = {})
    {
        vesk::refuse_on_interface_thread("D-Bus call to", target.service);
        auto connection = take();
        if (!connection)
            return std::unexpected(connection.error());
        try {
            auto proxy = sdbus::createProxy(**connection, target.service, path);
            T value = body(*proxy);
            give_back(std::move(*connection));
            return value;
        } catch (const sdbus::Error& error) {
            auto failure = translate(target, error, doing);
            // A connection the bus dropped is not kept for the next call.
            if (failure.kind != vesk::ErrorKind::BusDown)
                give_back(std::move(*connection));
            return std::unexpected(std::move(failure));
        }
    }

    // A method call whose reply is ignored. Every such call is a change the
    // user asked for, so the service may ask them for a password.
    template <typename... Args>
    vesk::Status call(const Target& target, const std::string& path, const std::string& interface,
                      const std::string& method, std::chrono::milliseconds timeout, const Args&... args)
    {
        return call_privileged({}, target, path, interface, method, timeout, args...);
    }

    // As `call`, for a change the service guards with the administrator's
    // rights: `doing` names it in the refusal ("Changing the time zone").
    template <typename... Args>
    vesk::Status call_privileged(std::string_view doing, const Target& target, const std::string& path,
                                 const std::string& interface, const std::string& method,
                                 std::chrono::milliseconds timeout, const Args&... args)
    {
        auto done = with_proxy<bool>(
            target, path,
            [&](sdbus::IProxy& proxy) {
                auto message = proxy.createMethodCall(interface, method);
                allow_interactive_authorization(message);
                if constexpr (sizeof...(Args) > 0)
                    (message << ... << args);
                proxy.callMethod(message, std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
                return true;
            },
            doing);
        if (!done)
            return std::unexpected(done.error());
        return {};
    }

    vesk::Result<sdbus::Variant> get_property(const Target& target, const std::string& path,
                                              const std::string& interface, const std::string& name);
    vesk::Result<Properties> get_all(const Target& target, const std::string& path, const std::string& interface);
    vesk::Status set_property(const Target& target, const std::string& path, const std::string& interface,
                              const std::string& name, const sdbus::Variant& value);
    vesk::Result<ManagedObjects> managed_objects(const Target& target, const std::string& path);

    vesk::Error translate(const Target& target, const sdbus::Error& error, std::string_view doing = {}) const;

    // A connection of the caller's own, never given back: for one that runs
    // a loop of its own (the pairing agent, a name watch). Opening it waits
    // no longer than the connect limit.
    vesk::Result<std::unique_ptr<sdbus::IConnection>> own_connection() { return take(); }

private:
    vesk::Result<std::unique_ptr<sdbus::IConnection>> take();
    void give_back(std::unique_ptr<sdbus::IConnection> connection);

    struct Opener;

    std::chrono::milliseconds timeout_;
    std::shared_ptr<Opener> opener_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<sdbus::IConnection>> idle_;
};

// Typed reads of a property map; none when absent or of another type.
template <typename T>
std::optional<T> read(const Properties& properties, const std::string& name)
{
    auto found = properties.find(name);
    if (found == properties.end() || !found->second.containsValueOfType<T>())
        return std::nullopt;
    return found->second.get<T>();
}

} // namespace system_backend::detail
