#pragma once

// The Accessibility section's pane: vision, pointer, typing and assistive
// technology. Each control is bound to its key of the form document (and,
// where the catalogue offers one, to its Accessibility action); the pane
// adopts what a key holds and saves it. High contrast, reduced motion and
// text size are the Appearance section's own values.
//
// A key that holds the label of the stored value changes nothing, so a
// value between two steps (a 30 px cursor) is kept as stored; a text that
// names no value is put back to the label in force instead of being taken.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panes/shared/preference_frame.hpp"
#include "prefs/sections.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

class AccessibilityPane final : public PreferenceFrame {
public:
    static vesk_ui::WidgetBox new_boxed(const os_actions::Services* services);
    static std::unique_ptr<AccessibilityPane> new_pane();

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "AccessibilityPane"; }
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    collab_doc::Document* preference_form(std::string_view key) override;

    const prefs::AppearancePrefs& appearance() const { return appearance_; }
    const prefs::AccessibilityPrefs& prefs() const { return prefs_; }

protected:
    vesk_ui::WidgetBox build_view() override;

private:
    AccessibilityPane() = default;
    // Stores each change the pane took through the preference path.
    // Takes what the form holds that differs from the records; `store`
    // says whether the pane stores it (its own controls' changes) or takes
    // it as stored already.
    enum class Store : std::uint8_t { No, Yes };
    void reconcile(Store store);
    void persist(const std::vector<actions::SettingsAction>& changes);
    void show_values_in_force() override;

    prefs::AppearancePrefs appearance_;
    prefs::AccessibilityPrefs prefs_;
    // The form does not hold the values in force yet: the first
    // synchronisation puts them there, so the controls show them as chosen.
    bool values_in_force_unseeded_ = true;
};

} // namespace settings::panes
