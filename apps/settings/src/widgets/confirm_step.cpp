/*
 * Builds the buttons of a removal that asks first, and reserves room for the state not shown. The
 * armed state is fixed at construction: only that state's buttons are adopted, while the labels of
 * both are kept. `build_layout` measures both label sets through `row_width` and sizes the row
 * from them, so arming the step, which takes a new slot, need not shift what stands beside it.
 */
#include "widgets/confirm_step.hpp"

#include <algorithm>
#include <cmath>

#include "widgets/look.hpp"

namespace settings::widgets {

namespace {

vesk_ui::Button made(const ConfirmStep::Part& part, vesk_ui::ButtonStyle style, bool enabled)
{
    auto button = vesk_ui::Button(part.id, part.label, part.key).with_style(style).with_enabled(enabled);
    if (part.accessible_name)
        button = std::move(button).with_accessible_name(*part.accessible_name);
    return button;
}

// `first_also`: a label the first button keeps room for too.
double row_width(const std::vector<std::string>& labels, const std::optional<std::string>& first_also,
                 const vesk_ui::LayoutContext& context)
{
    double width = 0.0;
    for (const auto& label : labels)
        width += vesk_ui::Button::natural_width(label, context);
    // Adds only what the first button lacks. If the first label needs 60 and the other 110, 50 is
    // added; if the other is shorter, nothing is.
    if (first_also && !labels.empty())
        width += std::max(0.0, vesk_ui::Button::natural_width(*first_also, context) -
                                   vesk_ui::Button::natural_width(labels.front(), context));
    // The check also keeps the unsigned `size() - 1` from wrapping round on an empty list.
    if (labels.size() > 1)
        width += static_cast<double>(labels.size() - 1) * look::button_gap * context.scale;
    return width;
}

} // namespace

ConfirmSlot::ConfirmSlot(const ConfirmStep& step, bool armed, bool enabled) : armed_(armed)
{
    idle_labels_ = {step.arm.label};
    // Listed in the order the armed buttons are adopted below, with Cancel last. A button added
    // there needs its label here, or the reserved room falls short.
    armed_labels_ = {step.confirm.label};
    for (const auto& more : step.more_confirms)
        armed_labels_.push_back(more.label);
    armed_labels_.push_back(step.cancel.label);
    // Arming and confirming in one control ("Forget…" turning into "Confirm
    // forget"): it keeps one width, so it does not grow under the pointer.
    std::vector<std::string> turning;
    // A shared id is what marks the two as one control. With different ids `turning` stays empty
    // and neither button reserves the other's label.
    if (step.arm.id == step.confirm.id) {
        turning = {step.arm.label, step.confirm.label};
        idle_also_ = step.confirm.label;
        armed_also_ = step.arm.label;
    }
    if (!armed) {
        adopt(vesk_ui::boxed(made(step.arm, step.arm_style, enabled).with_reserved_labels(turning)));
        return;
    }
    // Only the first confirming button takes the reserved labels, since it alone stands where the
    // arming one was. The press guard goes on the further ones too.
    adopt(vesk_ui::boxed(made(step.confirm, step.confirm_style, enabled).with_reserved_labels(turning).with_press_guard()));
    for (const auto& more : step.more_confirms)
        adopt(vesk_ui::boxed(made(more, step.confirm_style, enabled).with_press_guard()));
    // Cancel ignores `enabled`, so the step can be backed out of even while confirming is
    // disabled.
    adopt(vesk_ui::boxed(made(step.cancel, vesk_ui::ButtonStyle::Flat, true).with_cancel()));
}

vesk_ui::NodeId ConfirmSlot::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                          vesk_ui::WidgetRegistry& registry)
{
    scale_ = context.scale;
    vesk_ui::LayoutStyle row;
    row.direction = vesk_ui::Direction::Row;
    row.align_items = vesk_ui::Align::Center;
    row.gap = look::button_gap * context.scale;
    // The room of the wider state where the row has it; in a row too narrow
    // for that, no less than the state shown.
    const double idle = row_width(idle_labels_, idle_also_, context);
    const double asking = row_width(armed_labels_, armed_also_, context);
    // Rounded up so that a fraction does not cut into a label. With 90.2 needed idle and 170.4
    // armed, the width is 171 in both states, while the least width is 91 idle and 171 armed.
    row.width = vesk_ui::Dimension::points(static_cast<float>(std::ceil(std::max(idle, asking))));
    row.min_width = vesk_ui::Dimension::points(static_cast<float>(std::ceil(armed_ ? asking : idle)));
    row.shrink = 1.0f;
    std::vector<vesk_ui::NodeId> nodes;
    for (auto& part : parts_)
        nodes.push_back(part->build_layout(tree, context, registry));
    vesk_ui::NodeId node = tree.new_node(row, nodes);
    registry.register_widget(node, *this);
    return node;
}

void ConfirmSlot::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const vesk_ui::Point origin{rect_.left, rect_.top};
    const auto nodes = tree.children(node);
    // Nodes were added in the order of `parts_`, so equal indices belong together.
    for (std::size_t i = 0; i < parts_.size() && i < nodes.size(); ++i)
        parts_[i]->apply_layout(tree, nodes[i], origin);
}

} // namespace settings::widgets
