#include "panes/shared/preference_frame.hpp"

#include "base/log.hpp"
#include "form/form.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/preference_words.hpp"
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
    const bool stale = view_stale() && has_view();
    return PaneFrame::take_structure_dirty() || stale;
}

void PreferenceFrame::take_store_answers(vesk_ui::SyncContext& context)
{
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
    toggles_.reflect(form_);
    choices_.reflect(form_);
    sync_view(context, frame);
}

PreferenceFrame::Synced PreferenceFrame::sync_choice(actions::PaneActionHost& host, std::string_view key,
                                                     const std::string& current)
{
    const std::string edit = form::edit_key(key);
    const std::string committed = form::read_text(form_, collab_doc::ROOT, key).value_or(current);
    const std::string pending = form::read_text(form_, collab_doc::ROOT, edit).value_or(committed);
    if (committed != current) {
        (void)form_.put(collab_doc::ROOT, edit, committed);
        return {committed, true, true};
    }
    if (pending != committed) {
        if (!actions::emit_settings_action(host, form_, actions::SettingsAction::set_text(key, pending))) {
            (void)form_.put(collab_doc::ROOT, edit, committed);
            return {current, false};
        }
        return {pending, true};
    }
    return {current, false};
}

PreferenceFrame::SyncedFlag PreferenceFrame::sync_flag(actions::PaneActionHost& host, std::string_view key,
                                                       bool current)
{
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
    stored_outside_ = true;
}

void PreferenceFrame::preference_refused(std::string_view key, const std::string& sentence)
{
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
    const std::string key = std::get<actions::SettingsAction::SetSetting>(change.value).key;
    mark_view_stale();
    saves_.post(
        key, [change] { return preference_changes::store(change, {}); },
        [this, key](const PreferenceSaves::Answer& stored) {
            if (!stored) {
                preference_refused(key, preference_words::refused(key, stored.error().text));
                return;
            }
            refusal_.clear();
        });
}

void PreferenceFrame::store_on_own_path(std::string what, std::function<vesk::Status()> store,
                                        std::function<void()> stored)
{
    mark_view_stale();
    saves_.post(
        what,
        [store = std::move(store)]() -> PreferenceSaves::Answer {
            VESK_TRY_VOID(store());
            return std::string();
        },
        [this, what, stored = std::move(stored)](const PreferenceSaves::Answer& answer) {
            if (!answer) {
                std::string sentence = "Your " + what + " could not be saved: " + answer.error().text;
                if (!sentence.ends_with('.'))
                    sentence += '.';
                preference_refused(what, sentence);
                return;
            }
            refusal_.clear();
            if (stored)
                stored();
        });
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
    if (changes.waiting.empty())
        sentence += "changes here cannot be saved until settings.json reads again.";
    else
        sentence += std::string(changes.waiting) + " cannot be changed until settings.json reads again. " +
                    std::string(changes.kept_by_device) + " are kept by this device and can still be changed.";
    return widgets::status_banner(sentence, widgets::StatusTone::Error);
}

} // namespace settings::panes
