#include "bus.hpp"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include <fmt/format.h>

#include <systemd/sd-bus.h>

#include "base/asked_at.hpp"
#include "service_error.hpp"

namespace system_backend::detail {

namespace {

constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";

// Keep a few connections for the next calls; more are closed.
constexpr std::size_t kept_idle = 4;

// The longer deadline of the operations the thread runs; zero for the bus's
// own time-out.
thread_local std::chrono::milliseconds long_operation{0};

// The operation (the moment it was asked) whose call last found the message
// bus not answering, on this thread.
thread_local std::optional<vesk::AskedClock::time_point> bus_down_for;

// A call is not sent with a tenth of the bus's time-out or less left (a
// quarter of a second at most): it would reach the service and be carried
// out after its operation was said to have failed.
constexpr int least_left_share = 10;
constexpr std::chrono::milliseconds least_left_cap{250};

// How long the bus daemon is given to answer when a service did not: a
// running daemon answers at once, so this is spent only when it is stopped.
constexpr std::chrono::milliseconds daemon_check_least{250};
constexpr std::chrono::milliseconds daemon_check_most{1000};

bool absent(const std::string& name)
{
    return name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
           name == "org.freedesktop.DBus.Error.FileNotFound";
}

// The connection to the bus daemon is gone (the daemon stopped or was
// restarted): no service was asked.
bool bus_lost(const std::string& name)
{
    return name == "org.freedesktop.DBus.Error.NoServer" || name == "org.freedesktop.DBus.Error.Disconnected";
}

bool timed_out(const std::string& name)
{
    return name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout" ||
           name == "org.freedesktop.DBus.Error.TimedOut";
}

// The service (or polkit on its behalf) refused the user's rights.
bool refused(const std::string& name)
{
    return name == "org.freedesktop.DBus.Error.AccessDenied" ||
           name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
           name == "org.freedesktop.PolicyKit1.Error.NotAuthorized";
}

// sdbus-c++ keeps the sd-bus message to itself; a pointer to the member,
// taken in a class derived from the message, reaches it without a cast.
struct MessageAccess : sdbus::MethodCall {
    static void* raw(sdbus::MethodCall& message)
    {
        constexpr auto member = &MessageAccess::msg_;
        return message.*member;
    }
};

} // namespace

void allow_interactive_authorization(sdbus::MethodCall& message)
{
    if (auto* raw = static_cast<sd_bus_message*>(MessageAccess::raw(message)))
        (void)sd_bus_message_set_allow_interactive_authorization(raw, 1);
}

vesk::Error Bus::translate(const Target& target, const sdbus::Error& error, std::string_view doing) const
{
    using vesk::ErrorKind;
    const auto& name = error.getName();
    if (bus_lost(name))
        return vesk::unreachable_error(target.names, ErrorKind::BusDown);
    if (absent(name))
        return vesk::unreachable_error(target.names, ErrorKind::Absent);
    if (timed_out(name))
        return vesk::unreachable_error(target.names, ErrorKind::TimedOut);
    if (refused(name))
        return vesk::Error{ErrorKind::Refused,
                           fmt::format("{} needs an administrator's password.",
                                       doing.empty() ? std::string_view("This change") : doing)};
    auto shown = shown_error_line_logged(target.names.service, error.getMessage());
    return vesk::Error{shown.empty() ? name : shown};
}

// Opens connections on a thread of its own. Setting one up waits for the
// bus daemon's greeting without a time-out, so the opening thread is left
// behind (detached) when the daemon never answers; the caller waits only up
// to the limit. One opening runs at a time: while one is stuck past its
// limit, callers fail at once instead of starting another.
struct Bus::Opener {
    std::mutex mutex;
    std::condition_variable finished;
    std::chrono::milliseconds limit{};
    bool opening = false;
    std::chrono::steady_clock::time_point started;
    std::unique_ptr<sdbus::IConnection> opened;
    std::optional<std::string> failure;

    // Starts an opening unless one runs. Called with `mutex` held.
    static void start(const std::shared_ptr<Opener>& self)
    {
        if (self->opening)
            return;
        self->opening = true;
        self->failure.reset();
        self->started = std::chrono::steady_clock::now();
        try {
            std::thread([self] { self->open(); }).detach();
        } catch (const std::system_error& error) {
            self->opening = false;
            self->failure = fmt::format("The system bus is not reachable: {}", error.what());
        }
    }

    void open()
    {
        std::unique_ptr<sdbus::IConnection> connection;
        std::optional<std::string> error;
        try {
            connection = sdbus::createSystemBusConnection();
            // The unique name arrives with the daemon's answer to Hello: the
            // connection is usable once it is known.
            (void)connection->getUniqueName();
        } catch (const sdbus::Error& failed) {
            connection.reset();
            error = fmt::format("The system bus is not reachable: {}", failed.getMessage());
        }
        std::lock_guard lock(mutex);
        opening = false;
        if (connection)
            opened = std::move(connection);
        else
            failure = std::move(error);
        finished.notify_all();
    }
};

Bus::LongOperation::LongOperation(std::chrono::milliseconds limit) : outer_(long_operation)
{
    long_operation = std::max(long_operation, limit);
}

Bus::LongOperation::~LongOperation() { long_operation = outer_; }

std::chrono::milliseconds Bus::left(std::chrono::milliseconds limit) const
{
    const auto now = std::chrono::steady_clock::now();
    const auto asked = vesk::operation_asked_at().value_or(now);
    const auto deadline = asked + std::max(timeout_, long_operation);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    return std::clamp(remaining, std::chrono::milliseconds(0), limit);
}

bool Bus::may_send() const
{
    const auto least = std::min(timeout_ / least_left_share, least_left_cap);
    return left(std::max(timeout_, long_operation)) > least;
}

vesk::Error Bus::out_of_time(const Target& target) const
{
    const auto asked = vesk::operation_asked_at();
    const bool bus_down = asked && bus_down_for == asked;
    return vesk::unreachable_error(target.names, bus_down ? vesk::ErrorKind::BusDown : vesk::ErrorKind::TimedOut);
}

void Bus::note_unreached(vesk::ErrorKind kind)
{
    if (kind == vesk::ErrorKind::BusDown)
        bus_down_for = vesk::operation_asked_at();
}

bool Bus::daemon_answers(sdbus::IConnection& connection) const
{
    try {
        auto daemon = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::string id;
        daemon->callMethod("GetId")
            .onInterface("org.freedesktop.DBus")
            .withTimeout(std::clamp(timeout_, daemon_check_least, daemon_check_most))
            .storeResultsTo(id);
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

bool Bus::connection_lost(const sdbus::Error& error) { return bus_lost(error.getName()); }

Bus::Bus(std::chrono::milliseconds timeout, std::chrono::milliseconds connect_limit)
    : timeout_(timeout), opener_(std::make_shared<Opener>())
{
    opener_->limit = connect_limit;
    std::lock_guard lock(opener_->mutex);
    Opener::start(opener_);
}

vesk::Result<std::unique_ptr<sdbus::IConnection>> Bus::take()
{
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
    }
    // Opening waits no longer than its limit, nor past the operation's
    // deadline.
    const auto until = std::chrono::steady_clock::now() + time_left();
    std::unique_lock lock(opener_->mutex);
    if (!opener_->opened)
        Opener::start(opener_);
    for (;;) {
        auto deadline = std::min(opener_->started + opener_->limit, until);
        opener_->finished.wait_until(lock, deadline, [&] { return opener_->opened || !opener_->opening; });
        if (opener_->opened)
            return std::move(opener_->opened);
        if (opener_->opening)
            return vesk::fail(vesk::ErrorKind::BusDown, std::string(bus_down_text));
        // Why it could not be opened (no socket, refused) is the same news
        // to the person: the bus cannot be reached.
        if (opener_->failure)
            return vesk::fail(vesk::ErrorKind::BusDown, std::string(bus_down_text));
        // Another caller waiting on the same opening took its connection:
        // this one opens its own rather than calling the bus unreachable.
        Opener::start(opener_);
    }
}

void Bus::give_back(std::unique_ptr<sdbus::IConnection> connection)
{
    std::lock_guard lock(mutex_);
    if (idle_.size() < kept_idle)
        idle_.push_back(std::move(connection));
}

vesk::Result<sdbus::Variant> Bus::get_property(const Target& target, const std::string& path,
                                               const std::string& interface, const std::string& name)
{
    return read_once<sdbus::Variant>(target, path, "Get " + interface + ' ' + name, [&](sdbus::IProxy& proxy) {
        sdbus::Variant value;
        proxy.callMethod("Get")
            .onInterface(properties_interface)
            .withTimeout(time_left())
            .withArguments(interface, name)
            .storeResultsTo(value);
        return value;
    });
}

vesk::Result<Properties> Bus::get_all(const Target& target, const std::string& path, const std::string& interface)
{
    return read_once<Properties>(target, path, "GetAll " + interface, [&](sdbus::IProxy& proxy) {
        Properties values;
        proxy.callMethod("GetAll")
            .onInterface(properties_interface)
            .withTimeout(time_left())
            .withArguments(interface)
            .storeResultsTo(values);
        return values;
    });
}

vesk::Status Bus::set_property(const Target& target, const std::string& path, const std::string& interface,
                               const std::string& name, const sdbus::Variant& value)
{
    return call(target, path, properties_interface, "Set", timeout_, interface, name, value);
}

vesk::Result<ManagedObjects> Bus::managed_objects(const Target& target, const std::string& path)
{
    return with_proxy<ManagedObjects>(target, path, [&](sdbus::IProxy& proxy) {
        ManagedObjects objects;
        proxy.callMethod("GetManagedObjects")
            .onInterface("org.freedesktop.DBus.ObjectManager")
            .withTimeout(time_left())
            .storeResultsTo(objects);
        return objects;
    });
}

} // namespace system_backend::detail
