#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/secret_string.hpp"

// The mobile-broadband modem and its SIM cards.
namespace os_actions::modem {

struct MobileSim {
    std::string id;     // handed back to unlock_mobile_sim_on
    std::string label;  // "Vodafone UK (SIM 1)"
    std::string state;  // "locked", "ready", "blocked"
};

class Modem {
public:
    virtual ~Modem() = default;
    virtual vesk::Result<std::vector<MobileSim>> list_mobile_sims() = 0;
    // Blocks while the modem checks the PIN. A wrong PIN costs one attempt;
    // with none left the SIM is blocked and needs its PUK elsewhere.
    virtual vesk::Status unlock_mobile_sim_on(const std::string& id, const vesk::SecretString& pin) = 0;
};

} // namespace os_actions::modem
