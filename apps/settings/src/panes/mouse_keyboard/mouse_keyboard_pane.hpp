#pragma once

// The Mouse & Keyboard section's pane: pointer, touchpad and keyboard
// settings, the input sources and the text-assistance switches. Built
// afresh each time the section is selected and joined to the application's
// status cell only:
//
//     MouseKeyboardPane::new_pane(services).with_status_cell(status)
//
// The application applies the input and keyboard-source operations itself
// and builds the pane again; the pane stores the text-assistance flags that
// a preference change writes into its form document.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "widgets/message.hpp"
#include "panes/shared/preference_change_frame.hpp"
#include "panes/shared/preference_form.hpp"
#include "panes/shared/preference_saves.hpp"
#include "areas/mouse_keyboard/keyboard_layouts.hpp"
#include "prefs/prefs.hpp"
#include "panes/shared/follows_stored_preferences.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class MouseKeyboardPane final : public FramedPane<MouseKeyboardPane, PreferenceChangeFrame>,
                                public PreferenceForm,
                                public SavesPreferences,
                                public FollowsStoredPreferences {
public:
    bool saving_preferences() const override { return stores_.saving(); }
    // Another program's input preferences and text-assistance choices show
    // as they stand, the page's message kept; while a switch of its own is
    // on its way the reading after that write is taken instead.
    void stored_preferences_read(const prefs::SettingsPrefs& stored) override;
    // The preferences as stored, the machine's layouts and the stored
    // text-assistance flags.
    static MouseKeyboardPane new_pane(ServicesRef services);

    MouseKeyboardPane(MouseKeyboardPane&&) noexcept = default;
    MouseKeyboardPane& operator=(MouseKeyboardPane&&) = delete;
    ~MouseKeyboardPane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "MouseKeyboardPane"; }

    const prefs::InputPrefs& input() const { return preferences_.input; }
    const std::vector<areas::mouse_keyboard::LayoutEntry>& layouts() const { return layouts_; }
    std::optional<std::string> status_line() const { return widgets::text_of(said_); }
    // A text-assistance switch is on its way to the preference document.
    bool storing() const { return stores_.saving(); }
    // For tests: waits up to `limit` until every change was written; its
    // answer is taken at the next synchronisation.
    bool wait_for_stores(std::chrono::milliseconds limit) const { return stores_.wait_idle(limit); }

    // The text-assistance switches are this pane's preferences: another
    // component's change of one is stored by the application, off the
    // interface thread, and then shown here, or refused and said here.
    collab_doc::Document* preference_form(std::string_view key) override;
    void preference_refused(std::string_view key, const std::string& sentence) override;
    void preference_stored(const actions::SettingsAction& action) override;

protected:
    vesk_ui::WidgetBox build_view() override;
    // Only the application stores a preference change that arrives while
    // the pane is open, so its caller hears the store's own answer.
    vesk_ui::InvokeResult take_setting(const actions::SettingsAction& action) override;

private:
    MouseKeyboardPane();

    // Stores a text-assistance flag the switch changed, off the interface
    // thread; a failure, taken at a later synchronisation, shows the stored
    // value again and says why.
    void store_text_assistance();
    void store_flag(std::string_view form_key, bool& saved, vesk_ui::LocalState<bool>& cell, bool& shown);
    void read_outcome();
    void status_attached() override { read_outcome(); }
    void reflect_switches();
    // Shows a stored text-assistance flag that differs from the one saved.
    bool follow_flag(std::string_view form_key, bool stored, bool& saved, vesk_ui::LocalState<bool>& cell,
                     bool& shown);

    prefs::SettingsPrefs preferences_;
    std::vector<areas::mouse_keyboard::LayoutEntry> layouts_;
    bool check_spelling_saved_ = true;
    bool auto_correct_saved_ = true;
    vesk_ui::LocalState<bool> check_spelling_cell_{true};
    vesk_ui::LocalState<bool> auto_correct_cell_{true};
    // What the switches were last set to from the form document.
    bool check_spelling_shown_ = true;
    bool auto_correct_shown_ = true;
    // What the page says of the last change: made, or refused and why.
    std::optional<widgets::Message> said_;
    PreferenceSaves stores_;
    bool seeded_ = false;
    bool outcome_read_ = false;
};

} // namespace settings::panes
