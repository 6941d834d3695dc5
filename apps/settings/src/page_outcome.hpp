#pragma once

// The outcome of the last change asked of the window through its operations
// (a control bound to a catalogue verb, another program through the action
// host), kept for the page it was made on: the page's message strip shows
// it, so a change says how it ended wherever it was asked for. Actions that
// only show something (opening a section) are not changes and say nothing.

#include <cstdint>
#include <optional>
#include <map>

#include "pane_id.hpp"
#include "vesk_ui/resource_operation.hpp"
#include "widgets/message.hpp"

namespace settings {

class PageOutcome {
public:
    // A start's answer: a change that ended at once is said now; one that
    // goes on is said when a poll ends it. Only on the page it was asked
    // on: one that took the window to another page has that page as its
    // answer.
    void started(std::uint8_t kind, vesk_ui::OperationHandle handle, const vesk_ui::StartOutcome& outcome,
                 PaneId asked_on, PaneId shown);
    void polled(vesk_ui::OperationHandle handle, const vesk_ui::PollOutcome& outcome, PaneId section);
    void invoked(std::uint8_t kind, const vesk_ui::InvokeResult& result, PaneId section);

    // A section opened (again): what was said on the page before, or is
    // still to be said of a change asked there before, no longer speaks for
    // it.
    void forget()
    {
        changes_.clear();
        message_.reset();
        section_.reset();
    }

    // What the page of `section` is to show; none for another page.
    std::optional<widgets::Message> for_page(PaneId section) const;

private:
    void say(widgets::Message message, PaneId section);

    // Changes started and not yet ended, with the page each was asked on.
    std::map<vesk_ui::OperationHandle, PaneId> changes_;
    std::optional<widgets::Message> message_;
    std::optional<PaneId> section_;
};

} // namespace settings
