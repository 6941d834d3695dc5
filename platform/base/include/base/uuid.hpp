#pragma once

#include <string>

namespace vesk {

// A random (version 4) UUID in its lower-case 8-4-4-4-12 text form, as
// network profiles and account records carry them.
std::string new_uuid_v4();

} // namespace vesk
