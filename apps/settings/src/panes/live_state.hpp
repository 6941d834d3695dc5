#pragma once

#include <optional>
#include <string>

#include "panes/placeholder_pane.hpp"

// The one line of live state each placeholder pane shows, read through the
// service layer. None when the section has nothing cheap to read yet; a
// sentence naming the failure when the service could not answer.
namespace settings::panes::live {

std::optional<std::string> network_line(ServicesRef services);
std::optional<std::string> bluetooth_line(ServicesRef services);
std::optional<std::string> printers_line(ServicesRef services);
std::optional<std::string> sound_line(ServicesRef services);
std::optional<std::string> displays_line(ServicesRef services);
std::optional<std::string> power_line(ServicesRef services);
std::optional<std::string> time_line(ServicesRef services);
std::optional<std::string> accounts_line();

} // namespace settings::panes::live
