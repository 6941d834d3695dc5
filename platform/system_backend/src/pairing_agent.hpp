#pragma once

// The pairing agent BlueZ asks while a device pairs. It has no way to show
// a passkey, so it takes part as a device without input or output: a device
// the user chose to pair is confirmed, anything else (a stranger asking to
// pair or to use a service) is refused. Private to this library.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "base/result.hpp"
#include "bus.hpp"
#include "event_loop.hpp"

namespace system_backend {

class PairingAgent {
public:
    // Registers the agent on a connection of its own, as BlueZ's default;
    // each call waits at most the bus's time-out, and a refusal is worded
    // as the bus words it.
    static vesk::Result<std::unique_ptr<PairingAgent>> start(detail::Bus& bus, const detail::Target& bluez);
    // Lets BlueZ know the agent goes, without waiting for its answer.
    ~PairingAgent();

    // The device the user chose to pair, for the time the pairing runs.
    void expect(const std::string& device);
    void forget(const std::string& device);

private:
    PairingAgent() = default;
    void check(const sdbus::ObjectPath& device);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    std::unique_ptr<detail::EventLoopThread> loop_;
    std::mutex mutex_;
    std::set<std::string> expected_;
};

} // namespace system_backend
