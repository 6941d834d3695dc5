// Request lines come from any program of the session's user: reading them
// must never crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk_ui/action_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view line(reinterpret_cast<const char*>(data), size);
    auto request = vesk_ui::launch::protocol::decode_request(line);
    if (!request)
        (void)vesk_ui::launch::protocol::error_reply(request.error().text, request.error().id);
    return 0;
}
