// Feeds arbitrary bytes to the reader of pw-dump's output, which describes
// nodes and streams named by whatever application plays sound.
#include "dump_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto graph = media_pipewire::detail::read_dump(std::string_view(reinterpret_cast<const char*>(data), size));
    if (graph)
        (void)graph->topology_signature();
    return 0;
}
