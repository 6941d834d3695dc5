/*
 * Copies a setting change that is already stored into the pane's form document, and drops it when
 * the pane shows no such key.
 */
#include "panes/shared/preference_form.hpp"

#include <variant>

#include "catalogue/preference_action.hpp"

namespace settings::panes {

void PreferenceForm::preference_stored(const actions::SettingsAction& action)
{
    const auto& change = std::get<actions::SettingsAction::SetSetting>(action.value);
    if (auto* form = preference_form(change.key))
        (void)actions::apply_setting(action, *form);
}

} // namespace settings::panes
