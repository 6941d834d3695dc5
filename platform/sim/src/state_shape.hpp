#pragma once

#include <string>
#include <vector>

#include "sim/machine.hpp"

namespace sim {

// The fields of `state` whose type is not the one the seed gives them (a
// text where a number belongs, a list where an object belongs, ...), each
// as "network.wifi_networks[2].strength is a text, not a number". The
// services cannot read these and answer without them; a field the seed does
// not have, or has as null, is not judged, and null is always accepted.
std::vector<std::string> unread_fields(const Json& state, const Json& seed);

} // namespace sim
