#pragma once

#include <algorithm>
#include <cstdint>

#include "vesk_ui/reveal.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// How far one notch of the wheel scrolls a view `view_height` tall (logical
// pixels): three lines of text, or more in a taller view, growing as its
// height to the power 2/3, so a long page is a reasonable number of notches
// long in a tall window without a short view jumping past what it shows.
double wheel_notch(double view_height);

// A vertical scroll area around one child: the wheel scrolls it, and a
// focused descendant is scrolled into view.
class Scrollable final : public MovableWidget {
public:
    Scrollable() = default;
    static Scrollable with_child(WidgetBox child);

    // Without a height the area takes the space its parent leaves free
    // (it must sit in a parent of known height, as the shell's content).
    std::optional<float> height;

    double offset() const { return offset_; }
    double max_offset() const;
    // Scrolls to `offset` (clamped at the next layout).
    void scroll_to(double offset);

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
    std::string_view type_name() const override { return "Scrollable"; }
    Widget* as_any() override { return this; }
    bool reveal_descendant(const Widget& target) override;
    Rect get_rect() const override { return rect_; }
    std::optional<Rect> child_clip_rect() const override;
    bool is_focusable() const override { return false; }
    void set_focus(bool) override {}
    bool is_focused() const override { return false; }
    std::optional<AccessibilityNode> accessibility() const override { return AccessibilityNode{}; }
    bool wants_pointer_capture() const override;
    bool needs_animation_frame() const override;
    bool take_structure_dirty() override;
    bool needs_redraw() const override;
    void mark_drawn() override;
    bool is_layout_dirty() const override;
    bool layout_needs_measure() const override;

private:
    WidgetBox child_;
    Rect rect_;
    double offset_ = 0.0;
    // The offset the children were last placed at.
    double laid_offset_ = 0.0;
    double content_height_ = 0.0;
    // Where the content ended before it shrank under a scrolled view: the
    // area keeps that room below the shorter content, so what the person
    // looks at stays put, until they scroll back up or the view changes
    // height. Zero when nothing is held.
    double held_bottom_ = 0.0;
    double extent() const { return std::max(content_height_, held_bottom_); }
    float scale_ = 1.0f;
    // Set when the offset changed since the children were last placed.
    bool scrolled_ = false;
    // Where the children were last placed from: the tree and the content's
    // node in it. Compared with the event's tree before any use.
    const LayoutTree* laid_in_ = nullptr;
    NodeId content_node_{};
    // Places the children at the new offset from the frame's layout, when
    // nothing else about them changed; a full layout otherwise.
    void reposition(const EventContext& context);
    // Keeps each sticky box in view at the edge it was scrolled past.
    void pin_sticky_boxes(const LayoutTree& tree);
    bool redraw_ = true;
    // The count of focus moves at the last look (see focus_moves).
    std::uint64_t focus_moves_seen_ = focus_moves();
};

} // namespace vesk_ui
