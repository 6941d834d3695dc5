/*
 * Reports the privacy status of a simulated machine as a plain value, so callers get no separate
 * error to handle.
 */
#pragma once

#include <memory>

#include "os_actions/privacy.hpp"

namespace sim {
class Machine;
}

namespace os_actions::privacy {

class SimPrivacy final : public Privacy {
public:
    explicit SimPrivacy(std::shared_ptr<sim::Machine> machine);
    PrivacyStatus get_privacy_status() override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::privacy
