#pragma once

// What the About page shows of the machine, read from system files (under
// the system-path root) and the workspace's active identity.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/system_paths.hpp"

namespace settings::panes::about {

struct DeviceFacts {
    std::string os_name = "unknown";
    std::string kernel = "unknown";
    std::string uptime = "unknown";
    std::string host_name = "this-device";
    std::string architecture;
    std::string processor = "unknown";
    std::string memory = "unknown";
    std::optional<std::string> identity_name;
    std::optional<std::array<std::uint8_t, 32>> identity_key;
};

// Each fact from its file; an unreadable or unexpected one keeps its
// fallback. The identity is none when it cannot be loaded.
DeviceFacts collect_device_facts(const vesk::SystemPaths& paths);

// The parsers, on a file's text.
std::optional<std::string> os_name_from(std::string_view os_release);
std::optional<std::string> uptime_from(std::string_view proc_uptime);
std::optional<std::string> processor_from(std::string_view cpuinfo);
std::optional<std::string> memory_from(std::string_view meminfo);

// "1a2b·3c4d·5e6f·7a8b": the key's first eight bytes, or the FNV-1a hash of
// the host name without a key.
std::string identity_fingerprint(const DeviceFacts& facts);

} // namespace settings::panes::about
