/*
 * Lists the SIM cards of a simulated machine and unlocks one, chosen by its id, with a PIN passed
 * as a secret string.
 */
#pragma once

#include <memory>

#include "os_actions/modem.hpp"

namespace sim {
class Machine;
}

namespace os_actions::modem {

class SimModem final : public Modem {
public:
    explicit SimModem(std::shared_ptr<sim::Machine> machine);
    vesk::Result<std::vector<MobileSim>> list_mobile_sims() override;
    vesk::Status unlock_mobile_sim_on(const std::string& id, const vesk::SecretString& pin) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::modem
