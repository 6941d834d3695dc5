#pragma once

#include <optional>
#include <string>

#include "vesk_ui/widgets/base.hpp"
#include "vesk_ui/widgets/text_input.hpp"

namespace vesk_ui {

// The window's frame: a navigation column (the search field above the
// navigation) beside the content area. On a window narrower than the
// threshold (when narrow screens are enabled) it becomes one column: the
// search field, the navigation in the upper part, the content below.
//
// Keys: Ctrl+F focuses the search field from anywhere. In the field, Down
// moves into the navigation (to its first focusable entry), Enter activates
// that entry and Escape empties the field. Elsewhere Escape that nothing
// took presses the content's cancel button (an armed step backs out).
class AppShell final : public MovableWidget {
public:
    // AppShell::new.
    AppShell(WidgetBox nav, WidgetBox content);

    AppShell with_search(TextInput search) &&;
    AppShell with_narrow_screen() &&;
    AppShell with_id(std::string id) &&;

    // Width of the navigation column, logical pixels at scale 1.
    float sidebar_width = 264.0f;
    // Below this window width the shell is one column.
    float narrow_threshold = 720.0f;
    // Share of the height the navigation takes in the one-column form.
    float narrow_nav_share = 0.4f;
    // The least the navigation takes there, logical pixels at scale 1,
    // though never more than half the window.
    float narrow_nav_min_height = 0.0f;
    // Space left and right of the content area, in logical pixels, in both
    // forms: no page touches the window's edge.
    float content_margin = 24.0f;

    void set_nav(WidgetBox nav);
    void set_content(WidgetBox content);
    // The selection changed: the new content is laid out at the next
    // frame.
    void notify_selection();

    bool is_narrow() const { return narrow_; }
    Widget* nav() { return nav_.get(); }
    Widget* content() { return content_.get(); }
    TextInput* search() { return search_.get(); }

    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::vector<const Widget*> children() const override;
    std::vector<Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    std::string_view type_name() const override { return "AppShell"; }
    std::optional<std::string> widget_id() const override { return id_; }
    Rect get_rect() const override { return rect_; }
    // Whether the search field, the navigation or the content asks for it.
    bool needs_idle_sync() const override;
    // Every part updates: a scroll area brings what asks to be seen into view.
    bool update() override;
    bool needs_animation_frame() const override;
    bool take_structure_dirty() override;
    bool layout_needs_measure() const override;
    // Whether a part holds the pointer (an open list in the page).
    bool wants_pointer_capture() const override;

private:
    bool handle_search_key(const Event& event, EventContext& context);

    std::optional<std::string> id_;
    std::unique_ptr<TextInput> search_;
    WidgetBox nav_;
    WidgetBox content_;
    bool narrow_enabled_ = false;
    bool narrow_ = false;
    // The width seen at the last layout asks for the other form.
    bool form_changed_ = false;
    // The window's height the narrow strip was last sized for.
    double strip_for_height_ = -1.0;
    bool structure_dirty_ = false;
    Rect rect_;
    Rect nav_rect_;
    Rect content_rect_;
    float scale_ = 1.0f;
};

} // namespace vesk_ui
