#pragma once

// A service's coming onto the system bus and leaving it, as the bus says
// when the owner of its name changes. Private to this library.

#include <memory>
#include <string>

#include "bus.hpp"
#include "os_actions/service_presence.hpp"

namespace system_backend::detail {

class NamePresence final : public os_actions::ServicePresence {
public:
    NamePresence(std::shared_ptr<Bus> bus, std::string name) : bus_(std::move(bus)), name_(std::move(name)) {}

    vesk::Result<std::unique_ptr<os_actions::PresenceWatch>> watch(std::function<void()> changed) override;

private:
    std::shared_ptr<Bus> bus_;
    std::string name_;
};

} // namespace system_backend::detail
