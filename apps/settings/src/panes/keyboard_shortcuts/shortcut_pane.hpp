#pragma once

// The Keyboard Shortcuts section's pane: a recorder for each of the
// desktop's seventeen shortcuts and the vim-style navigation switch. It
// reads the settings store's shortcut and desktop-control configurations
// on a worker when it opens (the page says it is reading meanwhile), and
// stores what the user records in them, off the interface thread too (the
// files' locks may be held by another program), then announces each change as a
// preference change, so other desktop components see it and can make the
// same change. A change that arrives from outside while the pane is open is
// stored by the application, which then tells the pane how it ended. While
// it is open it follows both files: another program's change is read again
// beside the interface thread and shown, except where the user is
// recording or storing a change.
//
// Its form document holds, per shortcut, the committed chord text at "<id>",
// the recorder's text at "<id>.edit" and a refusal mark at "<id>.error";
// and the vim flag at "shortcuts.vim_mode" and "shortcuts.vim_mode.edit".

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"
#include "catalogue/bindings.hpp"
#include "widgets/message.hpp"
#include "panes/shared/preference_change_frame.hpp"
#include "panes/shared/preference_form.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/file_watch.hpp"
#include "panes/shared/service_worker.hpp"
#include "settings_store/hardware/shortcuts.hpp"
#include "vesk_ui/local_state.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class ShortcutPane final : public PreferenceChangeFrame, public PreferenceForm, public SavesPreferences {
public:
    // Also while the stored configurations are being read.
    bool saving_preferences() const override { return stores_.saving() || reads_->busy(); }
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    // From the stored configurations.
    static ShortcutPane new_pane();

    ShortcutPane(ShortcutPane&&) noexcept = default;
    ShortcutPane& operator=(ShortcutPane&&) = delete;
    ~ShortcutPane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "ShortcutPane"; }

    const settings_store::hardware::ShortcutConfig& configuration() const { return configuration_; }
    // Whether the stored configurations were read yet.
    bool read() const { return read_; }
    const std::optional<widgets::Message>& message() const { return message_; }
    std::optional<std::string> status_line() const { return widgets::text_of(message_); }

    collab_doc::Document* preference_form(std::string_view key) override;
    void preference_refused(std::string_view key, const std::string& sentence) override;

protected:
    vesk_ui::WidgetBox build_view() override;
    // Only the application stores a preference change that arrives while
    // the pane is open, so its caller hears the store's own answer.
    vesk_ui::InvokeResult take_setting(const actions::SettingsAction& action) override;

private:
    ShortcutPane();

    // The stored configurations, read on the worker when the pane first
    // synchronises; nothing is offered for a change until they are in.
    void read_stored(vesk_ui::SyncContext& context);
    void seed();
    void collect_recordings();
    // Each adopts what was stored from outside and sends the user's own
    // change to its store.
    void reconcile_vim();
    void reconcile_shortcuts();
    void store_shortcut(const areas::keyboard_shortcuts::ShortcutRecord& record, const std::string& wanted);
    void reflect_recorders();
    void set_status(std::string text, bool error);
    void ask_reading();
    // A later reading: what changed in the files, and is not being
    // recorded or stored here, goes into the form as stored from outside.
    void take_reading_again();
    void emit(const actions::SettingsAction& action);

    settings_store::hardware::ShortcutConfig configuration_;
    settings_store::hardware::DesktopControlsConfig controls_config_;
    // The chord text last saved or adopted, per store action.
    std::map<std::uint8_t, std::string> committed_;
    bool vim_seen_ = false;
    bool read_asked_ = false;
    bool read_ = false;
    bool seed_pending_ = true;
    // The recorders' cells, kept across rebuilds; and what each last showed.
    std::map<std::uint8_t, vesk_ui::LocalState<std::string>> recorder_cells_;
    std::map<std::uint8_t, std::string> recorder_shown_;
    actions::PaneActionHost host_;
    std::optional<widgets::Message> message_;
    PreferenceSaves stores_;
    // Held by pointer: the pane is moved into its box.
    std::unique_ptr<ServiceWorker<>> reads_ = std::make_unique<ServiceWorker<>>();
    // Why the saved shortcuts or desktop controls do not read, for as long
    // as the page shows; their controls are not offered then.
    std::optional<std::string> unreadable_;
    bool shortcuts_unread_ = false;
    bool controls_unread_ = false;
    // Raised by the watch of the two files, taken by the next frame.
    std::shared_ptr<std::atomic<bool>> files_changed_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<FileWatch> watch_;
};

} // namespace settings::panes
