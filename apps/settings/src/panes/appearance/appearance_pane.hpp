#pragma once

// The Appearance section's pane: theme, interface scale, text size, high
// contrast and reduced motion. Its controls keep the user's input under the
// setting's ".edit" key; a change is requested through the preference
// action, which writes the committed key, and adopted and saved in the same
// frame. The window follows the pane's choice at once (`theme_override`).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/bindings.hpp"
#include "panes/shared/preference_frame.hpp"
#include "prefs/sections.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

class AppearancePane final : public PreferenceFrame {
public:
    static vesk_ui::WidgetBox new_boxed(const os_actions::Services* services);
    // From the stored preferences.
    static std::unique_ptr<AppearancePane> new_pane();

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "AppearancePane"; }
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    std::optional<vesk_ui::ThemeOverride> theme_override() const override;
    collab_doc::Document* preference_form(std::string_view key) override;

    const prefs::AppearancePrefs& prefs() const { return prefs_; }
    vesk_ui::Theme preview_theme() const;

protected:
    vesk_ui::WidgetBox build_view() override;

private:
    AppearancePane() = default;

    // Puts the values in force into the form.
    void announce();
    void show_values_in_force() override;
    // Stores each change the pane took through the preference path.
    void persist(const std::vector<actions::SettingsAction>& changes);

    // What the controls show, a change on its way to the document
    // included.
    prefs::AppearancePrefs prefs_;
    // What the window wears: the appearance as stored, so a change the
    // document refuses never shows as made, and the window changes its look
    // (and its scale) once, when the change is kept.
    prefs::AppearancePrefs in_force_;
    actions::PaneActionHost action_host_;
    // The form does not hold the values in force yet: the first
    // synchronisation puts them there, so the controls show them as chosen.
    bool values_in_force_unseeded_ = true;
};

} // namespace settings::panes
