// Feeds arbitrary lines to the storage wire decoders, which read what a
// peer on the storage socket sends.
#include "../src/storage_wire.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace wire = runtime_fs::storage::wire;
    auto json = wire::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json)
        return 0;
    (void)wire::decode_snapshot(*json);
    (void)wire::decode_report(*json);
    (void)wire::decode_selections(*json);
    return 0;
}
