#include "panes/keyboard_shortcuts/shortcut_pane.hpp"

#include <filesystem>
#include <utility>

#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/preference_changes.hpp"
#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"
#include "panes/keyboard_shortcuts/shortcut_view.hpp"

namespace settings::panes {

namespace {

using actions::SettingsAction;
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

// Why a stored configuration that is there does not read; none when it
// reads or is not there.
template <typename Config>
std::optional<std::string> unreadable(const std::optional<std::filesystem::path>& path)
{
    std::error_code ec;
    if (!path || !std::filesystem::exists(*path, ec))
        return std::nullopt;
    auto loaded = Config::load_at(*path);
    return loaded ? std::nullopt : std::optional<std::string>(loaded.error().text);
}

} // namespace

ShortcutPane::ShortcutPane()
    : PreferenceChangeFrame({"keyboard-shortcuts", "Keyboard shortcuts", "Change keyboard shortcuts"}),
      configuration_(ShortcutConfig::load()), controls_config_(settings_store::hardware::DesktopControlsConfig::load()),
      vim_seen_(controls_config_.vim_navigation)
{
    for (const auto& [action, chord] : configuration_.bindings)
        committed_[action] = chord.display();
    // What is shown then is the desktop's defaults, not what was saved.
    using settings_store::hardware::DesktopControlsConfig;
    if (auto error = unreadable<ShortcutConfig>(ShortcutConfig::path()))
        unreadable_ = "Your saved keyboard shortcuts could not be read (" + *error +
                      "). The defaults are shown; the saved shortcuts are left as they are.";
    else if (auto error = unreadable<DesktopControlsConfig>(DesktopControlsConfig::path()))
        unreadable_ = "Your saved desktop controls could not be read (" + *error +
                      "). Vim navigation is shown off; the saved choice is left as it is.";
}

ShortcutPane ShortcutPane::new_pane() { return ShortcutPane(); }

vesk_ui::WidgetBox ShortcutPane::new_boxed(ServicesRef) { return vesk_ui::boxed(ShortcutPane()); }

void ShortcutPane::emit(const SettingsAction& action) { actions::emit_settings_action(host_, form_, action); }

void ShortcutPane::set_status(std::string text, bool error)
{
    message_ = error ? widgets::Message::error(std::move(text)) : widgets::Message::success(std::move(text));
    rebuild_ = true;
}

void ShortcutPane::seed()
{
    if (!seed_pending_)
        return;
    seed_pending_ = false;
    for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue()) {
        const std::string text = chord_text(configuration_, record.action);
        put_text(form_, record.id, text);
        put_text(form_, edit_key(record.id), text);
        committed_[record.action] = text;
    }
    fields::put_bool(form_, areas::keyboard_shortcuts::vim_mode_key, controls_config_.vim_navigation);
    fields::put_bool(form_, vim_edit_key, controls_config_.vim_navigation);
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

std::optional<std::string> ShortcutPane::reconcile_vim()
{
    const bool committed = fields::read_bool(form_, areas::keyboard_shortcuts::vim_mode_key).value_or(vim_seen_);
    const bool edit = fields::read_bool(form_, vim_edit_key).value_or(committed);
    if (vim_seen_ == committed) {
        if (edit == committed)
            return std::nullopt;
        // The user switched the toggle: stored on the one path every change
        // of the key takes, the action host's too.
        controls_config_.vim_navigation = edit;
        if (auto saved = preference_changes::store(SettingsAction::set_bool(areas::keyboard_shortcuts::vim_mode_key, edit), {});
            !saved) {
            controls_config_.vim_navigation = committed;
            fields::put_bool(form_, vim_edit_key, committed);
            return "Could not change vim navigation: " + saved.error().text;
        }
        vim_seen_ = edit;
        emit(SettingsAction::set_bool(areas::keyboard_shortcuts::vim_mode_key, edit));
        return std::nullopt;
    }
    // The committed value was changed from outside.
    fields::put_bool(form_, vim_edit_key, committed);
    controls_config_.vim_navigation = committed;
    if (auto saved = preference_changes::store(SettingsAction::set_bool(areas::keyboard_shortcuts::vim_mode_key, committed), {});
        !saved) {
        controls_config_.vim_navigation = vim_seen_;
        fields::put_bool(form_, vim_edit_key, vim_seen_);
        emit(SettingsAction::set_bool(areas::keyboard_shortcuts::vim_mode_key, vim_seen_));
        return "Could not change vim navigation: " + saved.error().text;
    }
    vim_seen_ = committed;
    return std::nullopt;
}

std::optional<std::string> ShortcutPane::reconcile_shortcuts()
{
    std::optional<std::string> failure;
    for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue()) {
        auto committed = read_string(form_, record.id);
        if (!committed)
            continue;
        auto stored = committed_.find(record.action);
        const bool from_user = stored != committed_.end() && stored->second == *committed;
        const std::string wanted =
            from_user ? read_string(form_, edit_key(record.id)).value_or(*committed) : *committed;
        if (from_user && wanted == *committed)
            continue;

        // Checked against the configuration, stored, and only then taken.
        // Stored on the one path every change of the key takes, the action
        // host's too: it checks the chord against the shortcuts as stored
        // and refuses a file it cannot read rather than writing the
        // defaults over it. The configuration shown is then read again.
        std::optional<std::string> reason;
        auto chord = areas::keyboard_shortcuts::check_chord(configuration_, record.action, wanted);
        if (!chord) {
            reason = chord.error().text;
        } else if (auto stored = preference_changes::store(SettingsAction::set_text(record.id, wanted), {}); !stored) {
            reason = stored.error().text;
        } else {
            configuration_ = ShortcutConfig::load();
        }

        if (!reason) {
            const std::string text = chord->display();
            committed_[record.action] = text;
            // The recorder shows the chord as stored, so an older edit text
            // is never taken for a new recording.
            put_text(form_, edit_key(record.id), text);
            fields::put_bool(form_, error_key(record.id), false);
            if (from_user || text != *committed)
                emit(SettingsAction::set_text(record.id, text));
            if (from_user)
                set_status(std::string(record.title) + " is now " + text + ".", false);
            continue;
        }
        fields::put_bool(form_, error_key(record.id), true);
        if (from_user) {
            put_text(form_, edit_key(record.id), *committed);
            failure = refusal(record, *reason);
        } else if (stored != committed_.end()) {
            // Put back what is stored, for the form and for everyone else.
            emit(SettingsAction::set_text(record.id, stored->second));
            put_text(form_, edit_key(record.id), stored->second);
            failure = refusal(record, *reason);
        }
    }
    return failure;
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
    seed();
    collect_control_input();
    collect_recordings();
    auto vim_failure = reconcile_vim();
    auto shortcut_failure = reconcile_shortcuts();
    if (auto failure = shortcut_failure ? shortcut_failure : vim_failure)
        set_status(std::move(*failure), true);
    reflect_recorders();
    sync_child(context, frame);
}

vesk_ui::InvokeResult ShortcutPane::take_setting(const SettingsAction& action)
{
    const auto& change = std::get<SettingsAction::SetSetting>(action.value);
    const ShortcutRecord* record = areas::keyboard_shortcuts::shortcut_by_id(change.key);
    if (record == nullptr && change.key != areas::keyboard_shortcuts::vim_mode_key)
        return false;
    seed();
    if (record != nullptr) {
        // Refused before anything is written: a chord that does not read or
        // that another action holds.
        const auto* text = std::get_if<std::string>(&change.value.value);
        if (text != nullptr && !text->empty() && *text != committed_[record->action])
            if (auto chord = areas::keyboard_shortcuts::check_chord(configuration_, record->action, *text); !chord)
                return std::unexpected(refusal(*record, chord.error().text));
    }
    if (auto applied = actions::apply_setting(action, form_); !applied)
        return std::unexpected(applied.error().display());
    auto failure = record != nullptr ? reconcile_shortcuts() : reconcile_vim();
    if (failure) {
        set_status(*failure, true);
        return std::unexpected(*failure);
    }
    reflect_recorders();
    return true;
}

vesk_ui::WidgetBox ShortcutPane::build_view()
{
    for (const auto& record : areas::keyboard_shortcuts::shortcut_catalogue())
        if (!recorder_cells_.contains(record.action)) {
            const std::string edit = read_string(form_, edit_key(record.id)).value_or(chord_text(configuration_, record.action));
            recorder_cells_.emplace(record.action, vesk_ui::LocalState<std::string>(edit));
            recorder_shown_[record.action] = edit;
        }
    shortcuts::ShortcutView view{configuration_, recorder_cells_,
                                 controls_.toggle_cell(std::string(vim_edit_key), controls_config_.vim_navigation),
                                 message_, unreadable_};
    return shortcuts::build_shortcut_view(view);
}

} // namespace settings::panes
