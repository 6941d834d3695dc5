#pragma once

// The Notifications section's pane: Do Not Disturb, the focus schedule,
// the global banner, preview, lock-screen, sound and badge choices, and a
// rule per verified application. The compositor's notification layer reads
// them from the "notifications" section of "settings.json".
//
// The global controls keep the user's input under the setting's ".edit"
// key; a change is dispatched as a preference change, which writes the
// committed key, and adopted and saved in the same frame. The per-app
// controls write their keys directly. An app without a choice of its own
// keeps following the global one: opening the pane records nothing.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "panes/shared/one_shot.hpp"
#include "panes/shared/preference_frame.hpp"
#include "areas/notifications/notification_apps.hpp"
#include "prefs/sections.hpp"
#include "vesk_ui/awaits_answer.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

class NotificationsPane final : public PreferenceFrame, public vesk_ui::AwaitsAnswer {
public:
    static vesk_ui::WidgetBox new_boxed(const os_actions::Services* services);
    // From the stored preferences; the installed apps and the desktop
    // entries are read beside the interface thread and their rules shown
    // once they are in.
    static std::unique_ptr<NotificationsPane> new_pane(const os_actions::Services* services);

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "NotificationsPane"; }
    collab_doc::Document* preference_form(std::string_view key) override;

    const prefs::NotificationPrefs& prefs() const { return prefs_; }
    // Empty until the applications were read.
    const std::vector<areas::notifications::NotificationApp>& apps() const { return apps_; }
    // The applications are still being read.
    bool awaits_answer() const override { return apps_reader_.has_value(); }
    // How many times the pane saved its section.
    std::uint64_t saves() const { return saves_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    void view_built(vesk_ui::Widget& view) override;

private:
    NotificationsPane() = default;

    void announce();
    // The per-app keys of the form, from the rules in force.
    void announce_apps();
    // The applications once they were read.
    void take_apps();
    // Writes the global value into the per-app keys of the apps that follow
    // it, so the controls show what applies.
    void show_inherited();
    bool sync_globals();
    bool sync_schedule();
    bool sync_apps();
    // Takes what the form holds that differs from the record; answers
    // whether anything did.
    bool reconcile();
    void persist();
    void show_values_in_force() override;

    std::vector<areas::notifications::NotificationApp> apps_;
    std::optional<OneShotReceiver<std::vector<areas::notifications::NotificationApp>>> apps_reader_;
    std::shared_ptr<WakeSlot> wake_ = std::make_shared<WakeSlot>();
    prefs::NotificationPrefs prefs_;
    // The section as last read or saved: a save writes only what the pane
    // changed since, over what is stored then.
    prefs::NotificationPrefs saved_;
    std::string sound_backend_;
    actions::PaneActionHost action_host_;
    std::map<std::string, std::string, std::less<>> mute_labels_;
    // The value each per-app toggle was last given by the pane: a different
    // value in the form is the user's (or another component's) choice.
    std::map<std::string, bool, std::less<>> shown_;
    std::vector<collab_doc::ChangeHash> reconciled_heads_;
    // The form does not hold the values in force yet: the first
    // synchronisation puts them there, so the controls show them as chosen.
    bool values_in_force_unseeded_ = true;
    std::uint64_t saves_ = 0;
    // The applications whose rules are unfolded, by id, and the buttons
    // that fold and unfold them in the view built last.
    std::set<std::string, std::less<>> open_apps_;
    std::vector<vesk_ui::Button*> rules_buttons_;
    // Folds or unfolds the rules of the applications whose button was
    // pressed since the last synchronisation.
    void take_rules_presses();
};

} // namespace settings::panes
