#include "settings_app.hpp"

#include <algorithm>
#include <functional>

#include "accounts/paths.hpp"
#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/preference_saves.hpp"
#include "section_row.hpp"
#include "section_table.hpp"
#include "sim/machine.hpp"
#include "vesk_ui/widgets/app_shell.hpp"
#include "widget_slot.hpp"

// How the window follows what is stored while it is open: settings.json as
// last read and which of its sections do not read, the files it watches,
// what a new reading does to the pages on screen, and whether a change of
// the window's own is still on its way.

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

prefs::CachedPrefs* SettingsApp::stored_preferences()
{
    auto path = prefs::settings_path();
    if (!path)
        return nullptr;
    if (!preferences_ || preferences_->path() != *path) {
        preferences_.emplace(*path, preference_changes::section_value_sections());
        if (loop_wake_)
            preferences_->set_wake(loop_wake_);
    }
    return &*preferences_;
}

std::optional<std::string> SettingsApp::unread_preferences(PaneId section)
{
    const auto& row = registry::row_of(section);
    if (row.stored_words.empty())
        return std::nullopt;
    // As last read: every frame looks at the file (sync).
    if (stored_preferences() == nullptr)
        return std::nullopt;
    for (std::string_view name : row.stored_sections)
        if (!name.empty())
            if (auto why = preferences_->unreadable(name))
                return why;
    return std::nullopt;
}

bool SettingsApp::saving_preferences() const
{
    return own_change_on_its_way() || (preferences_ && preferences_->reading());
}

bool SettingsApp::own_change_on_its_way() const
{
    if (preference_runs_.storing() || executor_->awaiting_device())
        return true;
    std::function<bool(const vesk_ui::Widget&)> visit = [&](const vesk_ui::Widget& widget) {
        if (const auto* page = dynamic_cast<const panes::SavesPreferences*>(&widget);
            page != nullptr && page->saving_preferences())
            return true;
        for (const vesk_ui::Widget* child : widget.children())
            if (visit(*child))
                return true;
        return false;
    };
    if (shell_ && std::ranges::any_of(shell_->all_parts(), [&](const vesk_ui::Widget* part) { return visit(*part); }))
        return true;
    return std::ranges::any_of(working_panes_, [&](const WorkingPane& working) { return visit(*working.pane); });
}

} // namespace settings
