/*
 * Answers BlueZ's questions about pairing from a set of expected device paths. start() opens a
 * connection of its own, exports the agent object on it, registers that with BlueZ and last of all
 * starts the event loop thread. From then on BlueZ's calls are handled by that loop and those
 * about a device end in check(), which reads the set that expect() and forget() change, so a mutex
 * guards it. The destructor stops the loop before it uses the connection again.
 */
#include "pairing_agent.hpp"

#include "base/interface_thread.hpp"

#include <fmt/format.h>

namespace system_backend {

namespace {

constexpr const char* agent_path = "/so/vesk/settings/bluetooth_agent";
constexpr const char* agent_interface = "org.bluez.Agent1";
constexpr const char* agent_manager_interface = "org.bluez.AgentManager1";

std::uint64_t usec(std::chrono::milliseconds timeout)
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
}

} // namespace

vesk::Result<std::unique_ptr<PairingAgent>> PairingAgent::start(detail::Bus& bus, const detail::Target& bluez)
{
    vesk::refuse_on_interface_thread("D-Bus call to", "org.bluez RegisterAgent");
    // Read once, so each of the two calls below may wait this long: with 5 s left, both together
    // can take up to 10 s.
    const auto timeout = bus.time_left();
    // The constructor is private, out of std::make_unique's reach. An early return from here on
    // runs the destructor, which therefore copes with a missing connection.
    std::unique_ptr<PairingAgent> agent(new PairingAgent());
    auto connection = bus.own_connection();
    if (!connection)
        return vesk::fail(fmt::format("The pairing agent could not be registered: {}", connection.error().text));
    agent->connection_ = std::move(*connection);
    try {
        agent->object_ = sdbus::createObject(*agent->connection_, agent_path);
        // The handlers keep this raw pointer. It stays valid when the unique_ptr is moved to the
        // caller, because the agent itself does not move.
        auto* self = agent.get();
        auto& object = *agent->object_;
        // Each question is answered at once and nothing stays pending, so Release and Cancel have
        // nothing to undo.
        object.registerMethod("Release").onInterface(agent_interface).implementedAs([] {});
        object.registerMethod("Cancel").onInterface(agent_interface).implementedAs([] {});
        // The thrown error becomes the D-Bus error reply. Codes that would have to be typed in are
        // refused even for an expected device.
        object.registerMethod("RequestPinCode").onInterface(agent_interface).implementedAs(
            [](const sdbus::ObjectPath&) -> std::string {
                throw sdbus::Error("org.bluez.Error.Rejected", "This agent cannot enter a PIN code");
            });
        object.registerMethod("RequestPasskey").onInterface(agent_interface).implementedAs(
            [](const sdbus::ObjectPath&) -> std::uint32_t {
                throw sdbus::Error("org.bluez.Error.Rejected", "This agent cannot enter a passkey");
            });
        // The code itself is ignored here and below. A normal return is the consent BlueZ waits
        // for, an exception from check() the refusal.
        object.registerMethod("DisplayPinCode").onInterface(agent_interface).implementedAs(
            [self](const sdbus::ObjectPath& device, const std::string&) { self->check(device); });
        object.registerMethod("DisplayPasskey").onInterface(agent_interface).implementedAs(
            [self](const sdbus::ObjectPath& device, std::uint32_t, std::uint16_t) { self->check(device); });
        object.registerMethod("RequestConfirmation").onInterface(agent_interface).implementedAs(
            [self](const sdbus::ObjectPath& device, std::uint32_t) { self->check(device); });
        object.registerMethod("RequestAuthorization").onInterface(agent_interface).implementedAs(
            [self](const sdbus::ObjectPath& device) { self->check(device); });
        object.registerMethod("AuthorizeService").onInterface(agent_interface).implementedAs(
            [self](const sdbus::ObjectPath& device, const std::string&) { self->check(device); });
        // The methods are exported here, before RegisterAgent, so the object exists by the time
        // BlueZ can call it.
        object.finishRegistration();

        // Registered before the event loop runs, so these calls are the
        // only users of the connection.
        auto manager = sdbus::createProxy(*agent->connection_, "org.bluez", "/org/bluez");
        auto reg = manager->createMethodCall(agent_manager_interface, "RegisterAgent");
        reg << sdbus::ObjectPath(agent_path) << std::string("NoInputNoOutput");
        manager->callMethod(reg, usec(timeout));
        // Must follow RegisterAgent: BlueZ makes an agent the default only once it knows it.
        auto by_default = manager->createMethodCall(agent_manager_interface, "RequestDefaultAgent");
        by_default << sdbus::ObjectPath(agent_path);
        manager->callMethod(by_default, usec(timeout));
    } catch (const sdbus::Error& error) {
        // BlueZ's refusal in one sentence, its whole text in the log.
        return vesk::fail(fmt::format("The pairing agent could not be registered: {}",
                                      bus.translate(bluez, error).text));
    }
    agent->loop_ = VESK_TRY(detail::EventLoopThread::start(*agent->connection_));
    return agent;
}

// Members are destroyed in reverse order of declaration, so the exported object goes before the
// connection it lives on.
PairingAgent::~PairingAgent()
{
    if (!connection_)
        return;
    // The agent goes when Settings quits, on the interface thread: BlueZ is
    // told without waiting for its answer, so a stuck BlueZ never holds the
    // quit. It drops an agent whose connection closes in any case.
    loop_.reset();
    try {
        auto manager = sdbus::createProxy(*connection_, "org.bluez", "/org/bluez");
        auto call = manager->createMethodCall(agent_manager_interface, "UnregisterAgent");
        call << sdbus::ObjectPath(agent_path);
        call.dontExpectReply();
        manager->callMethod(call);
    } catch (const sdbus::Error&) {
        // Not sent: the closing connection lets the agent go all the same.
    }
}

void PairingAgent::expect(const std::string& device)
{
    std::lock_guard lock(mutex_);
    expected_.insert(device);
}

void PairingAgent::forget(const std::string& device)
{
    std::lock_guard lock(mutex_);
    expected_.erase(device);
}

void PairingAgent::check(const sdbus::ObjectPath& device)
{
    std::lock_guard lock(mutex_);
    // The whole object path is compared, so expect() must be given the same path BlueZ uses for
    // the device.
    if (!expected_.contains(device))
        throw sdbus::Error("org.bluez.Error.Rejected", "Pairing was not asked for on this computer");
}

} // namespace system_backend
