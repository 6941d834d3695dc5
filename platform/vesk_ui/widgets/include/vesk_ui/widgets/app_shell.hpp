#pragma once

#include <optional>
#include <string>

#include "vesk_ui/widgets/base.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text_input.hpp"

namespace vesk_ui {

// The window's frame: a navigation column (the search field above the
// navigation) beside the content area. On a window narrower than the
// threshold (when narrow screens are enabled) the two take the whole window
// in turn, as phone-sized settings applications do: the navigation first,
// then, once something is chosen (show_content), the content under a back
// button that brings the navigation again. The part not shown is neither
// laid out nor drawn nor walked as a child, but it keeps synchronising.
//
// Keys: Ctrl+F focuses the search field from anywhere. In the field, Down
// moves into the navigation (to its first focusable entry), Enter activates
// that entry and Escape empties the field. Elsewhere Escape that nothing
// took presses the content's cancel button (an armed step backs out).
// Alt+Left goes back from the content to the navigation in the narrow form.
class AppShell final : public MovableWidget {
public:
    // AppShell::new.
    AppShell(WidgetBox nav, WidgetBox content);

    AppShell with_search(TextInput search) &&;
    // The back button of the narrow form says `back_label`.
    AppShell with_narrow_screen(std::string back_label = "\u2039 Back") &&;
    AppShell with_id(std::string id) &&;

    // Width of the navigation column, logical pixels at scale 1.
    float sidebar_width = 264.0f;
    // Below this window width the shell is one column.
    float narrow_threshold = 720.0f;
    // Space left and right of the content area, in logical pixels, in both
    // forms: no page touches the window's edge.
    float content_margin = 24.0f;

    void set_nav(WidgetBox nav);
    void set_content(WidgetBox content);
    // The selection changed: the new content is laid out at the next
    // frame.
    void notify_selection();
    // Which part the narrow form shows; the wide form shows both.
    void show_content();
    void show_nav();
    bool content_in_front() const { return content_in_front_; }

    bool is_narrow() const { return narrow_; }
    // Whether the navigation (with the search field) is on screen.
    bool nav_shown() const { return !narrow_ || !content_in_front_; }
    bool content_shown() const { return !narrow_ || content_in_front_; }
    Widget* nav() { return nav_.get(); }
    Widget* content() { return content_.get(); }
    TextInput* search() { return search_.get(); }
    Button* back_button() { return back_.get(); }
    // Every part, the one the narrow form hides too: for walks that must
    // reach a page at work off screen.
    std::vector<Widget*> all_parts();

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
    Deadline next_wake_deadline() const override;

private:
    bool handle_search_key(const Event& event, EventContext& context);
    std::vector<const Widget*> all_parts() const;

    std::optional<std::string> id_;
    std::unique_ptr<TextInput> search_;
    WidgetBox nav_;
    WidgetBox content_;
    bool narrow_enabled_ = false;
    bool narrow_ = false;
    bool content_in_front_ = false;
    std::unique_ptr<Button> back_;
    // The width seen at the last layout asks for the other form.
    bool form_changed_ = false;
    bool structure_dirty_ = false;
    Rect rect_;
    Rect nav_rect_;
    Rect content_rect_;
    float scale_ = 1.0f;
};

} // namespace vesk_ui
