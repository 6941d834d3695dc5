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
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "base/interface_thread.hpp"
#include "base/result.hpp"
#include "base/service_failure.hpp"
#include "shared_reads.hpp"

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
//
// Every operation has one deadline: its time-out counted from the moment it
// was asked for (`vesk::operation_asked_at`; from its first call on a thread
// that is not marked), so time it spent waiting behind other calls counts
// against it. A call whose operation has run out of time fails as not
// answering in time and sends nothing: a change said to have failed is never
// made afterwards. A call that did not answer is told apart from a message
// bus that does not answer by asking the bus daemon itself.
class Bus {
public:
    explicit Bus(std::chrono::milliseconds timeout,
                 std::chrono::milliseconds connect_limit = default_connect_limit);

    // Gives the operations the calling thread runs while it lives a longer
    // deadline (a join, a pairing, a firmware install): `limit` from the
    // moment asked instead of the bus's time-out.
    class LongOperation {
    public:
        explicit LongOperation(std::chrono::milliseconds limit);
        ~LongOperation();
        LongOperation(const LongOperation&) = delete;
        LongOperation& operator=(const LongOperation&) = delete;

    private:
        std::chrono::milliseconds outer_;
    };

    // The time-out of one call, and of an operation.
    std::chrono::milliseconds limit() const { return timeout_; }
    // How long a call made now may wait for its answer: its own `limit`, cut
    // to what is left until the operation's deadline.
    std::chrono::milliseconds left(std::chrono::milliseconds limit) const;
    // The same for a call with the bus's own time-out: what it may wait now.
    std::chrono::milliseconds time_left() const { return left(timeout_); }

    // Runs `body` with a proxy for `path` of the target's service. sdbus
    // errors become the failure texts of this layer, each with its kind; a
    // refusal of the user's rights reads "<doing> needs an administrator's
    // password.". A bus that cannot be reached fails as `bus_down_text`. An
    // operation whose deadline has passed (or is too close for an answer to
    // come) fails as not answering in time without running `body`.
    template <typename T, typename Body>
    vesk::Result<T> with_proxy(const Target& target, const std::string& path, Body&& body,
                               std::string_view doing = {})
    {
        vesk::refuse_on_interface_thread("D-Bus call to", target.service);
        if (!may_send())
            return std::unexpected(out_of_time(target));
        auto connection = take();
        if (!connection) {
            note_unreached(connection.error().kind);
            return std::unexpected(connection.error());
        }
        try {
            auto proxy = sdbus::createProxy(**connection, target.service, path);
            T value = body(*proxy);
            give_back(std::move(*connection));
            return value;
        } catch (const sdbus::Error& error) {
            auto failure = translate(target, error, doing);
            // A call that did not answer may have met a bus daemon that
            // stopped answering, rather than its service.
            if (failure.kind == vesk::ErrorKind::TimedOut && !daemon_answers(**connection))
                failure = vesk::unreachable_error(target.names, vesk::ErrorKind::BusDown);
            note_unreached(failure.kind);
            // A connection the bus dropped is not kept for the next call; one
            // whose daemon only paused serves again once it goes on.
            if (!connection_lost(error))
                give_back(std::move(*connection));
            return std::unexpected(std::move(failure));
        }
    }

    // A method call whose reply is ignored. Every such call is a change the
    // user asked for, so the service may ask them for a password. `limit` is
    // the call's own time-out (see `left`).
    template <typename... Args>
    vesk::Status call(const Target& target, const std::string& path, const std::string& interface,
                      const std::string& method, std::chrono::milliseconds limit, const Args&... args)
    {
        return call_privileged({}, target, path, interface, method, limit, args...);
    }

    // As `call`, for a change the service guards with the administrator's
    // rights: `doing` names it in the refusal ("Changing the time zone").
    template <typename... Args>
    vesk::Status call_privileged(std::string_view doing, const Target& target, const std::string& path,
                                 const std::string& interface, const std::string& method,
                                 std::chrono::milliseconds limit, const Args&... args)
    {
        auto done = with_proxy<bool>(
            target, path,
            [&](sdbus::IProxy& proxy) {
                auto message = proxy.createMethodCall(interface, method);
                allow_interactive_authorization(message);
                if constexpr (sizeof...(Args) > 0)
                    (message << ... << args);
                proxy.callMethod(message, microseconds(left(limit)));
                return true;
            },
            doing);
        if (!done)
            return std::unexpected(done.error());
        return {};
    }

    static std::uint64_t microseconds(std::chrono::milliseconds limit)
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(limit).count());
    }

    vesk::Result<sdbus::Variant> get_property(const Target& target, const std::string& path,
                                              const std::string& interface, const std::string& name);
    vesk::Result<Properties> get_all(const Target& target, const std::string& path, const std::string& interface);
    // While the hold it answers lives, the calling thread's reads are one
    // reading: each read (an object's properties, a property, a list read
    // with `read_once`) is sent once and its answer is shared by every later
    // read of it. Holds nest.
    std::shared_ptr<void> share_reads() { return shared_reads_->hold(); }
    // A call that only reads, `what` naming it on the object at `path`
    // ("GetDevices"): within a reading (`share_reads`) it is sent once.
    template <typename T, typename Body>
    vesk::Result<T> read_once(const Target& target, const std::string& path, const std::string& what, Body&& body)
    {
        return shared_reads_->once<T>(target.service + '\n' + path + '\n' + what,
                                      [&] { return with_proxy<T>(target, path, std::forward<Body>(body)); });
    }
    vesk::Status set_property(const Target& target, const std::string& path, const std::string& interface,
                              const std::string& name, const sdbus::Variant& value);
    vesk::Result<ManagedObjects> managed_objects(const Target& target, const std::string& path);

    vesk::Error translate(const Target& target, const sdbus::Error& error, std::string_view doing = {}) const;

    // A connection of the caller's own, never given back: for one that runs
    // a loop of its own (the pairing agent, a name watch). Opening it waits
    // no longer than the connect limit.
    vesk::Result<std::unique_ptr<sdbus::IConnection>> own_connection() { return take(); }

private:
    // Whether the calling thread's operation has time enough left to send a
    // call: an answer to one sent with less would likely come after the
    // operation was said to have failed.
    bool may_send() const;
    // Why a call of an operation whose time is up is not sent: its service
    // did not answer in time, or, when an earlier call of the same
    // operation found the message bus not answering, the bus.
    vesk::Error out_of_time(const Target& target) const;
    // Keeps what a call of the calling thread's operation met, for
    // `out_of_time`.
    static void note_unreached(vesk::ErrorKind kind);
    // Whether the bus daemon answers on `connection` within a short limit.
    bool daemon_answers(sdbus::IConnection& connection) const;
    static bool connection_lost(const sdbus::Error& error);
    vesk::Result<std::unique_ptr<sdbus::IConnection>> take();
    void give_back(std::unique_ptr<sdbus::IConnection> connection);

    struct Opener;

    std::chrono::milliseconds timeout_;
    std::shared_ptr<SharedReads> shared_reads_ = std::make_shared<SharedReads>();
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
