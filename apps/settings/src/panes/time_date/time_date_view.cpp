/*
 * Builds the Time & Date page as a widget tree from one TimeDateState, a new tree per call with
 * nothing kept between calls. build_time_date_view picks the page's shape from the state: a banner
 * alone while the first reading is out, otherwise the cards, with an error banner above them when
 * the time service is unavailable. The dropdown and the map get the same zone binding and the
 * toggles get bindings of their own, so a choice leaves as an action and this code changes no
 * setting. service_known decides whether the controls that need the time service can be used.
 */
#include "panes/time_date/time_date_view.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "panes/shared/setting_rows.hpp"
#include "panes/time_date/time_date_pane.hpp"
#include "panes/time_date/time_zone_map.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/searchable_dropdown.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::time_date {

namespace {

// The time service's state is known and may be changed.
bool service_known(const TimeDateState& state) { return !state.reading && !state.unavailable; }

// Built from the same current_zone and binding as the map, so both pickers name the same zone and
// send the same action. It is disabled, not left out, while the service is unknown, so the row
// keeps its place.
vesk_ui::WidgetBox zone_dropdown(const TimeDateState& state)
{
    // Every accepted zone, found by typing a part of its name.
    return vesk_ui::boxed(vesk_ui::SearchableDropdown(state.zones, "time.timezone", "Time zone")
                              .from_state(vesk_ui::LocalState<std::string>(state.current_zone))
                              .with_id("time.timezone")
                              .with_placeholder(state.current_zone)
                              .on_action(zone_control_binding())
                              .with_enabled(service_known(state)));
}

vesk_ui::WidgetBox clock_card(const TimeDateState& state, const std::optional<widgets::Message>& failure)
{
    std::vector<vesk_ui::WidgetBox> rows;
    // With the service unavailable, both enabled and read are false: the value in automatic_time
    // was then not read from the service and must not pass for a known setting.
    rows.push_back(toggle_row({.key = "time.auto",
                               .label = "Set time automatically",
                               .binding = control_binding("automatic-time"),
                               .enabled = service_known(state),
                               .read = service_known(state),
                               .look = RowLook::Line},
                              vesk_ui::LocalState<bool>(state.automatic_time)));
    // Has no service_known condition, unlike the toggle above: the hour cycle is kept in
    // settings.json, so it can still be changed while the time service is down.
    rows.push_back(toggle_row(
        {.key = "time.h24", .label = "24-hour clock", .binding = control_binding("24-hour"), .look = RowLook::Line},
        vesk_ui::LocalState<bool>(state.clock_24h)));
    rows.push_back(control_row("Time zone", state.zone_unset ? "No time zone is set: the clock runs in UTC" : "",
                               zone_dropdown(state), RowLook::Line, ControlWidth::Column));
    rows.push_back(widgets::value_row("Current time", state.clock_text));
    rows.push_back(widgets::value_row("Current date", state.date_text));
    // In the page's message strip, so nothing moves.
    rows.push_back(widgets::message_slot(failure));
    return widgets::card("Clock", widgets::section(std::move(rows)));
}

vesk_ui::WidgetBox map_card(const TimeDateState& state)
{
    // TimeZoneMap gets its own list of zones, and the caption counts state.zone_locations, the
    // same list, so the number in the text matches the dots drawn.
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(vesk_ui::boxed(TimeZoneMap(state.zone_locations, state.current_zone, zone_control_binding())));
    rows.push_back(widgets::caption(map_caption(state.zone_locations.size())));
    return widgets::card("Time-zone map", widgets::section(std::move(rows)));
}

vesk_ui::WidgetBox source_card(const TimeDateState& state)
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::value_row("Synchronization", synchronization_text(state)));
    // An absent source gets a sentence in its place, so the row is there in both cases.
    rows.push_back(widgets::value_row("Source", state.sync_status.source.value_or(
                                                    "Not reported by the active NTP provider")));
    rows.push_back(widgets::caption("Time zones come from the installed IANA tzdata database. Both pickers submit "
                                    "only identifiers from timedated's accepted list."));
    return widgets::card("Automatic time source", widgets::section(std::move(rows)));
}

vesk_ui::WidgetBox display_card(const TimeDateState& state)
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::value_row("Clock format", state.clock_24h ? "24-hour" : "12-hour"));
    rows.push_back(widgets::caption(
        "Date and number formats are set system-wide in Region & Formats; this pane shows the clock surface."));
    return widgets::card("Display", widgets::section(std::move(rows)));
}

} // namespace

// Zero zones gets a text of its own, since the map is then empty and the reader is sent to the
// selector. With 300 zones the text begins "Showing 300 installed zones".
std::string map_caption(std::size_t zones_with_coordinates)
{
    if (zones_with_coordinates == 0)
        return "This tzdata installation does not publish map coordinates. The searchable selector remains complete; "
               "Vesk does not guess your location.";
    return "Showing " + std::to_string(zones_with_coordinates) +
           " installed zones with coordinates published by tzdata. This chooses a zone; it does not detect your "
           "location. Aliases remain in the selector.";
}

vesk_ui::WidgetBox build_time_date_view(const TimeDateState& state, const std::optional<widgets::Message>& failure)
{
    std::vector<vesk_ui::WidgetBox> page;
    // Returns before any card is built, so the cards never have to present a state that is still
    // being read.
    if (state.reading) {
        page.push_back(widgets::status_banner("Reading time settings\u2026", widgets::StatusTone::Info));
        // A change that failed meanwhile is said when it fails, not once
        // the reading is in.
        page.push_back(widgets::message_slot(failure));
        return widgets::page_section(std::move(page));
    }
    // unavailable holds the reason as text and is dereferenced only under this check. The page
    // goes on after the banner, because the hour cycle and the display card don't depend on the
    // service.
    if (state.unavailable)
        page.push_back(widgets::status_banner(*state.unavailable, widgets::StatusTone::Error));
    page.push_back(clock_card(state, failure));
    // The map has no disabled form, so it is left out where the dropdown is merely disabled. Shown
    // without the service, it would still emit zone changes.
    if (service_known(state))
        page.push_back(map_card(state));
    page.push_back(source_card(state));
    page.push_back(display_card(state));
    return widgets::page_section(std::move(page));
}

} // namespace settings::panes::time_date
