// Feeds arbitrary bytes to the readers of package manifests and desktop
// entries, both written by whoever installed an application.
#include "app_registry/desktop_entry.hpp"
#include "app_registry/launcher.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)launcher::manifest::parse_manifest(text);
    (void)desktop_entry::parse_entry("fuzz", text);
    (void)launcher::registry::display_name_for_package_id(text);
    return 0;
}
