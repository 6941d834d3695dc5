#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_ui/widget.hpp"

namespace vesk_ui::testing {

// A view whose one child is built afresh at every structure change, as a
// pane's view is when the state it shows changes. Test support only.
class Rebuilding final : public Widget {
public:
    explicit Rebuilding(std::function<WidgetBox()> make) : make_(std::move(make)) {}

    Widget* child() { return child_.get(); }
    // A rebuild at the next frame.
    void rebuild() { structure_ = true; }
    // A rebuild outside any frame, as a request through the action host
    // makes: the old child is gone before the next frame begins. Freed
    // first, its memory is what the allocator hands out next for the new
    // one.
    void rebuild_now(bool reuse_address = false)
    {
        if (reuse_address)
            child_.reset();
        child_ = make_();
        built_outside_ = true;
        structure_ = true;
    }

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override
    {
        if (!std::exchange(built_outside_, false))
            child_ = make_();
        NodeId child = child_->build_layout(tree, context, registry);
        const NodeId kids[] = {child};
        NodeId node = tree.new_node(LayoutStyle{}, kids);
        registry.register_widget(node, *this);
        return node;
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point offset) override
    {
        rect_ = tree.rect_at(node, offset);
        child_->apply_layout(tree, tree.children(node)[0], Point{rect_.left, rect_.top});
    }
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override
    {
        if (child_)
            child_->draw(scene, transform, clip, text, theme);
    }
    void sync(SyncContext& context, const FrameInfo& frame) override
    {
        if (child_)
            child_->sync(context, frame);
    }
    void handle_event(const Event& event, EventContext& context) override
    {
        if (child_)
            child_->handle_event(event, context);
    }
    bool take_structure_dirty() override { return std::exchange(structure_, false); }
    std::vector<const Widget*> children() const override
    {
        return child_ ? std::vector<const Widget*>{child_.get()} : std::vector<const Widget*>{};
    }
    std::vector<Widget*> children_mut() override
    {
        return child_ ? std::vector<Widget*>{child_.get()} : std::vector<Widget*>{};
    }
    std::string_view type_name() const override { return "Rebuilding"; }
    Rect get_rect() const override { return rect_; }

private:
    std::function<WidgetBox()> make_;
    WidgetBox child_;
    bool built_outside_ = false;
    bool structure_ = false;
    Rect rect_;
};

} // namespace vesk_ui::testing
