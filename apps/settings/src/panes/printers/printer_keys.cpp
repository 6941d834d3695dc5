/*
 * Builds form keys by joining a fixed prefix, an action and an escaped item name. The escape also
 * covers "." and "~", so a name can neither add a key segment nor imitate an escape.
 */
#include "panes/printers/printer_keys.hpp"

#include <fmt/format.h>

namespace settings::panes::printer_keys {

namespace {

bool plain(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

std::string item_id(std::string_view text)
{
    std::string id;
    id.reserve(text.size());
    // Reading bytes as unsigned keeps each escape at two digits: "Office Laser" gives
    // "Office~20Laser", "Office-Laser" gives "Office~2dLaser".
    for (unsigned char c : text) {
        if (plain(c))
            id += static_cast<char>(c);
        else
            id += fmt::format("~{:02x}", c);
    }
    return id;
}

std::string queue_key(std::string_view action, std::string_view queue_name)
{
    return fmt::format("settings.printers.{}.{}", action, item_id(queue_name));
}

std::string job_key(std::string_view action, std::string_view job_id)
{
    return fmt::format("settings.printers.job.{}.{}", action, item_id(job_id));
}

std::string add_key(std::string_view printer_key) { return fmt::format("settings.printers.add.{}", item_id(printer_key)); }

} // namespace settings::panes::printer_keys
