// Feeds arbitrary bytes to the reader of compiled time-zone rules, which come
// from files under the system root.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os_actions/tzif.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)os_actions::time::detail::utc_offset(bytes, std::chrono::sys_seconds(std::chrono::seconds(1765670400)));
    (void)os_actions::time::detail::plausible_zone_name(bytes);
    return 0;
}
