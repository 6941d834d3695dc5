/*
 * Turns the results of starts, polls and direct invocations into at most one message, tied to one
 * page. A start that goes on leaves its handle and page in a map, and the poll that ends it
 * removes the entry and decides whether to speak. A later message replaces the earlier one, and
 * reading it does not consume it.
 */
#include "page_outcome.hpp"

#include <string>
#include <utility>
#include <variant>

#include "vesk_actions/resource.hpp"

namespace settings {

namespace {

bool is_change(std::uint8_t kind) { return kind != static_cast<std::uint8_t>(vesk_actions::OperationKind::Interface); }

} // namespace

void PageOutcome::started(std::uint8_t kind, vesk_ui::OperationHandle handle, const vesk_ui::StartOutcome& outcome,
                          PaneId asked_on, PaneId shown)
{
    if (!is_change(kind))
        return;
    if (std::holds_alternative<vesk_ui::StartOutcome::Started>(outcome.value)) {
        changes_.insert_or_assign(handle, asked_on);
        return;
    }
    if (asked_on != shown)
        return;
    const PaneId section = shown;
    if (const auto* done = std::get_if<vesk_ui::StartOutcome::Completed>(&outcome.value)) {
        // Without a text nothing is said and the previous message stays; a failure is said even
        // when its text is empty.
        if (done->result.message && !done->result.message->empty())
            say(widgets::Message::info(*done->result.message), section);
    } else if (const auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&outcome.value)) {
        say(widgets::Message::error(failed->text), section);
    }
}

void PageOutcome::polled(vesk_ui::OperationHandle handle, const vesk_ui::PollOutcome& outcome, PaneId section)
{
    const auto change = changes_.find(handle);
    if (change == changes_.end() || outcome.is_none())
        return;
    const PaneId asked_on = change->second;
    // Erased before the page check, so an outcome arriving while another page is shown is dropped
    // for good. This invalidates `change`, hence the copy of the page first.
    changes_.erase(change);
    if (asked_on != section)
        return;
    if (const auto* done = std::get_if<vesk_ui::PollOutcome::Completed>(&outcome.value)) {
        if (!done->message.empty())
            say(widgets::Message::info(done->message), section);
    } else if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&outcome.value)) {
        say(widgets::Message::error(failed->message), section);
    } else if (const auto* cancelled = std::get_if<vesk_ui::PollOutcome::Cancelled>(&outcome.value)) {
        if (!cancelled->message.empty())
            say(widgets::Message::info(cancelled->message), section);
    }
}

void PageOutcome::invoked(std::uint8_t kind, const vesk_ui::InvokeResult& result, PaneId section)
{
    if (is_change(kind) && !result)
        say(widgets::Message::error(result.error()), section);
}

std::optional<widgets::Message> PageOutcome::for_page(PaneId section) const
{
    // An empty section_ differs from every PaneId, so this also covers the time before anything is
    // said.
    if (section_ != section)
        return std::nullopt;
    return message_;
}

void PageOutcome::say(widgets::Message message, PaneId section)
{
    message_ = std::move(message);
    section_ = section;
}

} // namespace settings
