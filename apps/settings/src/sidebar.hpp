#pragma once

// The shell's navigation column: the sections under their upper-cased group
// headers or, while the search field holds text, the sections that match it.

#include <optional>
#include <string>
#include <string_view>

#include "operation_status.hpp"
#include "pane_id.hpp"
#include "vesk_ui/reveal.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::sidebar {

// Clamps the user-interface scale to the range the sidebar is drawn at.
float clamp_scale(float scale);

// One section in the sidebar. Activating it (pointer, key or accessibility
// action) publishes the section into the application's selection cell.
// The sidebar is one Tab stop: only its tab-stop row takes focus from Tab;
// the arrow keys move focus to the others (see handle_nav_key).
class SidebarRow final : public vesk_ui::Widget {
public:
    SidebarRow(float scale, SelectionCell selection, PaneId section, bool active, bool tab_stop = false);

    void request_selection() const;

    PaneId section() const { return section_; }
    bool active() const { return active_; }
    bool tab_stop() const { return tab_stop_; }
    // Lets focus come to this row although it is not the tab stop.
    void accept_focus() { accept_focus_ = true; }
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    std::string_view type_name() const override { return "SidebarRow"; }
    std::optional<std::string> widget_id() const override { return std::string(section_.title()); }
    vesk_ui::Rect get_rect() const override { return rect_; }
    std::uint8_t cursor_at(vesk_ui::Point point) const override;
    bool is_focusable() const override { return tab_stop_ || focused_ || accept_focus_; }
    void set_focus(bool focused) override;
    bool is_focused() const override { return focused_; }
    std::optional<vesk_ui::AccessibilityNode> accessibility() const override;
    bool perform_action(const vesk_ui::AccessibilityAction& action) override;
    std::optional<std::string> get_state() const override { return active_ ? "active" : "inactive"; }
    bool needs_redraw() const override { return redraw_; }
    void mark_drawn() override { redraw_ = false; }
    bool is_layout_dirty() const override { return rect_.is_zero(); }
    // The active row is brought into view once it is laid out, however the
    // section was chosen (pointer, key, search, the action host).
    bool take_reveal_request() override;
    // Once laid out with its reveal pending, the frame that takes it comes
    // at once.
    bool needs_animation_frame() const override { return reveal_.wanted() && !rect_.is_zero(); }

private:
    vesk_ui::Rect rect_;
    double scale_;
    SelectionCell selection_;
    PaneId section_;
    bool active_;
    bool tab_stop_;
    bool accept_focus_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    bool focused_ = false;
    bool redraw_ = true;
    vesk_ui::RevealRequest reveal_;
    // Where the section's icon is drawn, placed at each layout.
    vesk_ui::Rect icon_square_;
};

// A 12-point text of the header upper-cased.
vesk_ui::WidgetBox group_header(std::string_view text);

// The whole navigation column for the current section, the query (trimmed
// here), the selection cell the rows publish into, and the scale.
vesk_ui::WidgetBox build_nav(PaneId current, std::string_view query, const SelectionCell& selection, float scale);

// Up and Down move from the focused row of `nav` to the next section (over
// the group headers), Home and End to the first and last; the section moves
// with the focus. Answers whether the key was taken.
// With `select` false the keys only move the focus: where the side bar
// alone fills the window, a section opens by Enter or a click, not by
// passing over it.
bool handle_nav_key(vesk_ui::Widget& nav, const vesk_ui::Event& event, vesk_ui::EventContext& context,
                    bool select = true);

// The section Enter in the search field opens for `query`: the one whose
// title is the query, else one whose title holds it, else one that matches
// otherwise; among equals the current one, else the first in sidebar order;
// none without a match. It is the sidebar's Tab stop for that query.
std::optional<PaneId> search_target(PaneId current, std::string_view query);

// The caption shown when no section matches the trimmed query.
std::string no_match_caption(std::string_view trimmed_query);

} // namespace settings::sidebar
