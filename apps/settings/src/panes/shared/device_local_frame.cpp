/*
 * Connects a pane to the application through a command cell and a status cell, and its controls to
 * its form document. A command is taken once, its change passes the gate while its key is pending,
 * and the outcome is published under that key. In a synchronisation, control input is collected
 * into the form first and sync_child comes last, so the controls end up showing what the pane made
 * of the input.
 */
#include "panes/shared/device_local_frame.hpp"

namespace settings::panes {

FrameCells::FrameCells()
    : command_cell_(DeviceLocalCommand::none()), status_cell_(OperationStatus::idle())
{
}

void FrameCells::attach_command_cell(CommandCell cell)
{
    command_cell_ = std::move(cell);
    command_attached_ = true;
}

void FrameCells::attach_status_cell(StatusCell cell)
{
    status_cell_ = std::move(cell);
    // From here on gate_allows lets a change through only while its key is pending, where before
    // it let every change through.
    status_attached_ = true;
}

std::optional<DeviceLocalCommand> FrameCells::take_command(DeviceLocalCommand::Tag tag) const
{
    auto command = command_cell_.get();
    if (command.tag() != tag || tag == DeviceLocalCommand::Tag::None)
        return std::nullopt;
    (void)command_cell_.publish(DeviceLocalCommand::none());
    return command;
}

bool FrameCells::pending_with(std::string_view key) const { return status_cell_.get().is_pending_with(key); }

bool FrameCells::pending_with_prefix(std::string_view prefix) const
{
    // Held in a local because the pointer taken below refers into it.
    auto status = status_cell_.get();
    const auto* pending = std::get_if<OperationStatus::Pending>(&status.value);
    return pending != nullptr && pending->key.starts_with(prefix);
}

std::optional<std::string> FrameCells::failure_of(std::string_view action_id) const
{
    if (!status_attached_)
        return std::nullopt;
    auto status = status_cell_.get();
    const auto* failed = std::get_if<OperationStatus::Failed>(&status.value);
    // The key must be the action id, a colon and then the rest: for the id "a.set", "a.set:x"
    // matches but "a.setup:x" does not. The length is tested first so that the index below stays
    // inside the key.
    if (failed == nullptr || !failed->key.starts_with(action_id) || failed->key.size() <= action_id.size() ||
        failed->key[action_id.size()] != ':')
        return std::nullopt;
    return failed->message;
}

std::optional<OperationStatus::Failed> FrameCells::take_failure_before_pane(std::string_view action_id) const
{
    if (!status_attached_)
        return std::nullopt;
    // Read before the status: if a newer failure were published between the two reads, a
    // generation read afterwards would mark that failure as answered although nobody saw it.
    const std::uint64_t generation = status_cell_.generation();
    auto status = status_cell_.get();
    const auto* failed = std::get_if<OperationStatus::Failed>(&status.value);
    if (failed == nullptr || !failed->before_pane || generation == failure_answered_ ||
        !failed->key.starts_with(action_id) || failed->key.size() <= action_id.size() ||
        failed->key[action_id.size()] != ':')
        return std::nullopt;
    failure_answered_ = generation;
    return *failed;
}

bool FrameCells::gate_allows(std::string_view key) const { return !status_attached_ || pending_with(key); }

bool FrameCells::report_outcome(std::string_view key, const Outcome& outcome) const
{
    return publish_outcome(status_cell_, key, outcome.succeeded(), outcome.message());
}

bool FrameCells::report_outcome_for_action(std::string_view action_id, const Outcome& outcome) const
{
    auto status = status_cell_.get();
    const auto* pending = std::get_if<OperationStatus::Pending>(&status.value);
    // Only the beginning of the key is compared here, without the colon that failure_of asks for.
    // The outcome is then published under the whole pending key, not under the action id.
    if (pending == nullptr || !pending->key.starts_with(action_id))
        return false;
    return publish_outcome(status_cell_, pending->key, outcome.succeeded(), outcome.message());
}

bool FrameCells::stop_requested(std::string_view key) const
{
    return status_cell_.get().is_stop_requested_for(key);
}

bool FrameCells::report_cancelled(std::string_view key, std::string message) const
{
    return publish_cancelled(status_cell_, key, std::move(message));
}

void DeviceLocalFrame::view_built(vesk_ui::Widget& view)
{
    // Binding the fresh tree drops the bindings into the old one.
    controls_.attach(view);
    // Comes after attach, so the form's values reach the new controls and not the ones being
    // replaced.
    controls_.reflect(form_);
}

std::vector<std::string> DeviceLocalFrame::collect_control_input() { return controls_.collect(form_); }

std::vector<std::string> DeviceLocalFrame::collect_control_input(choices::ChoiceControls& choices)
{
    auto keys = controls_.collect(form_);
    // The lists are joined as they are, so a key written by both a control and a dropdown would
    // appear twice.
    for (auto& key : choices.collect(form_))
        keys.push_back(std::move(key));
    return keys;
}

void DeviceLocalFrame::sync_child(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    if (!has_view())
        return;
    // Done before the child tree synchronises, so that the tree works with the form's present
    // values in the same pass. Dropdown choices are not covered: a pane that has them calls their
    // reflect itself, as RegionPane::sync does.
    controls_.reflect(form_);
    sync_view(context, frame);
}

} // namespace settings::panes
