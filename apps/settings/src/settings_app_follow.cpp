#include "settings_app.hpp"

#include <algorithm>

#include "accounts/paths.hpp"
#include "panes/shared/follows_stored_preferences.hpp"
#include "section_row.hpp"
#include "section_table.hpp"
#include "sim/machine.hpp"
#include "widget_slot.hpp"

// How the window follows what other programs store while it is open: the
// files it watches, and what a new reading of settings.json does to the
// pages on screen.

namespace settings {

namespace {

// Whether a page in the tree takes the readings it is handed itself.
bool follows_stored_preferences(const vesk_ui::Widget& widget)
{
    if (dynamic_cast<const panes::FollowsStoredPreferences*>(&widget) != nullptr)
        return true;
    return std::ranges::any_of(widget.children(),
                               [](const vesk_ui::Widget* child) { return follows_stored_preferences(*child); });
}

} // namespace

void SettingsApp::hand_stored_preferences(vesk_ui::Widget& widget, const prefs::SettingsPrefs& stored)
{
    if (auto* page = dynamic_cast<panes::FollowsStoredPreferences*>(&widget)) {
        page->stored_preferences_read(stored);
        return;
    }
    for (vesk_ui::Widget* child : widget.children_mut())
        hand_stored_preferences(*child, stored);
}

void SettingsApp::follow_reading()
{
    if (!preferences_ || preferences_->reading())
        return;
    if (rebuild_after_reading_) {
        rebuild();
        return;
    }
    if (!shell_ || !built_section_)
        return;
    const bool itself = pane_slot_ != nullptr && pane_slot_->child() != nullptr &&
                        follows_stored_preferences(*pane_slot_->child());
    const auto step = page_reading_.follow(*preferences_, registry::row_of(*built_section_).stored_sections,
                                           unread_preferences(*built_section_),
                                           itself ? PageFollows::Itself : PageFollows::ByRebuild,
                                           own_change_on_its_way() ? OwnChange::OnItsWay : OwnChange::None);
    if (step == PageReading::Step::Rebuild) {
        rebuild_for_reading_ = true;
        rebuild();
    }
}

void SettingsApp::follow_files()
{
    // Each file once: settings.json as the cache reads it, accounts.json and
    // the simulated machine's state. The pages of other files
    // (shortcuts.json, default-apps.json) watch their own.
    if (auto* cache = stored_preferences())
        followed_files_.follow(cache->path());
    if (auto root = accounts::config_root()) {
        const auto accounts_file = accounts::accounts_dir_in(*root) / "accounts.json";
        followed_files_.follow(accounts_file);
        // Another program's change of the accounts is looked at now; its
        // reading comes in beside and wakes the loop again.
        if (const auto changes = followed_files_.changes(accounts_file); changes != accounts_changes_seen_) {
            accounts_changes_seen_ = changes;
            (void)accounts_.get();
        }
    }
    if (machine_ && machine_->state_file())
        followed_files_.follow(*machine_->state_file());
}

} // namespace settings
