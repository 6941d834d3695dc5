#pragma once

#include <memory>

#include "media/services.hpp"
#include "os_actions/services.hpp"

namespace sim {
class Machine;
}

// The service layer over the simulated machine: the default for scripts/run
// and the tests.
//
//     auto machine = sim::Machine::open_default();      // the state file
//     auto services = sim_backend::services_over(*machine);
//
// Tests build it over a fixture machine the same way.
namespace sim_backend {

// Time-zone rules are read under VESK_SYSTEM_ROOT. The users service writes
// no account files here: a system root may be a test's fixture tree; build a
// SimUsers with a root of its own where that is wanted.
os_actions::Services services_over(std::shared_ptr<sim::Machine> machine);

// The audio graph alone, for a layer that needs no more of the machine.
media::Services media_services_over(std::shared_ptr<sim::Machine> machine);

} // namespace sim_backend
