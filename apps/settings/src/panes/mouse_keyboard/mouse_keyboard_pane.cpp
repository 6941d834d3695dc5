/*
 * Keeps the two text-assistance switches in step between the form document, the stored values and
 * the cells the widgets show, beside input preferences that it only displays. For each flag,
 * `saved` is the value known to be stored and `shown` the one last published to its cell. Each
 * synchronisation takes finished writes, posts a form value that differs from `saved`, and then
 * publishes form values to the cells. News from outside leaves the form equal to `saved`, so the
 * next synchronisation does not store it a second time.
 */
#include "panes/mouse_keyboard/mouse_keyboard_pane.hpp"

#include <utility>

#include "actions/operation_encoding.hpp"
#include "base/log.hpp"
#include "catalogue/preference_action.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/mouse_keyboard/mouse_keyboard_view.hpp"
#include "panes/mouse_keyboard/text_assistance.hpp"

namespace settings::panes {

namespace {

// These serve both as keys of the form document and as the setting keys that are stored and
// compared with incoming changes, so the two uses must keep the same text.
constexpr std::string_view check_spelling_form_key = "text.check_spelling";
constexpr std::string_view auto_correct_form_key = "text.auto_correct";

} // namespace

MouseKeyboardPane::MouseKeyboardPane()
    : FramedPane({"input", "Mouse & keyboard", "Change input preferences"}), preferences_(prefs::in_force()),
      layouts_(areas::mouse_keyboard::installed_keyboard_layouts())
{
    // Later readings are normalised too before they are compared with this one; otherwise a
    // difference in form alone would count as a change.
    preferences_.input.normalise_sources();
    // Saved, shown and cell start out equal. The form document is filled at the first
    // synchronisation.
    const auto stored = mouse_keyboard::load_text_assistance();
    check_spelling_saved_ = check_spelling_shown_ = stored.check_spelling;
    auto_correct_saved_ = auto_correct_shown_ = stored.auto_correct;
    check_spelling_cell_ = vesk_ui::LocalState<bool>(stored.check_spelling);
    auto_correct_cell_ = vesk_ui::LocalState<bool>(stored.auto_correct);
}

MouseKeyboardPane MouseKeyboardPane::new_pane(ServicesRef) { return MouseKeyboardPane(); }

void MouseKeyboardPane::read_outcome()
{
    // The application builds the pane again after every input change it
    // applied, and attaches its status cell while the outcome is still
    // there; a refusal is shown here, as nothing else would say it.
    if (outcome_read_ || !cells_.status_attached())
        return;
    outcome_read_ = true;
    // An input failure is looked for first and is the one said if both are present. With neither,
    // the message stays as it is and no rebuild is needed.
    if (auto failed = cells_.failure_of(actions::input_operation_id))
        said_ = widgets::Message::error("Could not change input settings: " + *failed);
    else if (auto failed = cells_.failure_of(actions::keyboard_source_operation_id))
        said_ = widgets::Message::error("Could not change input sources: " + *failed);
    else
        return;
    rebuild_ = true;
}

// Posts the form's value when it differs from the saved one, one write per key at a time. Say
// saved is on and the form turns off: off is posted, and later frames skip the key while it is on
// its way. If the user turns it on again meanwhile, the answer sets saved to off, the form differs
// once more, and on is posted next.
void MouseKeyboardPane::store_flag(std::string_view form_key, bool& saved, vesk_ui::LocalState<bool>& cell,
                                   bool& shown)
{
    auto value = fields::read_bool(form_, form_key);
    if (!value || *value == saved || stores_.saving(form_key))
        return;
    // The one path every change of the key takes, the action host's too.
    const std::string key(form_key);
    rebuild_ = true;
    // The first function holds its own copy of the change, as it runs off the interface thread.
    // The second runs when the answer is taken and refers to members, so the pane has to stay in
    // place until then.
    stores_.post(
        key, [change = actions::SettingsAction::set_bool(key, *value)] { return preference_changes::store(change, {}); },
        [this, key, value = *value, &saved, &cell, &shown](const PreferenceSaves::Answer& stored) {
            rebuild_ = true;
            if (!stored) {
                vesk::log::warn({.message = "failed to persist text-assistance prefs",
                                 .error = stored.error().text,
                                 .op = "text_assistance_save"});
                // The switch goes back to what is stored, and says why.
                fields::put_bool(form_, key, saved);
                cell.publish(saved);
                shown = saved;
                said_ = widgets::Message::error("Could not save text assistance: " + stored.error().text);
                return;
            }
            // Takes the value that was sent, not the form's present one, which may have changed
            // since.
            saved = value;
            said_ = widgets::Message::info(*stored);
        });
}

void MouseKeyboardPane::store_text_assistance()
{
    store_flag(check_spelling_form_key, check_spelling_saved_, check_spelling_cell_, check_spelling_shown_);
    store_flag(auto_correct_form_key, auto_correct_saved_, auto_correct_cell_, auto_correct_shown_);
}

// Null means the key is not one of this pane's; `preference_refused` uses that as its test.
collab_doc::Document* MouseKeyboardPane::preference_form(std::string_view key)
{
    return key == check_spelling_form_key || key == auto_correct_form_key ? &form_ : nullptr;
}

void MouseKeyboardPane::preference_refused(std::string_view key, const std::string& sentence)
{
    if (preference_form(key) == nullptr)
        return;
    // The switch goes back to what is stored, and says why.
    const bool spelling = key == check_spelling_form_key;
    const bool saved = spelling ? check_spelling_saved_ : auto_correct_saved_;
    fields::put_bool(form_, key, saved);
    (spelling ? check_spelling_cell_ : auto_correct_cell_).publish(saved);
    (spelling ? check_spelling_shown_ : auto_correct_shown_) = saved;
    said_ = widgets::Message::error(sentence);
    rebuild_ = true;
}

// The action must hold a SetSetting, as `std::get` throws for another alternative. A value that is
// not a bool, or a foreign key, is ignored. Only saved and form are written here: the cell follows
// in `reflect_switches`, which finds the form differing from `shown`.
void MouseKeyboardPane::preference_stored(const actions::SettingsAction& action)
{
    // Stored already: the switch shows it, and nothing is stored again.
    const auto& change = std::get<actions::SettingsAction::SetSetting>(action.value);
    const auto* on = std::get_if<bool>(&change.value.value);
    if (on == nullptr)
        return;
    if (change.key == check_spelling_form_key)
        check_spelling_saved_ = *on;
    else if (change.key == auto_correct_form_key)
        auto_correct_saved_ = *on;
    else
        return;
    fields::put_bool(form_, change.key, *on);
    said_.reset();
    rebuild_ = true;
}

void MouseKeyboardPane::stored_preferences_read(const prefs::SettingsPrefs& stored)
{
    if (saving_preferences())
        return;
    bool changed = false;
    auto input = stored.input;
    input.normalise_sources();
    if (input != preferences_.input) {
        preferences_.input = std::move(input);
        changed = true;
    }
    // As the window read it with the rest: the reading handed is the shown one.
    const auto assistance = mouse_keyboard::load_text_assistance();
    // `|=` runs the call even when `changed` is already true; a short-circuiting `||` would leave
    // a flag behind.
    changed |= follow_flag(check_spelling_form_key, assistance.check_spelling, check_spelling_saved_,
                           check_spelling_cell_, check_spelling_shown_);
    changed |= follow_flag(auto_correct_form_key, assistance.auto_correct, auto_correct_saved_, auto_correct_cell_,
                           auto_correct_shown_);
    if (changed)
        rebuild_ = true;
}

// Compares with the saved value, not the form's, so a reading that brings nothing new leaves the
// form alone. Otherwise all four places are set together, and the result tells the caller to
// rebuild.
bool MouseKeyboardPane::follow_flag(std::string_view form_key, bool stored, bool& saved,
                                    vesk_ui::LocalState<bool>& cell, bool& shown)
{
    if (stored == saved)
        return false;
    saved = stored;
    shown = stored;
    cell.publish(stored);
    fields::put_bool(form_, form_key, stored);
    return true;
}

// Publishes only on a difference from `shown`, so a steady form does not disturb the cells; a key
// without a bool in the form is passed over.
void MouseKeyboardPane::reflect_switches()
{
    auto reflect = [&](std::string_view key, vesk_ui::LocalState<bool>& cell, bool& shown) {
        auto value = fields::read_bool(form_, key);
        if (value && *value != shown) {
            shown = *value;
            cell.publish(*value);
        }
    };
    reflect(check_spelling_form_key, check_spelling_cell_, check_spelling_shown_);
    reflect(auto_correct_form_key, auto_correct_cell_, auto_correct_shown_);
}

// The order matters. Answers come first, so that saved values are current before the form is
// compared with them; seeding comes before storing; and the child synchronises last, with the
// cells already up to date.
void MouseKeyboardPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    stores_.take_answers(context);
    read_outcome();
    if (!seeded_) {
        seeded_ = true;
        fields::put_bool(form_, check_spelling_form_key, check_spelling_saved_);
        fields::put_bool(form_, auto_correct_form_key, auto_correct_saved_);
    }
    store_text_assistance();
    reflect_switches();
    sync_child(context, frame);
}

vesk_ui::InvokeResult MouseKeyboardPane::take_setting(const actions::SettingsAction& action)
{
    // The application stores it, off the interface thread, and tells this
    // pane how it ended (`preference_stored`, `preference_refused`).
    (void)action;
    return false;
}

// `said_` carries confirmations as well as refusals. Whether a write is under way is read at build
// time, which is why `store_flag` asks for a rebuild both when it posts and when the answer comes.
vesk_ui::WidgetBox MouseKeyboardPane::build_view()
{
    return mouse_keyboard::build_mouse_keyboard_view(
        {preferences_, layouts_, check_spelling_cell_, auto_correct_cell_, said_, stores_.saving()});
}

} // namespace settings::panes
