/*
 * Builds the message saying that a named feature is unavailable here.
 */
#include "os_actions/unavailable.hpp"

#include <fmt/format.h>

namespace os_actions {

std::string unavailable_text(std::string_view what) { return fmt::format("{} is unavailable on this device", what); }

} // namespace os_actions
