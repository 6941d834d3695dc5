#pragma once

// The device-local operations no pane performs: pointer and keyboard
// settings, keyboard input sources (both kept in "settings.json") and time
// and date (the clock format in "settings.json", the rest through the time
// service). Each is applied off the interface thread and answers the
// sentence to show: a success text, or a failure text when nothing was
// changed.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/input_operations.hpp"
#include "actions/system_operations.hpp"

namespace os_actions::time {
class Time;
}
namespace settings::panes::time_date {
class ShownTimeDate;
}

namespace settings::executor {

// An installed keyboard layout: its id ("us", "de:nodeadkeys") and the label
// the controls show.
struct KeyboardLayoutRecord {
    std::string id;
    std::string label;
};

// The machine's keyboard layouts, as the Mouse & Keyboard pane lists them:
// what the operations look labels up in when no list is handed in.
std::vector<KeyboardLayoutRecord> installed_keyboard_layouts();

struct ImmediateEnvironment {
    // "settings.json"; none when no configuration folder is known.
    std::optional<std::filesystem::path> settings_file;
    std::shared_ptr<os_actions::time::Time> time;
    std::function<std::vector<KeyboardLayoutRecord>()> installed_keyboard_layouts;
    // Told of each time and date change made, for the page built after it.
    std::shared_ptr<panes::time_date::ShownTimeDate> time_date_shown;
};

// Success text, or failure text.
using AppliedResult = std::expected<std::string, std::string>;

AppliedResult apply_input_operation(const actions::InputOperation& operation, const ImmediateEnvironment& env);
AppliedResult apply_keyboard_source_operation(const actions::KeyboardSourceOperation& operation,
                                              const ImmediateEnvironment& env);
AppliedResult apply_time_date_operation(const actions::TimeDateOperation& operation,
                                        const ImmediateEnvironment& env);

} // namespace settings::executor
