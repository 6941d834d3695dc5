#pragma once

// SIM cards over oFono ("org.ofono"), or over ModemManager where oFono is
// not running. Private to this library.

#include <memory>

#include "bus.hpp"
#include "modem_manager.hpp"
#include "os_actions/modem.hpp"

namespace system_backend {

class SystemModem final : public os_actions::modem::Modem {
public:
    explicit SystemModem(std::shared_ptr<detail::Bus> bus) : bus_(bus), modem_manager_(std::move(bus)) {}

    vesk::Result<std::vector<os_actions::modem::MobileSim>> list_mobile_sims() override;
    vesk::Status unlock_mobile_sim_on(const std::string& id, const vesk::SecretString& pin) override;

private:
    vesk::Result<std::vector<os_actions::modem::MobileSim>> ofono_sims();

    std::shared_ptr<detail::Bus> bus_;
    ModemManagerSims modem_manager_;
};

} // namespace system_backend
