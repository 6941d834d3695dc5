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

#include <optional>
#include <string>
#include <vector>

#include "widgets/message.hpp"
#include "panes/shared/preference_change_frame.hpp"
#include "areas/mouse_keyboard/keyboard_layouts.hpp"
#include "prefs/prefs.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class MouseKeyboardPane final : public FramedPane<MouseKeyboardPane, PreferenceChangeFrame> {
public:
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
    std::optional<std::string> status_line() const { return widgets::text_of(error_); }

protected:
    vesk_ui::WidgetBox build_view() override;
    // A preference change of a text-assistance flag while the pane is open:
    // written into the form document and stored at once, so the caller
    // learns whether it was kept.
    vesk_ui::InvokeResult take_setting(const actions::SettingsAction& action) override;

private:
    MouseKeyboardPane();

    // Stores a text-assistance flag the form document changed; answers the
    // failure sentence when it could not be stored (the form and the switch
    // then show the stored value again).
    std::optional<std::string> store_text_assistance();
    std::optional<std::string> store_flag(std::string_view form_key, bool& saved, vesk_ui::LocalState<bool>& cell,
                                          bool& shown);
    void read_outcome();
    void status_attached() override { read_outcome(); }
    void reflect_switches();

    prefs::SettingsPrefs preferences_;
    std::vector<areas::mouse_keyboard::LayoutEntry> layouts_;
    bool check_spelling_saved_ = true;
    bool auto_correct_saved_ = true;
    vesk_ui::LocalState<bool> check_spelling_cell_{true};
    vesk_ui::LocalState<bool> auto_correct_cell_{true};
    // What the switches were last set to from the form document.
    bool check_spelling_shown_ = true;
    bool auto_correct_shown_ = true;
    std::optional<widgets::Message> error_;
    bool seeded_ = false;
    bool outcome_read_ = false;
};

} // namespace settings::panes
