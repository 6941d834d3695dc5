#include "bus.hpp"

#include <fmt/format.h>

#include <systemd/sd-bus.h>

#include "service_error.hpp"
#include "system_backend/unavailable.hpp"

namespace system_backend::detail {

namespace {

constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";

// Keep a few connections for the next calls; more are closed.
constexpr std::size_t kept_idle = 4;

bool absent(const std::string& name)
{
    return name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
           name == "org.freedesktop.DBus.Error.FileNotFound" || name == "org.freedesktop.DBus.Error.NoServer" ||
           name == "org.freedesktop.DBus.Error.Disconnected";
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
    const auto& name = error.getName();
    if (absent(name))
        return vesk::Error{unavailable_text(target.what)};
    if (timed_out(name))
        return vesk::Error{fmt::format("The {} service did not answer in time", target.what)};
    if (refused(name))
        return vesk::Error{fmt::format("{} needs an administrator's password.",
                                       doing.empty() ? std::string_view("This change") : doing)};
    auto shown = shown_error_line_logged(target.what, error.getMessage());
    return vesk::Error{shown.empty() ? name : shown};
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
    try {
        return sdbus::createSystemBusConnection();
    } catch (const sdbus::Error& error) {
        return vesk::fail(fmt::format("The system bus is not reachable: {}", error.getMessage()));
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
    return with_proxy<sdbus::Variant>(target, path, [&](sdbus::IProxy& proxy) {
        sdbus::Variant value;
        proxy.callMethod("Get")
            .onInterface(properties_interface)
            .withTimeout(timeout_)
            .withArguments(interface, name)
            .storeResultsTo(value);
        return value;
    });
}

vesk::Result<Properties> Bus::get_all(const Target& target, const std::string& path, const std::string& interface)
{
    return with_proxy<Properties>(target, path, [&](sdbus::IProxy& proxy) {
        Properties values;
        proxy.callMethod("GetAll")
            .onInterface(properties_interface)
            .withTimeout(timeout_)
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
            .withTimeout(timeout_)
            .storeResultsTo(objects);
        return objects;
    });
}

} // namespace system_backend::detail
