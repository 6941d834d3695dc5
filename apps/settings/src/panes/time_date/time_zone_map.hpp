#pragma once

// The time-zone map: the installed zones with published coordinates as dots
// on a flat (equirectangular) world grid, chosen with the pointer or the
// keyboard. Choosing a zone changes nothing by itself: it emits the bound
// "timezone" action with the zone's identifier, exactly as the zone
// dropdown does, and the application applies it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "areas/time_date/zone_coordinates.hpp"
#include "vesk_ui/action_emitter.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace settings::panes::time_date {

class TimeZoneMap final : public vesk_ui::MovableWidget {
public:
    // `zones` in map order; an index always refers to this list.
    TimeZoneMap(std::vector<ZoneLocation> zones, std::string selection,
                std::optional<vesk_actions::ActionBinding> binding);

    // The dots' area: the rectangle less 10 px left, top and right and 34 px
    // at the bottom (the caption's room), never narrower or lower than 1 px.
    vesk_ui::Rect map_rect() const;
    // A zone's point on the map; (0, 0) for an index outside the list.
    vesk_ui::Point zone_point(std::size_t index) const;
    // The distance from the zone's dot to the point when at most 11 px.
    std::optional<double> marker_hit(std::size_t index, vesk_ui::Point point) const;
    // The nearest dot within 11 px of a point inside the rectangle; the
    // earlier zone wins a tie.
    std::optional<std::size_t> zone_at(vesk_ui::Point point) const;
    std::optional<std::size_t> selected_index() const;
    // How far `candidate` lies ahead of `current` in the direction (dx, dy)
    // (screen axes: y grows southwards), sideways distance weighing 2.5
    // times; none when it is not ahead.
    static std::optional<double> directional_score(const ZoneLocation& current, double dx, double dy,
                                                   const ZoneLocation& candidate);
    void move_highlight(double dx, double dy);
    // Makes the zone the selection and emits it; a zone already selected
    // emits nothing. When the emission is refused the selection goes back
    // to what it was, so the map never shows a choice nobody will apply.
    void select_zone(std::size_t index);

    const std::vector<ZoneLocation>& zones() const { return zones_; }
    const std::string& selection() const { return selection_; }
    std::optional<std::size_t> highlighted() const { return highlighted_; }
    std::optional<std::size_t> hovered() const { return hovered_; }
    std::size_t pending_invocations() const { return emitter_.pending(); }
    // The caption under the map, as drawn.
    std::string caption() const;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    std::string_view type_name() const override { return "TimeZoneMap"; }
    std::optional<std::string> widget_id() const override { return std::string("time.timezone-map"); }
    vesk_ui::Rect get_rect() const override { return rect_; }
    std::uint8_t cursor_at(vesk_ui::Point point) const override;
    std::optional<std::string> tooltip() const override;
    bool is_focusable() const override { return !zones_.empty(); }
    void set_focus(bool focused) override;
    bool is_focused() const override { return focused_; }
    std::optional<vesk_ui::AccessibilityNode> accessibility() const override;
    bool perform_action(const vesk_ui::AccessibilityAction& action) override;
    bool needs_commit() const override { return false; }
    void on_commit() override {}
    std::optional<vesk_ui::ControlInvocation> take_control_invocation() override { return emitter_.take(); }
    std::vector<vesk_ui::ControlActionBinding> control_action_bindings() const override;
    bool needs_redraw() const override { return dirty_; }
    void mark_drawn() override { dirty_ = false; }
    bool is_layout_dirty() const override { return rect_.is_zero(); }

private:
    std::optional<std::size_t> highlighted_;
    std::optional<std::size_t> hovered_;
    std::vector<ZoneLocation> zones_;
    std::string selection_;
    vesk_ui::ActionEmitter emitter_;
    vesk_ui::Point pointer_;
    vesk_ui::Rect rect_;
    // The user-interface scale of the last layout: sizes below are logical
    // pixels at scale 1.
    float scale_ = 1.0f;
    bool focused_ = false;
    bool dirty_ = true;
};

} // namespace settings::panes::time_date
