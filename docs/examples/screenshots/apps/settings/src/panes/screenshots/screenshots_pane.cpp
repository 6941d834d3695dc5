#include "panes/screenshots/screenshots_pane.hpp"

#include <variant>

#include "form/form.hpp"
#include "panes/screenshots/screenshots_keys.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/setting_rows.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

namespace screenshots_pane {
using actions::SettingsAction;
constexpr std::string_view shutter_sound_key = screenshots_keys::shutter_sound;
} // namespace screenshots_pane

using namespace screenshots_pane;

vesk_ui::WidgetBox ScreenshotsPane::new_boxed(const os_actions::Services*)
{
    std::unique_ptr<ScreenshotsPane> pane(new ScreenshotsPane());
    pane->read_stored();
    return pane;
}

void ScreenshotsPane::read_stored()
{
    unreadable_.reset();
    if (auto stored = preference_changes::section_value(shutter_sound_key); !stored)
        unreadable_ = stored.error().text;
    else if (*stored)
        if (const bool* on = std::get_if<bool>(&(*stored)->value))
            shutter_sound_ = *on;
}

void ScreenshotsPane::show_values_in_force()
{
    read_stored();
    (void)form_.put(collab_doc::ROOT, shutter_sound_key, shutter_sound_);
    (void)form_.put(collab_doc::ROOT, form::edit_key(shutter_sound_key), shutter_sound_);
}

collab_doc::Document* ScreenshotsPane::preference_form(std::string_view key)
{
    return key.starts_with("screenshots.") ? &form_ : nullptr;
}

std::optional<vesk_actions::ActionContext> ScreenshotsPane::take_change_context()
{
    return change_context("screenshots", "Screenshots", "Change screenshot preferences");
}

void ScreenshotsPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The answers of the stores under way: a refusal puts the switch back.
    take_store_answers(context);
    collect_controls();
    if (announce_pending_) {
        // The switch shows the value in force.
        (void)form_.put(collab_doc::ROOT, shutter_sound_key, shutter_sound_);
        (void)form_.put(collab_doc::ROOT, form::edit_key(shutter_sound_key), shutter_sound_);
        announce_pending_ = false;
    }
    if (auto on = sync_toggle(action_host_, shutter_sound_key, shutter_sound_); on && *on != shutter_sound_) {
        // Stored on the path every change of the key takes; a refusal is
        // shown and the switch goes back to the value in force.
        store_change(SettingsAction::set_bool(std::string(shutter_sound_key), *on));
        shutter_sound_ = *on;
        mark_view_stale();
    }
    sync_content(context, frame);
}

vesk_ui::WidgetBox ScreenshotsPane::build_view()
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(toggle_row({.key = form::edit_key(shutter_sound_key),
                               .label = "Shutter sound",
                               .hint = "Play a sound when a screenshot is taken",
                               .id = std::string(shutter_sound_key)},
                              toggles_, shutter_sound_));
    std::vector<vesk_ui::WidgetBox> cards;
    cards.push_back(refusal_.slot());
    if (unreadable_)
        cards.push_back(unreadable_banner("screenshot", *unreadable_));
    cards.push_back(widgets::list_card("Capture", std::move(rows)));
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes
