#pragma once

// A button that opens another desktop tool; how that went (the tool opened,
// or one sentence why it could not) is said in the page's message strip,
// with the timing of every other outcome, so nothing in the page moves when
// it comes. The opening runs beside the interface thread; a press through
// the action host answers when it ends.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "panes/shared/one_shot.hpp"
#include "panes/shared/wake_slot.hpp"
#include "vesk_ui/resource_operation.hpp"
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

// What the last press of a tool button came to, and the opening that runs
// beside the interface thread (the tool opener may wait for a lock): a page
// that builds its view again (when a reading arrives) hands the same one to
// the new button, so the message is not said twice and not lost, and a
// caller waiting for the opening hears how it ended.
struct ToolPress {
    std::optional<widgets::Message> message;
    std::optional<OneShotReceiver<vesk::Status>> opening;
    std::shared_ptr<WakeSlot> wake = std::make_shared<WakeSlot>();
    // The action host's operations that wait for the opening, and the
    // outcomes of those that ended, until they are polled.
    std::vector<vesk_ui::OperationHandle> waiting;
    std::map<vesk_ui::OperationHandle, vesk_ui::PollOutcome> ended;
};
using ToolOutcome = std::shared_ptr<ToolPress>;

// The button `id` labelled `label`, pressable through the action host too;
// a press asks `tools` for `intent`. `width` fixes the button's width when
// above zero. Without an `outcome` the message lives as long as the button.
vesk_ui::WidgetBox tool_button(std::string id, std::string label, ToolWords words,
                               std::shared_ptr<os_actions::tool_intent::ToolOpener> tools,
                               os_actions::tool_intent::ToolIntent intent, float width = 0.0f,
                               ToolOutcome outcome = nullptr);

} // namespace settings::panes
