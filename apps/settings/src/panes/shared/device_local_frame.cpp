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
    auto status = status_cell_.get();
    const auto* pending = std::get_if<OperationStatus::Pending>(&status.value);
    return pending != nullptr && pending->key.starts_with(prefix);
}

bool FrameCells::gate_allows(std::string_view key) const { return !status_attached_ || pending_with(key); }

bool FrameCells::report_outcome(std::string_view key, const Outcome& outcome) const
{
    return publish_outcome(status_cell_, key, outcome.succeeded, outcome.message);
}

bool FrameCells::report_outcome_for_action(std::string_view action_id, const Outcome& outcome) const
{
    auto status = status_cell_.get();
    const auto* pending = std::get_if<OperationStatus::Pending>(&status.value);
    if (pending == nullptr || !pending->key.starts_with(action_id))
        return false;
    return publish_outcome(status_cell_, pending->key, outcome.succeeded, outcome.message);
}

bool FrameCells::stop_requested(std::string_view key) const
{
    return status_cell_.get().is_stop_requested_for(key);
}

bool FrameCells::report_cancelled(std::string_view key, std::string message) const
{
    return publish_cancelled(status_cell_, key, std::move(message));
}

vesk_ui::NodeId DeviceLocalFrame::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                               vesk_ui::WidgetRegistry& registry)
{
    if (!child_ || view_stale_) {
        // Bindings point into the old tree: drop them before the tree goes.
        controls_.detach();
        child_ = build_view();
        view_stale_ = false;
        controls_.attach(*child_);
        controls_.reflect(form_);
    }
    vesk_ui::NodeId inner = child_->build_layout(tree, context, registry);
    // The pane's own box lets its content fill the width it is given.
    vesk_ui::LayoutStyle style;
    style.direction = vesk_ui::Direction::Column;
    style.align_items = vesk_ui::Align::Stretch;
    style.grow = 1.0f;
    vesk_ui::NodeId node = tree.new_node(style, std::span<const vesk_ui::NodeId>(&inner, 1));
    registry.register_widget(node, *this);
    return node;
}

void DeviceLocalFrame::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node,
                                    vesk_ui::Point parent_offset)
{
    vesk_ui::NodeLayout box = tree.layout_or_zero(node);
    // Inner sums in single precision, as the layout computed them.
    rect_ = vesk_ui::Rect{parent_offset.x + box.x, parent_offset.y + box.y,
                          parent_offset.x + static_cast<double>(box.x + box.width),
                          parent_offset.y + static_cast<double>(box.y + box.height)};
    if (!child_)
        return;
    if (auto inner = tree.child(node, 0))
        child_->apply_layout(tree, *inner, vesk_ui::Point{rect_.left, rect_.top});
}

void DeviceLocalFrame::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                            const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                            const vesk_ui::Theme& theme)
{
    if (child_)
        child_->draw(scene, transform, clip, text, theme);
}

void DeviceLocalFrame::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    if (child_)
        child_->handle_event(event, context);
}

std::vector<const vesk_ui::Widget*> DeviceLocalFrame::children() const
{
    if (!child_)
        return {};
    return {child_.get()};
}

std::vector<vesk_ui::Widget*> DeviceLocalFrame::children_mut()
{
    if (!child_)
        return {};
    return {child_.get()};
}

std::vector<std::string> DeviceLocalFrame::collect_control_input() { return controls_.collect(form_); }

void DeviceLocalFrame::sync_child(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    if (!child_)
        return;
    controls_.reflect(form_);
    child_->sync(context, frame);
}

} // namespace settings::panes
