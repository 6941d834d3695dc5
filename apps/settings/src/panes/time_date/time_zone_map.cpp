/*
 * Draws zones as dots on a flat world grid and turns pointer, keyboard and accessibility input
 * into one zone choice. Layout sets rect_ and scale_, and map_rect and zone_point derive from them
 * the positions that both drawing and hit testing use, so a dot is hit where it is seen. Three
 * states stay apart: selection_ is the chosen identifier, highlighted_ is the keyboard's candidate
 * and hovered_ is the dot under the pointer. Each way of choosing ends in select_zone, which hands
 * the identifier to the emitter. Changes to what is seen set dirty_, which asks for a redraw until
 * mark_drawn clears it.
 */
#include "panes/time_date/time_zone_map.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace settings::panes::time_date {

namespace {

constexpr double inset = 10.0;
// Must stay larger than caption_rise: the caption starts 23 px above the bottom edge, which is 11
// px below the dots' area.
constexpr double caption_room = 34.0;
constexpr double hit_radius = 11.0;
// At scale 1 this leaves 176 - 10 - 34 = 132 px for 180 degrees of latitude, about 0.73 px a
// degree.
constexpr float map_height = 176.0f;
constexpr double caption_size = 11.0;
constexpr double selected_radius = 4.5;
constexpr double dot_radius = 2.2;
constexpr double ring_gap = 4.0;
// The notice of a map without coordinates, inside the map's area.
constexpr double notice_inset = 8.0;
// The caption's line, from the map's bottom edge.
constexpr double caption_rise = 23.0;
constexpr std::string_view label = "Time-zone map";
constexpr std::string_view description =
    "Installed IANA time zones with published coordinates. Use arrow keys to move and Enter to apply; the "
    "searchable selector includes aliases without coordinates.";
constexpr std::string_view unavailable = "Map coordinates are unavailable; use the selector above.";

// Coordinates are stored as whole millionths of a degree: 52500000 becomes 52.5.
double degrees(std::int32_t millionths) { return static_cast<double>(millionths) / 1'000'000.0; }

std::string place_and_region(const ZoneLocation& zone) { return zone.place + " \u2014 " + zone.region; }

} // namespace

TimeZoneMap::TimeZoneMap(std::vector<ZoneLocation> zones, std::string selection,
                         std::optional<vesk_actions::ActionBinding> binding)
    : zones_(std::move(zones)), selection_(std::move(selection)), emitter_(std::move(binding))
{
    // Runs after zones_ and selection_ are set, as it searches one for the other. It stays empty
    // when the selection is not among the zones, as with an alias that has no coordinates.
    highlighted_ = selected_index();
}

vesk_ui::Rect TimeZoneMap::map_rect() const
{
    const double s = scale_;
    vesk_ui::Rect area{rect_.left + inset * s, rect_.top + inset * s, rect_.right - inset * s,
                       rect_.bottom - caption_room * s};
    // Keeps width and height positive in a rectangle too small for the margins. At scale 1, one
    // from 0 to 15 px gives left 10 and right 5, so right becomes 11.
    area.right = std::max(area.right, area.left + 1.0);
    area.bottom = std::max(area.bottom, area.top + 1.0);
    return area;
}

vesk_ui::Point TimeZoneMap::zone_point(std::size_t index) const
{
    if (index >= zones_.size())
        return vesk_ui::Point{0.0, 0.0};
    const vesk_ui::Rect area = map_rect();
    const ZoneLocation& zone = zones_[index];
    // Longitude -180 to 180 runs from left to right and latitude 90 to -90 from top to bottom, as
    // screen y grows downwards. Longitude 90, latitude 45 lands at 270/360 = 0.75 of the width and
    // 45/180 = 0.25 of the height. The grid in draw repeats this formula, so the two must change
    // together.
    return vesk_ui::Point{area.left + area.width() * (degrees(zone.longitude) + 180.0) / 360.0,
                          area.top + area.height() * (90.0 - degrees(zone.latitude)) / 180.0};
}

std::optional<double> TimeZoneMap::marker_hit(std::size_t index, vesk_ui::Point point) const
{
    const vesk_ui::Point dot = zone_point(index);
    const double distance = std::hypot(dot.x - point.x, dot.y - point.y);
    if (distance <= hit_radius * scale_)
        return distance;
    return std::nullopt;
}

std::optional<std::size_t> TimeZoneMap::zone_at(vesk_ui::Point point) const
{
    // Dots near the edge have hit circles that can reach beyond the widget; a point out there must
    // not pick one.
    if (!rect_.contains(point))
        return std::nullopt;
    std::optional<std::size_t> nearest;
    double best = 0.0;
    for (std::size_t i = 0; i < zones_.size(); ++i) {
        auto distance = marker_hit(i, point);
        // The strict comparison keeps the earlier zone when two dots are equally near, for
        // instance two zones at the same coordinates.
        if (distance && (!nearest || *distance < best)) {
            nearest = i;
            best = *distance;
        }
    }
    return nearest;
}

std::optional<std::size_t> TimeZoneMap::selected_index() const
{
    for (std::size_t i = 0; i < zones_.size(); ++i)
        if (zones_[i].id == selection_)
            return i;
    return std::nullopt;
}

std::optional<double> TimeZoneMap::directional_score(const ZoneLocation& current, double dx, double dy,
                                                     const ZoneLocation& candidate)
{
    // Both differences are in degrees, not pixels, so the score doesn't depend on the map's size.
    // delta_y is current minus candidate to make south positive. Longitudes are not wrapped, so
    // movement ends at the map's left and right edges.
    const double delta_x = degrees(candidate.longitude) - degrees(current.longitude);
    const double delta_y = degrees(current.latitude) - degrees(candidate.latitude);
    const double forward = delta_x * dx + delta_y * dy;
    if (forward <= 0.0)
        return std::nullopt;
    // The lower score wins. Going right, (1, 0), a zone 10 degrees east and 4 south scores 10 +
    // 2.5 * 4 = 20, so one 15 degrees due east, scoring 15, is preferred although it is further
    // ahead.
    return forward + 2.5 * std::abs(delta_x * dy - dx * delta_y);
}

void TimeZoneMap::move_highlight(double dx, double dy)
{
    if (zones_.empty())
        return;
    // Movement starts from the highlight, else from the selection, else from the first zone. The
    // empty list has returned already, so index 0 exists.
    const std::size_t current = highlighted_.value_or(selected_index().value_or(0));
    if (current >= zones_.size())
        return;
    std::optional<std::size_t> best;
    double best_score = 0.0;
    for (std::size_t i = 0; i < zones_.size(); ++i) {
        if (i == current)
            continue;
        auto score = directional_score(zones_[current], dx, dy, zones_[i]);
        if (score && (!best || *score < best_score)) {
            best = i;
            best_score = *score;
        }
    }
    // With no zone ahead, best stays empty and the highlight stays where it is, without a redraw.
    if (best && best != highlighted_) {
        highlighted_ = best;
        dirty_ = true;
    }
}

void TimeZoneMap::select_zone(std::size_t index)
{
    if (index >= zones_.size() || zones_[index].id == selection_)
        return;
    // The selection changes before the emission, and the old identifier is kept so that a refusal
    // can restore it. Only selection_ goes back: the highlight stays on the zone that was tried,
    // so Enter can try it again.
    std::string previous = std::exchange(selection_, zones_[index].id);
    highlighted_ = index;
    dirty_ = true;
    if (!emitter_.emit(selection_))
        selection_ = std::move(previous);
}

std::string TimeZoneMap::caption() const
{
    // The pointer comes before the keyboard: a hovered dot is named even while the map has focus.
    // Without focus the highlight is not named, and the text falls back to the selection.
    if (hovered_ && *hovered_ < zones_.size())
        return place_and_region(zones_[*hovered_]);
    if (focused_ && highlighted_ && *highlighted_ < zones_.size())
        return place_and_region(zones_[*highlighted_]);
    return "Selected: " + selection_;
}

// Nothing to fetch: zones and selection come through the constructor, and the pane is built afresh
// for a new state.
void TimeZoneMap::sync(vesk_ui::SyncContext&, const vesk_ui::FrameInfo&) {}

vesk_ui::NodeId TimeZoneMap::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                          vesk_ui::WidgetRegistry& registry)
{
    // Kept for hit testing and drawing, which come later and must use the scale this layout was
    // made with.
    scale_ = context.scale;
    vesk_ui::LayoutStyle style;
    style.width = vesk_ui::Dimension::percent(1.0f);
    style.height = vesk_ui::Dimension::points(map_height * context.scale);
    style.shrink = 0.0f;
    vesk_ui::NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void TimeZoneMap::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    vesk_ui::Rect laid_out = tree.rect_at(node, parent_offset);
    // The dots' positions are computed from rect_, so a moved or resized widget has to be drawn
    // again.
    if (laid_out != rect_)
        dirty_ = true;
    rect_ = laid_out;
}

void TimeZoneMap::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>&,
                       vesk_ui::TextRenderer&, const vesk_ui::Theme& theme)
{
    const auto& colors = theme.colors;
    const double s = scale_;
    const double radius = theme.corner_radius * s;
    scene.fill_rounded_rect(transform, rect_, radius, colors.panel);
    if (focused_)
        scene.stroke_rounded_rect(transform, rect_, radius, 2.0 * s, colors.focus);
    else
        scene.stroke_rounded_rect(transform, rect_, radius, 1.0 * s, colors.border);

    const vesk_ui::Rect area = map_rect();
    const vesk_ui::Color grid = colors.border.with_alpha(100.0f / 255.0f);
    for (double longitude : {-120.0, -60.0, 0.0, 60.0, 120.0}) {
        const double x = area.left + area.width() * (longitude + 180.0) / 360.0;
        scene.line(transform, {x, area.top}, {x, area.bottom}, 1.0 * s, grid);
    }
    for (double latitude : {-45.0, 0.0, 45.0}) {
        const double y = area.top + area.height() * (90.0 - latitude) / 180.0;
        scene.line(transform, {area.left, y}, {area.right, y}, 1.0 * s, grid);
    }

    vesk_ui::TextStyle small;
    small.size = caption_size * s;
    // Ends the drawing with the notice, so no caption names a selection under an empty map.
    if (zones_.empty()) {
        small.color = colors.marker;
        small.max_width = std::max(area.width() - 2.0 * notice_inset * s, 1.0);
        scene.text(transform, {area.left + notice_inset * s, (area.top + area.bottom) / 2.0 - 6.0 * s},
                   std::string(unavailable), small);
        return;
    }

    // Searched once, not once for each dot. When it is empty it equals no index, so every dot is
    // drawn small and in the plain colour.
    const auto selected = selected_index();
    const vesk_ui::Color dot = colors.marker.with_alpha(2.0f / 3.0f);
    for (std::size_t i = 0; i < zones_.size(); ++i) {
        const vesk_ui::Point at = zone_point(i);
        const double r = (i == selected ? selected_radius : dot_radius) * s;
        scene.fill_circle(transform, at, r, i == selected ? colors.accent : dot);
        // The highlight's ring needs focus, the hover's does not. Around the selected dot it has a
        // radius of 4.5 + 4 = 8.5 px at scale 1.
        if (i == hovered_ || (focused_ && i == highlighted_))
            scene.stroke_circle(transform, at, r + ring_gap * s, 2.0 * s, colors.focus);
    }

    small.color = colors.caption;
    small.max_width = std::max(rect_.width() - 2.0 * inset * s, 1.0);
    scene.text(transform, {rect_.left + inset * s, rect_.bottom - caption_rise * s}, caption(), small);
}

void TimeZoneMap::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    using vesk_ui::Key;
    if (event.kind == vesk_ui::event_kind::PointerMove) {
        pointer_ = context.logical(event.position);
        auto now = zone_at(pointer_);
        // Only a change of dot is handled and redrawn; moves within one dot's reach or over empty
        // map cost no redraw and are left unhandled.
        if (now != hovered_) {
            hovered_ = now;
            dirty_ = true;
            context.set_handled();
            context.request_redraw();
        }
        return;
    }
    if (event.kind == vesk_ui::event_kind::PointerButton) {
        if (event.button != vesk_ui::PrimaryButton || !event.pressed)
            return;
        // Where the press lands, whether or not the pointer moved there.
        pointer_ = context.logical(event.position);
        // A press that hits no dot is left unhandled and takes no focus. A press on the zone
        // already selected emits nothing but still focuses the map.
        if (auto zone = zone_at(pointer_)) {
            select_zone(*zone);
            context.request_focus(*this);
            context.set_handled();
            context.request_redraw();
        }
        return;
    }
    if (!event.is_key() || !focused_ || event.key_state != vesk_ui::KeyPressed)
        return;
    switch (event.key) {
    case Key::Enter:
    case Key::Space:
        if (highlighted_)
            select_zone(*highlighted_);
        break;
    case Key::ArrowRight: move_highlight(1.0, 0.0); break;
    case Key::ArrowLeft: move_highlight(-1.0, 0.0); break;
    case Key::ArrowDown: move_highlight(0.0, 1.0); break;
    case Key::ArrowUp: move_highlight(0.0, -1.0); break;
    // Other keys return before set_handled, so they stay free for others to use, such as Tab for
    // moving the focus.
    default: return;
    }
    context.set_handled();
    context.request_redraw();
}

std::uint8_t TimeZoneMap::cursor_at(vesk_ui::Point point) const
{
    return zone_at(point) ? vesk_ui::cursor::PointingHand : vesk_ui::cursor::None;
}

std::optional<std::string> TimeZoneMap::tooltip() const
{
    if (hovered_ && *hovered_ < zones_.size())
        return zones_[*hovered_].id;
    return std::nullopt;
}

void TimeZoneMap::set_focus(bool focused)
{
    if (focused != focused_)
        dirty_ = true;
    focused_ = focused;
    // Gives the arrow keys and Enter a starting point when the selection is not on the map: the
    // first zone is highlighted, but not chosen.
    if (focused && !highlighted_ && !zones_.empty())
        highlighted_ = selected_index().value_or(0);
}

std::optional<vesk_ui::AccessibilityNode> TimeZoneMap::accessibility() const
{
    // Reports the highlight before the selection, so assistive technology can follow the arrow
    // keys before Enter applies anything.
    std::string value = highlighted_ && *highlighted_ < zones_.size() ? zones_[*highlighted_].id : selection_;
    vesk_ui::AccessibilityNode node = vesk_ui::AccessibilityNode{}
                                          .with_id("time.timezone-map")
                                          .with_label(label)
                                          .with_description(description)
                                          .with_value(std::move(value));
    if (const auto& binding = emitter_.binding())
        node.action = binding->address().encode();
    node.role = vesk_ui::role::ComboBox;
    node.states.focused = focused_;
    node.states.focusable = !zones_.empty();
    return node;
}

bool TimeZoneMap::perform_action(const vesk_ui::AccessibilityAction& action)
{
    using Kind = vesk_ui::AccessibilityAction::Kind;
    if (action.kind == Kind::Activate) {
        // The same target as Enter, falling back to the selected zone; for that one select_zone
        // emits nothing, yet the action counts as performed.
        std::optional<std::size_t> target = highlighted_ && *highlighted_ < zones_.size() ? highlighted_ : selected_index();
        if (!target)
            return false;
        select_zone(*target);
        return true;
    }
    if (action.kind == Kind::SetValue) {
        // The value must equal a zone's identifier exactly; place names and aliases without
        // coordinates are turned down with false.
        for (std::size_t i = 0; i < zones_.size(); ++i)
            if (zones_[i].id == action.value) {
                select_zone(i);
                return true;
            }
        return false;
    }
    return false;
}

std::vector<vesk_ui::ControlActionBinding> TimeZoneMap::control_action_bindings() const
{
    // Derived from the accessibility node, so the address published there and the bindings
    // reported here cannot drift apart.
    return vesk_ui::widget::semantic_action_bindings(accessibility());
}

} // namespace settings::panes::time_date
