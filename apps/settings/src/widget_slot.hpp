#pragma once

#include <utility>

#include "vesk_ui/widget.hpp"

namespace settings {

// A place in the shell whose widget the application swaps on every rebuild.
// It adds no box of its own: its child's node, rectangle and events are its
// own. Swapping hands the old widget back to the caller, which keeps it
// alive until no operation of the tree is still walking through it.
class WidgetSlot final : public vesk_ui::Widget {
public:
    // `fills`: the slot stretches its child over the place the parent gives
    // it; otherwise the child is laid out exactly as without the slot.
    explicit WidgetSlot(vesk_ui::WidgetBox child, bool fills = true) : child_(std::move(child)), fills_(fills) {}

    vesk_ui::Widget* child() { return child_.get(); }
    const vesk_ui::Widget* child() const { return child_.get(); }

    // Installs `next` and answers the widget it replaces.
    vesk_ui::WidgetBox replace(vesk_ui::WidgetBox next)
    {
        structure_dirty_ = true;
        return std::exchange(child_, std::move(next));
    }

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override
    {
        if (child_)
            child_->sync(context, frame);
    }
    bool update() override { return child_ && child_->update(); }
    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override
    {
        vesk_ui::NodeId node = child_ ? child_->build_layout(tree, context, registry) : tree.new_leaf({});
        if (!fills_)
            return node;
        // The slot fills the place the shell gives it, so a scroll area
        // inside has a height to show its window in.
        vesk_ui::LayoutStyle style = tree.style(node);
        style.grow = 1.0f;
        style.basis = vesk_ui::Dimension::points(0.0f);
        tree.set_style(node, style);
        return node;
    }
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override
    {
        if (child_)
            child_->apply_layout(tree, node, parent_offset);
    }
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override
    {
        if (child_)
            child_->draw_with_presence(scene, transform, clip, text, theme, vesk_ui::PresenceContext{clip, 1.0f});
    }
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override
    {
        if (child_)
            child_->handle_event(event, context);
    }
    std::vector<const vesk_ui::Widget*> children() const override
    {
        if (!child_)
            return {};
        return {child_.get()};
    }
    std::vector<vesk_ui::Widget*> children_mut() override
    {
        if (!child_)
            return {};
        return {child_.get()};
    }
    bool for_each_child_mut(MutVisitor visitor) override { return child_ && visitor(*child_); }
    std::string_view type_name() const override { return "WidgetSlot"; }
    vesk_ui::Rect get_rect() const override { return child_ ? child_->get_rect() : vesk_ui::Rect{}; }
    bool wants_pointer_capture() const override { return child_ && child_->wants_pointer_capture(); }
    bool take_structure_dirty() override
    {
        bool dirty = std::exchange(structure_dirty_, false);
        return (child_ && child_->take_structure_dirty()) || dirty;
    }

private:
    vesk_ui::WidgetBox child_;
    bool fills_ = true;
    bool structure_dirty_ = false;
};

} // namespace settings
