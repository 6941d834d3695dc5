#pragma once

#include <memory>
#include <optional>

#include "vesk_ui/reveal.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// A box around at most one child: a fixed width or height, a cap on the
// width, and inner spacing. Without a child it is an empty box of its size
// (a spacer of fixed size).
class Container final : public MovableWidget {
public:
    Container() = default;

    // Unset sizes follow the child.
    std::optional<float> width;
    std::optional<float> height;
    // The second size field: the widest the box grows (pages cap their
    // content width with it).
    std::optional<float> max_width;
    // Inner spacing between the box's edge and its child.
    Edges padding;

    static Container with_child(WidgetBox child);
    // A box brought into view once it is laid out (see
    // Widget::take_reveal_request): for what appears in answer to the user
    // where the page may be scrolled away from it.
    static Container revealing(WidgetBox child);
    // The same, for a wish its owner keeps across the builds of a view: a
    // page built again before the box was shown still brings it into view,
    // and a wish once taken is not taken again.
    static Container revealing(WidgetBox child, std::shared_ptr<RevealRequest> wish);
    // A box that stays in view in the scroll area around it: scrolled past,
    // it is pinned to the area's top or bottom edge, over the content,
    // which does not move for it. For what must be seen wherever the
    // person is on the page (an outcome, the buttons of a pending change).
    static Container sticky(WidgetBox child);

    bool is_sticky() const { return sticky_; }
    // Pinned by the scroll area, `shift` away from its place in the page
    // (none: in its place). The scroll area draws it over the content and
    // hands it the pointer first.
    void pin(const LayoutTree& tree, double shift);
    bool pinned() const { return pinned_; }
    void draw_pinned(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                     const Theme& theme);
    void handle_pinned_event(const Event& event, EventContext& context);

    Widget* child() { return child_.get(); }

    void sync(SyncContext& context, const FrameInfo& frame) override;
    bool update() override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::vector<const Widget*> children() const override;
    std::vector<Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    std::string_view type_name() const override { return "Container"; }
    Rect get_rect() const override { return rect_; }
    bool wants_pointer_capture() const override;
    bool take_structure_dirty() override;
    bool take_reveal_request() override;
    bool needs_animation_frame() const override;

private:
    WidgetBox child_;
    Rect rect_;
    RevealRequest reveal_{false};
    std::shared_ptr<RevealRequest> shared_reveal_;
    RevealRequest& reveal() { return shared_reveal_ ? *shared_reveal_ : reveal_; }
    const RevealRequest& reveal() const { return shared_reveal_ ? *shared_reveal_ : reveal_; }
    bool sticky_ = false;
    bool pinned_ = false;
    // Where the last layout placed the box, for pinning it elsewhere.
    NodeId node_{};
    Point parent_offset_;
};

} // namespace vesk_ui
