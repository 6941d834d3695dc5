#pragma once

// A button that opens another desktop tool; how that went (the tool opened,
// or one sentence why it could not) is said in the page's message strip,
// with the timing of every other outcome, so nothing in the page moves when
// it comes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "os_actions/tool_intent.hpp"
#include "vesk_ui/widget.hpp"
#include "widgets/message.hpp"

namespace settings::panes {

// What a tool opens and what it is called, for the sentences.
struct ToolWords {
    std::string opened;  // "Opened the backup tool."
    std::string tool;    // "backup tool"
};

// What opening the tool ended with, as one sentence.
std::string tool_open_sentence(const ToolWords& words, const vesk::Status& opened);

// What the last press of a tool button came to: a page that builds its view
// again (when a reading arrives) hands the same one to the new button, so
// the message is not said twice and not lost.
using ToolOutcome = std::shared_ptr<std::optional<widgets::Message>>;

// The button `id` labelled `label`, pressable through the action host too;
// a press asks `tools` for `intent`. `width` fixes the button's width when
// above zero. Without an `outcome` the message lives as long as the button.
vesk_ui::WidgetBox tool_button(std::string id, std::string label, ToolWords words,
                               std::shared_ptr<os_actions::tool_intent::ToolOpener> tools,
                               os_actions::tool_intent::ToolIntent intent, float width = 0.0f,
                               ToolOutcome outcome = nullptr);

} // namespace settings::panes
