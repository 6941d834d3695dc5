#pragma once

#include <cstddef>
#include <memory>

namespace sim {
class Machine;
}

namespace bench_sim {

// Reads every module once, as a catalogue request does; answers how many
// calls succeeded so the work cannot be optimised away.
std::size_t full_read(const std::shared_ptr<sim::Machine>& machine);

} // namespace bench_sim
