#pragma once

// Brings one machine state document to equal another while copying only
// the parts that differ: what lets the machine change its state in place
// and still put it back when a change is refused, without a copy of the
// whole document for each change.

#include "sim/machine.hpp"

namespace sim {

// Makes `target` equal to `source` (the same types, keys in the same order,
// the same elements), copying from `source` only what differs. Parts that
// are already equal are only compared.
void make_equal(Json& target, const Json& source);

} // namespace sim
