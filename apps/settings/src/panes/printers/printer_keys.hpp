#pragma once

// The form keys of the Printers pane. Every per-item key carries the item's
// whole name (queue name, job id, driverless printer address) in an
// escaped form that no two names share, so a request can only ever reach
// the item it names: "Office Laser" and "Office-Laser" get different keys.

#include <string>
#include <string_view>

namespace settings::panes::printer_keys {

inline constexpr std::string_view refresh = "settings.printers.refresh";
inline constexpr std::string_view discover = "settings.printers.discover";
// What every key of the page starts with, the per-item keys below too.
inline constexpr std::string_view row_prefix = "settings.printers.";

// ASCII letters and digits as they are, every other byte as "~" and two hex
// digits: one text gives one id, and one id comes from one text.
std::string item_id(std::string_view text);

// "settings.printers." + action + "." + id of the queue name; the actions
// are "default", "pause", "resume", "remove", "confirm_remove" and "keep"
// (back out of a removal).
std::string queue_key(std::string_view action, std::string_view queue_name);
// "settings.printers.job." + action + "." + id of the job id; "cancel" or
// "retry".
std::string job_key(std::string_view action, std::string_view job_id);
// "settings.printers.add." + id of the driverless printer's address.
std::string add_key(std::string_view printer_key);

} // namespace settings::panes::printer_keys
