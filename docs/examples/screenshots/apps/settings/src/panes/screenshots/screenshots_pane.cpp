#include "panes/screenshots/screenshots_pane.hpp"

#include "panes/screenshots/screenshots_keys.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

vesk_ui::WidgetBox ScreenshotsPane::new_boxed(const os_actions::Services*)
{
    return std::unique_ptr<ScreenshotsPane>(new ScreenshotsPane());
}

// On until a person turns it off.
ScreenshotsPane::ScreenshotsPane() { bind_stored_switch(screenshots_keys::shutter_sound, true); }

vesk_ui::WidgetBox ScreenshotsPane::build_view()
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(stored_switch_row(screenshots_keys::shutter_sound, "Play a sound when a screenshot is taken"));
    std::vector<vesk_ui::WidgetBox> cards;
    // That a change is on its way, or why the last one was refused.
    cards.push_back(store_line(storing(), refusal_));
    cards.push_back(widgets::list_card("Capture", std::move(rows)));
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes
