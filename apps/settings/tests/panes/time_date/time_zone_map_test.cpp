// The time-zone map on its own, laid out by the toolkit: its geometry, the
// dot under the pointer, arrow navigation, choosing a zone and what that
// emits, and its accessibility.

#include <gtest/gtest.h>

#include <memory>

#include "panes/time_date/time_zone_map.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings::panes::time_date {
namespace {

using vesk_ui::Point;

// Tests a TimeZoneMap alone in a small harness window, with zones placed so that the expected
// pixels can be worked out by hand. MapWindow builds the map in the harness's factory and keeps a
// plain pointer to it, so a test can call the map directly as well as send it pointer and key
// events. At the default width of 300 the dots lie in an area 280 wide and 132 high. A newly
// chosen zone queues an invocation through the binding, and without a binding the choice is taken
// back.
ZoneLocation zone(std::string id, double latitude, double longitude)
{
    ZoneLocation z;
    z.id = std::move(id);
    // Splits at the first slash: "Europe/Berlin" gives "Europe" and "Berlin". Without a slash find
    // returns npos, and npos + 1 wraps to 0, so region and place both become the whole id.
    auto slash = z.id.find('/');
    z.region = z.id.substr(0, slash);
    z.place = z.id.substr(slash + 1);
    // Coordinates are kept in millionths of a degree: 52.5 becomes 52'500'000. Even 180 degrees
    // fits easily in 32 bits.
    z.latitude = static_cast<std::int32_t>(latitude * 1'000'000);
    z.longitude = static_cast<std::int32_t>(longitude * 1'000'000);
    return z;
}

// A binding to a "timezone" action with one free text parameter.
vesk_actions::ActionBinding zone_binding()
{
    vesk_actions::ActionParam param;
    param.name = "choice";
    param.value_kind = vesk_actions::ValueKind::Text;
    vesk_actions::ActionSpec spec;
    spec.verb = "timezone";
    spec.params = {param};
    // The key must match the parameter's name above. The id is inserted without escaping, so it
    // must hold no quotes or backslashes, and std::get throws if the control value is not text.
    auto producer = std::make_shared<const vesk_actions::ArgumentProducerFn>([](const vesk_actions::ControlValue& v) {
        return std::string(R"({"choice":")") + std::get<std::string>(v) + "\"}";
    });
    return vesk_actions::ActionBinding{"settings.section:time_date", "timezone", spec, producer};
}

// The map alone in a window of that size, laid out at the origin.
struct MapWindow {
    MapWindow(std::vector<ZoneLocation> zones, std::string selection, double width = 300.0,
              std::optional<vesk_actions::ActionBinding> binding = zone_binding())
        : harness(
              [&]() -> vesk_ui::WidgetBox {
                  // The arguments are moved out of the constructor's parameters, so the factory
                  // can serve one build only.
                  auto made = std::make_unique<TimeZoneMap>(std::move(zones), std::move(selection), std::move(binding));
                  map = made.get();
                  return made;
              },
              options(width))
    {
        harness.run_until_settled();
    }
    static vesk_ui::testing::HarnessOptions options(double width)
    {
        vesk_ui::testing::HarnessOptions o;
        // The height is fixed because the vertical positions expected below depend on it.
        o.viewport = vesk_ui::Viewport{width, 176.0, 1.0f, 1.0f};
        return o;
    }
    // Must stay declared before the harness. Members are initialised in this order, so declared
    // later it could be set back to null after the factory had filled it.
    TimeZoneMap* map = nullptr;
    vesk_ui::testing::Harness harness;
};

TEST(TimeZoneMapGeometry, ProjectsIntoTheMapArea)
{
    MapWindow window({zone("Atlantic/Null", 0, 0), zone("Pacific/Edge", 0, 180), zone("Arctic/Pole", 90, -180)},
                     "Atlantic/Null");
    const TimeZoneMap& map = *window.map;
    EXPECT_EQ(map.get_rect(), (vesk_ui::Rect{0, 0, 300, 176}));
    // The margins are 10 at the left, top and right and 34 at the bottom, which leaves 280 by 132.
    EXPECT_EQ(map.map_rect(), (vesk_ui::Rect{10, 10, 290, 142}));
    // Longitude 0 is halfway across, 10 + 280 / 2 = 150, and latitude 0 halfway down, 10 + 132 / 2
    // = 76.
    EXPECT_EQ(map.zone_point(0), (Point{150, 76}));
    EXPECT_EQ(map.zone_point(1), (Point{290, 76}));
    EXPECT_EQ(map.zone_point(2), (Point{10, 10}));
    // An index past the last zone gives the origin instead of reading out of range.
    EXPECT_EQ(map.zone_point(3), (Point{0, 0}));

    MapWindow narrow({}, "UTC", 20.0);
    // The side margins use up all 20 pixels, so the width is held at 1 instead of falling to 0.
    EXPECT_EQ(narrow.map->map_rect().width(), 1.0);
}

TEST(TimeZoneMapPointer, FindsTheNearestDotWithinElevenPixels)
{
    // At 300 px wide a degree of longitude is 280/360 px.
    const double px = 360.0 / 280.0;
    // The constant counts degrees per pixel, about 1.29, so 7 * px is 9 degrees and lands 7 pixels
    // east of the centre at 150.
    MapWindow window({zone("Europe/Far", 0, 7 * px), zone("Europe/Near", 0, -5 * px), zone("Europe/Tie", 0, 5 * px)},
                     "UTC");
    const TimeZoneMap& map = *window.map;
    EXPECT_EQ(map.zone_at({150, 76}), 1u);  // 5 px west and 5 px east: the earlier wins
    // Far's dot is right here and Tie's is 2 pixels away, so distance decides, not order.
    EXPECT_EQ(map.zone_at({150 + 7, 76}), 0u);
    const Point dot = map.zone_point(1);
    // The limit is inclusive: exactly 11 pixels still hits.
    EXPECT_TRUE(map.marker_hit(1, {dot.x, dot.y + 11}).has_value());
    EXPECT_FALSE(map.marker_hit(1, {dot.x, dot.y + 11.01}).has_value());
    EXPECT_FALSE(map.zone_at({150, 176}).has_value());  // below the rectangle
    EXPECT_FALSE(map.zone_at({60, 30}).has_value());    // no dot near

    window.harness.move_to({150 + 7, 76});
    EXPECT_EQ(map.hovered(), 0u);
    EXPECT_EQ(map.tooltip(), "Europe/Far");
    EXPECT_EQ(map.caption(), "Far \u2014 Europe");
    EXPECT_EQ(map.cursor_at({150 + 7, 76}), vesk_ui::cursor::PointingHand);
}

TEST(TimeZoneMapKeys, ArrowsScoreZonesAheadAndKeepTheHighlightAtTheEdge)
{
    const ZoneLocation west = zone("Atlantic/West", 0, 0);
    EXPECT_DOUBLE_EQ(*TimeZoneMap::directional_score(west, 1, 0, zone("Atlantic/East", 0, 10)), 10.0);
    // The figure fits 5 degrees ahead plus 2.5 times the 3 degrees to the side. The lower score
    // wins.
    EXPECT_DOUBLE_EQ(*TimeZoneMap::directional_score(west, 1, 0, zone("Atlantic/South", -3, 5)), 12.5);
    // East lies behind a move to the west, so it gets no score at all.
    EXPECT_FALSE(TimeZoneMap::directional_score(west, -1, 0, zone("Atlantic/East", 0, 10)));

    MapWindow window({west, zone("Atlantic/South", -3, 5), zone("Atlantic/East", 0, 10)}, "Elsewhere/Unmapped");
    TimeZoneMap& map = *window.map;
    EXPECT_FALSE(map.highlighted());
    // Focus with a selection that has no dot highlights the first zone.
    ASSERT_TRUE(window.harness.runtime().focus(&map));
    EXPECT_EQ(map.highlighted(), 0u);

    window.harness.press_key(vesk_ui::Key::ArrowRight);
    EXPECT_EQ(map.highlighted(), 2u);  // 10 beats 12.5
    window.harness.press_key(vesk_ui::Key::ArrowRight);
    EXPECT_EQ(map.highlighted(), 2u);  // nothing further east
    window.harness.press_key(vesk_ui::Key::ArrowDown);
    // From East, only South lies further down; West is on the same latitude and does not count as
    // ahead.
    EXPECT_EQ(map.highlighted(), 1u);
    // Arrows move the highlight without choosing, so nothing has been queued yet.
    EXPECT_EQ(map.pending_invocations(), 0u);

    // Enter chooses the highlighted zone (the frame hands its invocation
    // to the toolkit, which has no application to carry it out here).
    window.harness.press_key(vesk_ui::Key::Enter);
    EXPECT_EQ(map.selection(), "Atlantic/South");
}

TEST(TimeZoneMapSelection, EmitsOncePerChangeAndKeepsTheLatest64)
{
    MapWindow window({zone("Europe/Berlin", 52.5, 13.4), zone("Asia/Tokyo", 35.7, 139.7)}, "Europe/Berlin");
    TimeZoneMap& map = *window.map;
    map.select_zone(0);  // already selected
    EXPECT_EQ(map.pending_invocations(), 0u);
    map.select_zone(1);
    EXPECT_EQ(map.pending_invocations(), 1u);
    // Starting from Tokyo, each step picks the other zone, so all 64 are real changes and 65 have
    // been emitted in total. The queue drops the oldest, the first Tokyo, which leaves the loop's
    // first Berlin at the front for the check below.
    for (int i = 0; i < 64; ++i)
        map.select_zone(i % 2 == 0 ? 0 : 1);
    EXPECT_EQ(map.pending_invocations(), 64u);
    EXPECT_EQ(map.take_control_invocation()->arguments, R"({"choice":"Europe/Berlin"})");
}

TEST(TimeZoneMapSelection, ARefusedEmissionRestoresTheSelectionAtOnce)
{
    MapWindow window({zone("Europe/Berlin", 52.5, 13.4), zone("Asia/Tokyo", 35.7, 139.7)}, "Europe/Berlin", 300.0,
                     std::nullopt);
    TimeZoneMap& map = *window.map;
    // With no binding the emission is refused, and the selection must be back by the time the
    // click returns.
    window.harness.click_at(map.zone_point(1));
    EXPECT_EQ(map.selection(), "Europe/Berlin");
    EXPECT_EQ(map.pending_invocations(), 0u);
    EXPECT_EQ(map.caption(), "Tokyo \u2014 Asia");  // still hovered
}

TEST(TimeZoneMapAccessibility, NamesItselfAndActsOnRequests)
{
    MapWindow window({zone("Europe/Berlin", 52.5, 13.4), zone("Asia/Tokyo", 35.7, 139.7)}, "Europe/Berlin");
    TimeZoneMap& map = *window.map;
    auto node = map.accessibility();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->label, "Time-zone map");
    EXPECT_EQ(node->value, "Europe/Berlin");
    EXPECT_TRUE(node->states.focusable);
    EXPECT_TRUE(map.perform_action(vesk_ui::AccessibilityAction::set_value("Asia/Tokyo")));
    EXPECT_EQ(map.selection(), "Asia/Tokyo");
    // An id that is not among the map's zones is refused.
    EXPECT_FALSE(map.perform_action(vesk_ui::AccessibilityAction::set_value("Mars/Base")));

    MapWindow empty({}, "UTC");
    EXPECT_FALSE(empty.map->is_focusable());
    EXPECT_FALSE(empty.map->perform_action(vesk_ui::AccessibilityAction::activate()));
    // With no dot to hover or highlight, the caption falls back to the selection, even though that
    // zone is not on the map.
    EXPECT_EQ(empty.map->caption(), "Selected: UTC");
}

} // namespace
} // namespace settings::panes::time_date
