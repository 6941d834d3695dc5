#pragma once

// What every device-local pane shares: the application's command and status
// cells, the intake of commands that carry the pane's tag, the gate that
// lets a change through only while its own operation is pending, the
// reporter that publishes an outcome only while that operation is still
// awaited, and the widget operations over the pane's child tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "operation_status.hpp"
#include "panes/shared/outcome.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/shared/form_controls.hpp"
#include "panes/shared/pane_frame.hpp"

namespace settings::panes {

// The two cells of a pane. Until the application's cells are attached the
// pane works with private ones: a command cell holding none and a status
// cell holding Idle, so its gate always allows and its reporter never
// publishes.
class FrameCells {
public:
    FrameCells();

    void attach_command_cell(CommandCell cell);
    void attach_status_cell(StatusCell cell);
    bool command_attached() const { return command_attached_; }
    bool status_attached() const { return status_attached_; }
    const CommandCell& command_cell() const { return command_cell_; }
    const StatusCell& status_cell() const { return status_cell_; }

    // The command waiting for the pane with `tag`; taking it publishes none,
    // so it is handled once. A command for another pane stays in the cell.
    std::optional<DeviceLocalCommand> take_command(DeviceLocalCommand::Tag tag) const;

    // The status cell holds Pending with exactly this key.
    bool pending_with(std::string_view key) const;
    // The status cell holds Pending with a key that begins with `prefix`.
    bool pending_with_prefix(std::string_view prefix) const;
    // The failure the status cell holds for an operation of the action
    // `action_id`, until the caller's poll takes it: how a pane built again
    // for an operation the application applied at once learns that it
    // failed, so the pane can say why.
    std::optional<std::string> failure_of(std::string_view action_id) const;
    // The failure the status cell holds for an operation of `action_id` that
    // ended before the pane received it, until the caller's poll takes it:
    // the pane is the one place that can say on the page that it failed.
    // Each such failure is answered once a frame cells' life.
    std::optional<OperationStatus::Failed> take_failure_before_pane(std::string_view action_id) const;

    // A change for the operation with this key may be applied: always
    // without the application's status cell, otherwise only while that
    // operation is the pending one.
    bool gate_allows(std::string_view key) const;

    // Publishes the outcome only while the status cell holds Pending with
    // exactly this key; answers whether it did.
    bool report_outcome(std::string_view key, const Outcome& outcome) const;
    // Publishes under whatever pending key begins with the action id.
    bool report_outcome_for_action(std::string_view action_id, const Outcome& outcome) const;

    // The caller of the pending operation with this key asked for it to
    // stop.
    bool stop_requested(std::string_view key) const;
    // Publishes that the operation with this key was stopped before it
    // changed anything, only while it is pending.
    bool report_cancelled(std::string_view key, std::string message) const;

private:
    CommandCell command_cell_;
    StatusCell status_cell_;
    bool command_attached_ = false;
    bool status_attached_ = false;
    // The generation of the status cell whose failure was last answered.
    mutable std::uint64_t failure_answered_ = 0;
};

// The widget side of a device-local pane: the frame core (its form
// document, its child tree built afresh by `build_view`, the tracking of the
// user's changes) with the pane's cells and the tie between its controls and
// the form.
//
// The toolkit passes no form document to `sync`, so a pane always works on
// its own document, joined to the application's cells or not.
class DeviceLocalFrame : public PaneFrame {
public:
    const FrameCells& cells() const { return cells_; }

protected:
    DeviceLocalFrame() = default;
    DeviceLocalFrame(DeviceLocalFrame&&) noexcept = default;
    DeviceLocalFrame& operator=(DeviceLocalFrame&&) noexcept = default;

    // The controls of a fresh view show the form.
    void view_built(vesk_ui::Widget& view) override;
    // The application's status cell was just attached: a pane built again
    // for the outcome of an operation the application applied at once reads
    // it here, before the caller's poll takes it away.
    virtual void status_attached() {}

    // Start of a synchronisation: what the user did in the controls since
    // the last one goes into the form document. Answers the keys written.
    std::vector<std::string> collect_control_input();
    // The same, with the keys of the choices made in the pane's dropdowns
    // after the other controls' keys.
    std::vector<std::string> collect_control_input(choices::ChoiceControls& choices);
    // End of a synchronisation: the controls show the form and the child
    // tree synchronises.
    void sync_child(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame);

    FrameCells cells_;
    FormControls controls_;
};

// Joining a pane of type Pane to the application's cells, builder fashion:
// `Pane::new_pane(...).with_command_cell(commands).with_status_cell(status)`.
// Frame is DeviceLocalFrame or a frame built on it.
template <typename Pane, typename Frame = DeviceLocalFrame>
class FramedPane : public Frame {
public:
    Pane with_command_cell(CommandCell cell) &&
    {
        this->cells_.attach_command_cell(std::move(cell));
        return std::move(static_cast<Pane&>(*this));
    }
    Pane with_status_cell(StatusCell cell) &&
    {
        this->cells_.attach_status_cell(std::move(cell));
        this->status_attached();
        return std::move(static_cast<Pane&>(*this));
    }

protected:
    using Frame::Frame;
    FramedPane() = default;
};

} // namespace settings::panes
