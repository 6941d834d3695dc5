#pragma once

// The Region & Formats section's pane: currency, date and time formats,
// measurement units, number format and first day of the week, with a
// preview of each. The choices are the "locale" section of "settings.json".
//
// Every change travels as a preference change ("settings.action"): a
// dropdown writes its setting's edit key, the pane's synchronisation
// dispatches the change, which writes the committed key, and adopts and
// saves it. A change requested through the action host while the pane is
// open is stored by the application and then applied to the same form
// document, and the next synchronisation adopts it. A change that is
// refused or not stored puts the stored locale back and says why. The committed key is the authority: whenever it differs from
// the pane's value, the pane follows it, or, for a text that names no value,
// writes its own label back so the difference does not last.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "catalogue/bindings.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/shared/preference_form.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/refusal_line.hpp"
#include "prefs/sections.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class RegionPane final : public DeviceLocalFrame, public PreferenceForm, public SavesPreferences,
                         public FollowsStoredPreferences {
public:
    // Another program's change shows at once, unless a change of the page's
    // own is on its way: the reading of that write is taken after it.
    void stored_preferences_read(const prefs::SettingsPrefs& stored) override;
    bool saving_preferences() const override { return stores_.saving(); }
    // Over the stored locale (the defaults when none reads).
    static RegionPane new_pane(ServicesRef services);
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    // Over a given locale, saved to `settings_file` (none: the settings
    // store's document).
    static RegionPane over(prefs::Locale locale, std::optional<std::filesystem::path> settings_file = std::nullopt);

    RegionPane(RegionPane&&) noexcept = default;
    RegionPane& operator=(RegionPane&&) = delete;
    ~RegionPane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    collab_doc::Document* preference_form(std::string_view key) override;
    void preference_refused(std::string_view key, const std::string& sentence) override;
    const RefusalLine& refusal() const { return refusal_; }
    std::string_view type_name() const override { return "RegionPane"; }

    const prefs::Locale& locale() const { return locale_; }
    // For tests: waits up to `limit` until every change was written; its
    // answer is taken at the next synchronisation.
    bool wait_for_stores(std::chrono::milliseconds limit) const { return stores_.wait_idle(limit); }
    // How many times the pane saved its locale.
    std::uint64_t saves() const { return saves_; }

    // Reconciles one setting: the committed text (the current label when the
    // key holds none) when it differs from `current`, written into the edit
    // key; else a pending edit, dispatched as a preference change; else
    // `current`. Answers the label to adopt, whether anything changed and
    // whether it came through the committed key (stored already).
    struct Synced {
        std::string label;
        bool changed = false;
        bool outside = false;
    };
    Synced sync_choice(std::string_view committed_key, std::string_view edit_key, const std::string& current);

protected:
    vesk_ui::WidgetBox build_view() override;

private:
    RegionPane(prefs::Locale locale, std::optional<std::filesystem::path> settings_file);
    void announce();
    // Stores each change the pane took through the preference path, off
    // the interface thread; a refusal is taken at a later synchronisation.
    void persist(const std::vector<actions::SettingsAction>& changes);
    // Reads the stored locale again and shows it in every control.
    void show_values_in_force();

    actions::PaneActionHost action_host_;
    RefusalLine refusal_;
    prefs::Locale locale_;
    std::optional<std::filesystem::path> settings_file_;
    choices::ChoiceControls choices_;
    PreferenceSaves stores_;
    bool wake_given_ = false;
    // The form does not hold the values in force yet: the first
    // synchronisation puts them there, so the controls show them as chosen.
    bool values_in_force_unseeded_ = true;
    std::uint64_t saves_ = 0;
};

} // namespace settings::panes
