/*
 * Keeps three places in step for a page of preferences: its controls, the form document and the
 * settings store. The form holds each setting twice, under its own key and under an edit key the
 * controls work on, and a difference between the two is a person's change. Such a change is
 * dispatched, shown at once and written on a worker; the answer is taken at a later
 * synchronisation, where a refusal puts the stored values back. A value arriving under the
 * setting's own key counts as stored already. Keys must be bound before their rows are built or
 * their values asked for.
 */
#include "panes/shared/preference_frame.hpp"

#include <algorithm>
#include <cctype>

#include "base/log.hpp"
#include "base/panic.hpp"
#include "catalogue/preference_keys.hpp"
#include "form/form.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/preference_words.hpp"
#include "panes/shared/setting_rows.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

void PreferenceFrame::view_built(vesk_ui::Widget&)
{
    toggles_.reflect(form_);
    choices_.reflect(form_);
}

bool PreferenceFrame::take_structure_dirty()
{
    // A stale mark counts only once there is a view to rebuild. The base call stands left of the
    // `||` below, so it runs even when `stale` alone would settle the answer.
    const bool stale = view_stale() && has_view();
    return PaneFrame::take_structure_dirty() || stale;
}

void PreferenceFrame::take_store_answers(vesk_ui::SyncContext& context)
{
    // The callbacks given to `saves_.post` run inside this call. The view goes stale after a
    // success as well, because the line that says a change is being saved has to give way.
    if (saves_.take_answers(context))
        mark_view_stale();
}

void PreferenceFrame::collect_controls()
{
    toggles_.collect(form_);
    choices_.collect(form_);
}

void PreferenceFrame::sync_content(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // Reflected once more after the controls were collected: the reconciling in between may have
    // put an edit key back or taken a value from outside, and the controls must show that.
    toggles_.reflect(form_);
    choices_.reflect(form_);
    sync_view(context, frame);
}

PreferenceFrame::Synced PreferenceFrame::sync_choice(actions::PaneActionHost& host, std::string_view key,
                                                     const std::string& current)
{
    // A missing key falls back to the next value in line, the edit to the committed value and that
    // to `current`, so an empty form reads as no change.
    const std::string edit = form::edit_key(key);
    const std::string committed = form::read_text(form_, collab_doc::ROOT, key).value_or(current);
    const std::string pending = form::read_text(form_, collab_doc::ROOT, edit).value_or(committed);
    // The outside value is tested first and wins over a pending edit. With `current` "A",
    // committed "B" and edit "C", the edit becomes "B", "B" is returned as changed from outside,
    // and "C" is dropped.
    if (committed != current) {
        (void)form_.put(collab_doc::ROOT, edit, committed);
        return {committed, true, true};
    }
    if (pending != committed) {
        if (!actions::emit_settings_action(host, form_, actions::SettingsAction::set_text(key, pending))) {
            (void)form_.put(collab_doc::ROOT, edit, committed);
            // The committed value equals `current` by now, or the branch above would have
            // returned, so the edit key and the returned value agree.
            return {current, false};
        }
        return {pending, true};
    }
    return {current, false};
}

PreferenceFrame::SyncedFlag PreferenceFrame::sync_flag(actions::PaneActionHost& host, std::string_view key,
                                                       bool current)
{
    // Follows the steps of `sync_choice`, but says "no change" with an empty optional, because
    // false is a value of its own. A switch turned off gives an optional holding false; callers
    // must test whether it holds a value, then read it.
    const std::string edit = form::edit_key(key);
    const bool committed = form::read_bool(form_, collab_doc::ROOT, key).value_or(current);
    const bool pending = form::read_bool(form_, collab_doc::ROOT, edit).value_or(committed);
    if (committed != current) {
        (void)form_.put(collab_doc::ROOT, edit, committed);
        return {committed, true};
    }
    if (pending != committed) {
        if (!actions::emit_settings_action(host, form_, actions::SettingsAction::set_bool(key, pending))) {
            (void)form_.put(collab_doc::ROOT, edit, committed);
            return {};
        }
        return {pending, false};
    }
    return {};
}

void PreferenceFrame::preference_stored(const actions::SettingsAction& action)
{
    PreferenceForm::preference_stored(action);
    // Raised even when no form holds the key. The bound controls do without this flag: they
    // recognise an outside change by the committed key differing from what they show.
    stored_outside_ = true;
}

void PreferenceFrame::preference_refused(std::string_view key, const std::string& sentence)
{
    // `key` goes only into the log here, which is why `store_on_own_path` can pass the name of its
    // settings instead of a key.
    vesk::log::warn({.message = "a preference change was not made",
                     .error = sentence,
                     .op = std::string("preference_change"),
                     .subject = std::string(key)});
    refusal_.show(sentence);
    show_values_in_force();
    mark_view_stale();
}

void PreferenceFrame::store_change(const actions::SettingsAction& change)
{
    // Throws std::bad_variant_access unless the action is a SetSetting. The key is copied out
    // because the answer is taken long after `change`, a reference, may have gone.
    const std::string key = std::get<actions::SettingsAction::SetSetting>(change.value).key;
    mark_view_stale();
    // The first callback runs on the worker and therefore captures a copy of the change and not
    // `this`. The second runs on the interface thread, where the pane may be touched.
    saves_.post(
        key, [change] { return preference_changes::store(change, {}); },
        [this, key](const PreferenceSaves::Answer& stored) {
            if (!stored) {
                preference_refused(key, preference_words::refused(key, stored.error().text));
                return;
            }
            refusal_.done(*stored);
        });
}

void PreferenceFrame::store_on_own_path(std::string what, std::function<vesk::Status()> store,
                                        std::function<void()> stored)
{
    mark_view_stale();
    saves_.post(
        what,
        [store = std::move(store)]() -> PreferenceSaves::Answer {
            // A failed status leaves the lambda here as the answer's error. A success has no
            // sentence to give, so the answer is an empty string and the line is cleared below.
            VESK_TRY_VOID(store());
            return std::string();
        },
        [this, what, stored = std::move(stored)](const PreferenceSaves::Answer& answer) {
            if (!answer) {
                std::string sentence = "Your " + what + " could not be saved: " + answer.error().text;
                // The full stop is added only where the error text lacks one: "disk full" and
                // "disk full." both end the sentence with a single stop.
                if (!sentence.ends_with('.'))
                    sentence += '.';
                preference_refused(what, sentence);
                return;
            }
            // Cleared before `stored` runs, so a message that callback puts up is not wiped. The
            // callback may be empty; calling an empty std::function would throw.
            refusal_.clear();
            if (stored)
                stored();
        });
}

void PreferenceFrame::bind(std::string_view key, actions::PreferenceType type, actions::SettingValue fallback)
{
    // A binding the declarations do not back is the page's mistake: its
    // changes would all be refused.
    const actions::PreferenceKey* declaration = actions::preference_key(key);
    // Later code leans on this check: the rows and `take_change_context` dereference the key's
    // declaration without testing for null.
    if (declaration == nullptr || declaration->store != actions::PreferenceStore::SectionValue ||
        declaration->type != type)
        vesk::panic("a bound control's key is not declared as its section's own value of that type");
    if (type == actions::PreferenceType::Text && declaration->choices.empty())
        vesk::panic("a stored choice's key lists no choices");
    // Braced initialisers are evaluated left to right, so `fallback` is copied into its own field
    // before it is moved into `shown`.
    bound_.push_back({std::string(key), fallback, std::move(fallback)});
    show_in_force(bound_.back());
}

void PreferenceFrame::bind_stored_switch(std::string_view key, bool fallback)
{
    bind(key, actions::PreferenceType::Bool, fallback);
}

void PreferenceFrame::bind_stored_choice(std::string_view key, std::string fallback)
{
    bind(key, actions::PreferenceType::Text, std::move(fallback));
}

const PreferenceFrame::BoundControl& PreferenceFrame::bound(std::string_view key) const
{
    auto found = std::ranges::find(bound_, key, &BoundControl::key);
    if (found == bound_.end())
        vesk::panic("a stored control was asked for by a key the page did not bind");
    // The reference points into `bound_`, so a later `bind` that grows the vector can invalidate
    // it.
    return *found;
}

// A key bound as a choice throws std::bad_variant_access here, as a switch's key does in
// `stored_choice`.
bool PreferenceFrame::stored_switch(std::string_view key) const { return std::get<bool>(bound(key).shown.value); }

std::string PreferenceFrame::stored_choice(std::string_view key) const
{
    return std::get<std::string>(bound(key).shown.value);
}

void PreferenceFrame::show_in_force(BoundControl& control)
{
    // The window's reading: never the file itself on the interface thread.
    auto stored = preference_changes::section_value_in_force(control.key);
    if (!stored)
        vesk::log::warn({.message = "a stored value does not read; its default is shown",
                         .error = stored.error().text,
                         .op = std::string("stored_control"),
                         .subject = control.key});
    // The outer test is for a reading that succeeded, the inner one for a value being stored at
    // all. Either one failing gives the fallback, but only a failed reading is logged.
    control.shown = stored && *stored ? **stored : control.fallback;
    // Both keys get the same value. If the edit key kept an older one, the next synchronisation
    // would take the difference for a person's change and store it.
    const std::string edit = form::edit_key(control.key);
    std::visit(
        [&](const auto& value) {
            (void)form_.put(collab_doc::ROOT, control.key, value);
            (void)form_.put(collab_doc::ROOT, edit, value);
        },
        control.shown.value);
}

void PreferenceFrame::stored_preferences_read(const prefs::SettingsPrefs&)
{
    // One change on its way holds back the reading for all bound controls, since
    // `show_values_in_force` resets every one of them, including the one still waiting.
    if (saving_preferences())
        return;
    show_values_in_force();
    mark_view_stale();
}

void PreferenceFrame::show_values_in_force()
{
    for (auto& control : bound_)
        show_in_force(control);
}

void PreferenceFrame::sync_bound_controls()
{
    for (auto& control : bound_) {
        std::optional<actions::SettingsAction> change;
        bool outside = false;
        // `on` points into `control.shown`, so the new value is compared and the action built
        // before `shown` is overwritten. Example: shown true and edit false dispatch false, set
        // `shown` to false and, as it did not come from outside, queue it for the store.
        if (const bool* on = std::get_if<bool>(&control.shown.value)) {
            auto synced = sync_flag(bound_host_, control.key, *on);
            if (synced.value && *synced.value != *on) {
                change = actions::SettingsAction::set_bool(control.key, *synced.value);
                control.shown = *synced.value;
                outside = synced.outside;
            }
        } else {
            const std::string& text = std::get<std::string>(control.shown.value);
            auto synced = sync_choice(bound_host_, control.key, text);
            if (synced.changed && synced.value != text) {
                change = actions::SettingsAction::set_text(control.key, synced.value);
                control.shown = synced.value;
                outside = synced.outside;
            }
        }
        // A value that came through the committed key was stored by whoever
        // wrote it there.
        if (change && !outside)
            store_change(*change);
    }
}

void PreferenceFrame::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // Answers come before collecting because a refusal rewrites both keys of each bound control;
    // taken afterwards, it would wipe out what the person has just done.
    take_store_answers(context);
    collect_controls();
    sync_bound_controls();
    sync_content(context, frame);
}

collab_doc::Document* PreferenceFrame::preference_form(std::string_view key)
{
    // An unbound key is an ordinary case here and gives null, while `bound` panics on it.
    return std::ranges::find(bound_, key, &BoundControl::key) != bound_.end() ? &form_ : nullptr;
}

std::optional<vesk_actions::ActionContext> PreferenceFrame::take_change_context()
{
    if (bound_.empty())
        return PaneFrame::take_change_context();
    // The first bound key's section speaks for the whole page, so a page should bind keys of one
    // section only. A section titled "Sound" gives "Change sound preferences".
    const PaneId section = actions::preference_key(bound_.front().key)->section;
    std::string words(section.title());
    for (char& c : words)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return change_context(section.slug(), section.title(), "Change " + words + " preferences");
}

vesk_ui::WidgetBox PreferenceFrame::stored_switch_row(std::string_view key, std::string hint)
{
    const BoundControl& control = bound(key);
    // The row works on the edit key, so a flip stays pending until `sync_flag` compares it; the
    // control's id remains the plain key.
    return toggle_row({.key = form::edit_key(key),
                       .label = std::string(actions::preference_key(key)->label),
                       .hint = std::move(hint),
                       .id = control.key},
                      toggles_, std::get<bool>(control.shown.value));
}

vesk_ui::WidgetBox PreferenceFrame::stored_choice_row(std::string_view key, std::string hint)
{
    (void)bound(key);
    // The call above is made for its panic alone: a key that passes it was checked by `bind`, so
    // its declaration exists.
    const actions::PreferenceKey& declaration = *actions::preference_key(key);
    std::vector<std::string> options(declaration.choices.begin(), declaration.choices.end());
    return dropdown_row({.key = form::edit_key(key),
                         .label = std::string(declaration.label),
                         .hint = std::move(hint),
                         .id = std::string(key)},
                        std::move(options), choices_, form_);
}

vesk_ui::WidgetBox store_line(bool storing, const RefusalLine& refusal)
{
    return widgets::message_slot(saving_or(storing, refusal.message()));
}

vesk_ui::WidgetBox unreadable_banner(std::string_view settings, const std::string& error, WaitingChanges changes)
{
    // A change is refused while they do not read (nothing is written over
    // them), so none is promised; one the device keeps itself is made.
    std::string sentence = "Your saved " + std::string(settings) + " settings could not be read (" + error +
                           "). The defaults are shown; the saved settings are left as they are, and ";
    // `waiting` alone picks the ending, and `kept_by_device` is read only when it is given. With
    // "Banners" and "Sounds" the banner says that Banners cannot be changed and that Sounds are
    // kept by this device.
    if (changes.waiting.empty())
        sentence += "changes here cannot be saved until settings.json reads again.";
    else
        sentence += std::string(changes.waiting) + " cannot be changed until settings.json reads again. " +
                    std::string(changes.kept_by_device) + " are kept by this device and can still be changed.";
    return widgets::status_banner(sentence, widgets::StatusTone::Error);
}

} // namespace settings::panes
