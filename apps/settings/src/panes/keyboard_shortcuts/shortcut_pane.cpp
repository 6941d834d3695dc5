#include "panes/keyboard_shortcuts/shortcut_pane.hpp"

#include <filesystem>
#include <utility>

#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/preference_saves.hpp"
#include "areas/keyboard_shortcuts/read_stored.hpp"
#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"
#include "panes/keyboard_shortcuts/shortcut_view.hpp"

namespace settings::panes {

namespace {

using actions::SettingsAction;
using settings_store::hardware::DesktopControlsConfig;
using settings_store::hardware::KeyChord;
using settings_store::hardware::ShortcutConfig;
using areas::keyboard_shortcuts::ShortcutRecord;

constexpr std::string_view vim_edit_key = "shortcuts.vim_mode.edit";

std::string edit_key(std::string_view id) { return std::string(id) + ".edit"; }
std::string error_key(std::string_view id) { return std::string(id) + ".error"; }

std::optional<std::string> read_string(const collab_doc::Document& form, std::string_view key)
{
    return fields::read_text(form, key);
}

void put_text(collab_doc::Document& form, std::string_view key, const std::string& text)
{
    if (read_string(form, key) == text)
        return;
    (void)form.put(collab_doc::ROOT, key, collab_doc::ScalarValue(text));
}

std::string chord_text(const ShortcutConfig& config, std::uint8_t action)
{
    const KeyChord* chord = config.chord(action);
    return chord ? chord->display() : std::string();
}

std::string refusal(const ShortcutRecord& record, std::string_view reason)
{
    return "Could not set the " + std::string(record.title) + " shortcut: " + std::string(reason);
}

// What one reading of the stored configurations found: each as stored, or
// its defaults with why it does not read.
struct StoredReading {
    ShortcutConfig shortcuts = ShortcutConfig::defaults();
    DesktopControlsConfig controls;
    std::optional<std::string> shortcuts_unread;
    std::optional<std::string> controls_unread;
};

// On the worker.
StoredReading read_stored_files()
{
    StoredReading reading;
    reading.shortcuts_unread = areas::keyboard_shortcuts::read_stored(ShortcutConfig::path(), reading.shortcuts);
    reading.controls_unread = areas::keyboard_shortcuts::read_stored(DesktopControlsConfig::path(), reading.controls);
    return reading;
}

} // namespace

ShortcutPane::ShortcutPane()
    : PreferenceChangeFrame({"keyboard-shortcuts", "Keyboard shortcuts", "Change keyboard shortcuts"}),
      configuration_(ShortcutConfig::defaults())
{
}

ShortcutPane ShortcutPane::new_pane() { return ShortcutPane(); }

vesk_ui::WidgetBox ShortcutPane::new_boxed(ServicesRef) { return vesk_ui::boxed(ShortcutPane()); }

void ShortcutPane::emit(const SettingsAction& action) { actions::emit_settings_action(host_, form_, action); }

void ShortcutPane::set_status(std::string text, bool error)
{
    message_ = error ? widgets::Message::error(std::move(text)) : widgets::Message::success(std::move(text));
    rebuild_ = true;
}

void ShortcutPane::read_stored(vesk_ui::SyncContext& context)
{
    if (!read_asked_) {
        read_asked_ = true;
        if (context.wake != nullptr) {
            reads_->set_wake([wake = *context.wake] { wake.wake(); });
            std::vector<std::filesystem::path> files;
            for (auto path : {ShortcutConfig::path(), DesktopControlsConfig::path()})
                if (path)
                    files.push_back(*path);
            watch_ = std::make_unique<FileWatch>(std::move(files),
                                                 [changed = files_changed_, wake = *context.wake] {
                                                     changed->store(true);
                                                     wake.wake();
                                                 });
        }
        ask_reading();
    } else if (files_changed_->exchange(false)) {
        ask_reading();
    }
    reads_->finish();
}

void ShortcutPane::ask_reading()
{
    reads_->post([this]() -> ServiceWorker<>::Finish {
            // Only the answer, taken on the interface thread, touches the pane.
            return [this, reading = read_stored_files()] {
                const bool first = !read_;
                const auto said_before = unreadable_;
                configuration_ = reading.shortcuts;
                controls_config_ = reading.controls;
                shortcuts_unread_ = reading.shortcuts_unread.has_value();
                controls_unread_ = reading.controls_unread.has_value();
                unreadable_.reset();
                if (reading.shortcuts_unread)
                    unreadable_ = "Your saved keyboard shortcuts could not be read (" + *reading.shortcuts_unread +
                                  "). The defaults are shown and cannot be changed here; the saved shortcuts are left "
                                  "as they are.";
                if (reading.controls_unread)
                    unreadable_ = (unreadable_ ? *unreadable_ + " " : std::string()) +
                                  "Your saved desktop controls could not be read (" + *reading.controls_unread +
                                  "). Vim navigation is shown off and cannot be changed here; the saved choice is "
                                  "left as it is.";
                read_ = true;
                // A later reading changes the controls in place, so a
                // recording under way goes on; only a file that now reads,
                // or no longer does, changes the page.
                if (first || unreadable_ != said_before)
                    rebuild_ = true;
                if (!seed_pending_)
                    take_reading_again();
            };
        });
}

void ShortcutPane::take_reading_again()
{
    for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue()) {
        const std::string text = chord_text(configuration_, record.action);
        const std::string& known = committed_[record.action];
        if (text == known || stores_.saving(record.id))
            continue;
        if (read_string(form_, edit_key(record.id)).value_or(known) != known)
            continue;
        // Taken at this frame's reconciliation, as a change from outside.
        put_text(form_, record.id, text);
    }
    if (controls_config_.vim_navigation != vim_seen_ &&
        !stores_.saving(areas::keyboard_shortcuts::vim_mode_key) &&
        fields::read_bool(form_, vim_edit_key).value_or(vim_seen_) == vim_seen_)
        fields::put_bool(form_, areas::keyboard_shortcuts::vim_mode_key, controls_config_.vim_navigation);
    else
        controls_config_.vim_navigation = vim_seen_;
}

void ShortcutPane::seed()
{
    if (!seed_pending_ || !read_)
        return;
    seed_pending_ = false;
    // A change stored from outside while the files were read is in the form
    // already: it stays, and is adopted as stored rather than stored again.
    for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue()) {
        const std::string text = chord_text(configuration_, record.action);
        committed_[record.action] = text;
        const std::string shown = read_string(form_, record.id).value_or(text);
        put_text(form_, record.id, shown);
        put_text(form_, edit_key(record.id), shown);
    }
    vim_seen_ = controls_config_.vim_navigation;
    const bool vim = fields::read_bool(form_, areas::keyboard_shortcuts::vim_mode_key).value_or(vim_seen_);
    fields::put_bool(form_, areas::keyboard_shortcuts::vim_mode_key, vim);
    fields::put_bool(form_, vim_edit_key, vim);
}

void ShortcutPane::collect_recordings()
{
    for (auto& [action, cell] : recorder_cells_) {
        std::string now = cell.get();
        if (now == recorder_shown_[action])
            continue;
        recorder_shown_[action] = now;
        for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue())
            if (record.action == action)
                put_text(form_, edit_key(record.id), now);
    }
}

collab_doc::Document* ShortcutPane::preference_form(std::string_view key)
{
    return key.starts_with("shortcuts.") ? &form_ : nullptr;
}

void ShortcutPane::preference_refused(std::string_view key, const std::string& sentence)
{
    // Nothing was written into the form before the store answered: the
    // controls still show what is stored; the refusal is said and marked.
    if (const ShortcutRecord* record = areas::keyboard_shortcuts::shortcut_by_id(key)) {
        fields::put_bool(form_, error_key(record->id), true);
        put_text(form_, edit_key(record->id), committed_[record->action]);
    } else if (key == areas::keyboard_shortcuts::vim_mode_key) {
        fields::put_bool(form_, vim_edit_key, vim_seen_);
    } else {
        return;
    }
    set_status(sentence, true);
}

void ShortcutPane::reconcile_vim()
{
    const bool committed = fields::read_bool(form_, areas::keyboard_shortcuts::vim_mode_key).value_or(vim_seen_);
    if (committed != vim_seen_) {
        // Stored already by whoever wrote it there (the application, for a
        // change from outside): taken, not stored again.
        vim_seen_ = committed;
        controls_config_.vim_navigation = committed;
        fields::put_bool(form_, vim_edit_key, committed);
        return;
    }
    const bool edit = fields::read_bool(form_, vim_edit_key).value_or(committed);
    if (edit == committed || stores_.saving(areas::keyboard_shortcuts::vim_mode_key))
        return;
    // The user switched the toggle: stored on the one path every change of
    // the key takes, the action host's too, beside the interface thread.
    // The switch shows the value asked for meanwhile.
    const std::string key(areas::keyboard_shortcuts::vim_mode_key);
    rebuild_ = true;
    stores_.post(
        key, [change = SettingsAction::set_bool(key, edit)] { return preference_changes::store(change, {}); },
        [this, key, edit](const PreferenceSaves::Answer& stored) {
            rebuild_ = true;
            if (!stored) {
                fields::put_bool(form_, vim_edit_key, vim_seen_);
                set_status("Could not change vim navigation: " + stored.error().text, true);
                return;
            }
            vim_seen_ = edit;
            controls_config_.vim_navigation = edit;
            emit(SettingsAction::set_bool(key, edit));
        });
}

void ShortcutPane::store_shortcut(const ShortcutRecord& record, const std::string& wanted)
{
    // A text that is no chord is refused at once: that depends on nothing
    // stored. Whether another action holds the chord is decided by the
    // store, on the shortcuts as stored then.
    auto chord = areas::keyboard_shortcuts::check_chord(ShortcutConfig{}, record.action, wanted);
    if (!chord) {
        fields::put_bool(form_, error_key(record.id), true);
        put_text(form_, edit_key(record.id), committed_[record.action]);
        set_status(refusal(record, chord.error().text), true);
        return;
    }
    const std::string text = chord->display();
    put_text(form_, edit_key(record.id), text);
    rebuild_ = true;
    const std::string key(record.id);
    stores_.post(
        key, [change = SettingsAction::set_text(key, text)] { return preference_changes::store(change, {}); },
        [this, record = &record, chord = *chord, text](const PreferenceSaves::Answer& stored) {
            rebuild_ = true;
            if (!stored) {
                // The recorder shows the chord in force again, and says why.
                fields::put_bool(form_, error_key(record->id), true);
                put_text(form_, edit_key(record->id), committed_[record->action]);
                set_status(refusal(*record, stored.error().text), true);
                return;
            }
            configuration_.bindings[record->action] = chord;
            committed_[record->action] = text;
            // The recorder shows the chord as stored, so an older edit text
            // is never taken for a new recording.
            put_text(form_, edit_key(record->id), text);
            fields::put_bool(form_, error_key(record->id), false);
            emit(SettingsAction::set_text(record->id, text));
            set_status(std::string(record->title) + " is now " + text + ".", false);
        });
}

void ShortcutPane::reconcile_shortcuts()
{
    for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue()) {
        auto committed = read_string(form_, record.id);
        if (!committed)
            continue;
        std::string& known = committed_[record.action];
        if (*committed != known) {
            // Stored already by whoever wrote it there (the application, for
            // a change from outside): taken as stored, in the form the
            // recorder shows, and not stored again.
            const auto chord = KeyChord::parse(*committed);
            const std::string text = chord ? chord->display() : std::string();
            if (chord)
                configuration_.bindings[record.action] = *chord;
            else
                configuration_.bindings.erase(record.action);
            known = text;
            put_text(form_, record.id, text);
            put_text(form_, edit_key(record.id), text);
            fields::put_bool(form_, error_key(record.id), false);
            continue;
        }
        if (stores_.saving(record.id))
            continue;
        const std::string wanted = read_string(form_, edit_key(record.id)).value_or(*committed);
        if (wanted != *committed)
            store_shortcut(record, wanted);
    }
}

void ShortcutPane::reflect_recorders()
{
    for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue()) {
        auto cell = recorder_cells_.find(record.action);
        if (cell == recorder_cells_.end())
            continue;
        const std::string edit = read_string(form_, edit_key(record.id)).value_or(std::string());
        if (cell->second.get() != edit)
            cell->second.publish(edit);
        recorder_shown_[record.action] = edit;
    }
}

void ShortcutPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    read_stored(context);
    stores_.take_answers(context);
    if (read_) {
        seed();
        collect_control_input();
        collect_recordings();
        reconcile_vim();
        reconcile_shortcuts();
        reflect_recorders();
    }
    sync_child(context, frame);
}

vesk_ui::InvokeResult ShortcutPane::take_setting(const SettingsAction&)
{
    // The application stores it, off the interface thread, and tells this
    // pane how it ended (`preference_stored`, `preference_refused`).
    return false;
}

vesk_ui::WidgetBox ShortcutPane::build_view()
{
    if (!read_)
        return shortcuts::build_reading_view();
    for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue())
        if (!recorder_cells_.contains(record.action)) {
            const std::string edit = read_string(form_, edit_key(record.id)).value_or(chord_text(configuration_, record.action));
            recorder_cells_.emplace(record.action, vesk_ui::LocalState<std::string>(edit));
            recorder_shown_[record.action] = edit;
        }
    const auto message = saving_or(stores_.saving(), message_);
    shortcuts::ShortcutView view{configuration_,
                                 recorder_cells_,
                                 controls_.toggle_cell(std::string(vim_edit_key), controls_config_.vim_navigation),
                                 message,
                                 unreadable_,
                                 shortcuts_unread_,
                                 controls_unread_};
    return shortcuts::build_shortcut_view(view);
}

} // namespace settings::panes
