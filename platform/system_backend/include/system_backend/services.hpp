#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "os_actions/services.hpp"

// The service layer over the system's own services (VESK_MACHINE=system):
// BlueZ and the other daemons on the system D-Bus. A service that is absent
// answers that it is unavailable on this device.
namespace system_backend {

struct SystemOptions {
    // No call to a service waits longer than this.
    std::chrono::milliseconds call_timeout{5000};
    // Opening a connection to the system bus waits no longer than this; a
    // bus that does not answer in time leaves every service unavailable.
    std::chrono::milliseconds connect_limit{3000};
    // No run of PipeWire's tools (the audio graph, the volumes) waits longer
    // than this; none leaves their own limit.
    std::optional<std::chrono::milliseconds> sound_limit{};
    // The printing scheduler (CUPS) is given this long to answer a request;
    // none leaves the printing client's own limit.
    std::optional<std::chrono::milliseconds> printing_answer_limit{};
    // Where the account tools (useradd, chpasswd, ...) are looked up when
    // AccountsService is not running; empty means PATH, then /usr/sbin and
    // /sbin.
    std::string account_tool_path{};
};

os_actions::Services system_services(SystemOptions options = {});

} // namespace system_backend
