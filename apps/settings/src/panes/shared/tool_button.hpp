#pragma once

// A button that opens another desktop tool, with the line under it that
// tells how that went: the tool opened, or one sentence why it could not.
// The line sits below the button, so the button never moves when it shows.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "os_actions/tool_intent.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes {

// What a tool opens and what it is called, for the sentences.
struct ToolWords {
    std::string opened;  // "Opened the backup tool."
    std::string tool;    // "backup tool"
};

// What opening the tool ended with, as one sentence.
std::string tool_open_sentence(const ToolWords& words, const vesk::Status& opened);

// The button `id` labelled `label`, pressable through the action host too;
// a press asks `tools` for `intent`. `width` fixes the button's width when
// above zero. `outcome` holds the line's sentence: a page that builds its
// view again (when a reading arrives) keeps it, so the line outlives the
// rebuild; without one the line lives as long as the button.
vesk_ui::WidgetBox tool_button(std::string id, std::string label, ToolWords words,
                               std::shared_ptr<os_actions::tool_intent::ToolOpener> tools,
                               os_actions::tool_intent::ToolIntent intent, float width = 0.0f,
                               std::shared_ptr<std::string> outcome = nullptr);

} // namespace settings::panes
