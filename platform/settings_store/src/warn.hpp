#pragma once

#include <string>

#include "base/log.hpp"

namespace settings_store::detail {

// One structured warning with an op tag. Built field by field: designated
// initialisers that leave the optional fields out trip -Wextra.
inline void warn(std::string message, std::string error, std::string op)
{
    vesk::log::Event event;
    event.message = std::move(message);
    event.error = std::move(error);
    event.op = std::move(op);
    vesk::log::warn(event);
}

} // namespace settings_store::detail
