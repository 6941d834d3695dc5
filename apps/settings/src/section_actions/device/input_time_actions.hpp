#pragma once

// The Mouse & Keyboard and Time & Date sections as the catalogue offers
// them: pointer and keyboard settings, text assistance, input sources with
// their item resources, and the time and date controls.
//
// Calls the catalogue makes, one per section, afresh per request:
//   section_actions::device::input_section(form, preferences, installed_layouts)
//     -> vesk_actions::Resource
//   section_actions::device::time_date_section() -> vesk_actions::Resource
// Both return the section resource without its leading "open" action.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/input_operations.hpp"
#include "collab_doc/document.hpp"
#include "prefs/prefs.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::device {

// An installed keyboard layout: its id ("us", "de:nodeadkeys") and the
// label the controls show, in the order the layout listing gives them.
struct InstalledLayout {
    std::string id;
    std::string label;
};

inline constexpr std::size_t max_input_source_items = 256;

// The configured sources: "keyboard_layouts", or "keyboard_layout" alone
// when that list is empty.
std::vector<std::string> configured_sources(const prefs::InputPrefs& input);

// "settings.section:mouse_keyboard". The text-assistance toggles read their
// current value from `form` (on when it holds none) for their labels.
vesk_actions::Resource input_section(const collab_doc::Document& form, const prefs::SettingsPrefs& preferences,
                                     const std::vector<InstalledLayout>& installed_layouts);

// "settings.section:time_date".
vesk_actions::Resource time_date_section();

// A choice action on "settings.input-operation"; `make` wraps the chosen
// text into the wanted operation. The first choice is the default.
vesk_actions::ActionSpec input_choice_spec(std::string_view verb, std::string_view label,
                                           std::vector<std::string> choices,
                                           std::function<actions::InputOperation(std::string)> make);

// An effect unit action on "settings.keyboard-source-operation"; none when
// the operation cannot be encoded.
std::optional<vesk_actions::ActionSpec> keyboard_source_unit_spec(std::string_view verb, std::string_view label,
                                                                  const actions::KeyboardSourceOperation& operation);

// The first child whose id is "settings.input-source:" followed by `label`;
// the children are consumed.
std::optional<vesk_actions::Resource> find_input_source_resource(std::vector<vesk_actions::Resource> children,
                                                                 std::string_view label);

// Pane bindings, each on the section rebuilt from an empty form document,
// the preferences as just loaded and the current layout listing.
std::optional<vesk_actions::ActionBinding> input_toggle_binding(std::string_view verb,
                                                                const prefs::SettingsPrefs& preferences,
                                                                const std::vector<InstalledLayout>& installed_layouts);
std::optional<vesk_actions::ActionBinding> input_value_binding(std::string_view verb,
                                                               const prefs::SettingsPrefs& preferences,
                                                               const std::vector<InstalledLayout>& installed_layouts);
// Argument "choice", "label" or "value", by the action's parameter.
std::optional<vesk_actions::ActionBinding> input_choice_binding(std::string_view verb,
                                                                const prefs::SettingsPrefs& preferences,
                                                                const std::vector<InstalledLayout>& installed_layouts);
// A configured source's row buttons: "move-up", "move-down", "remove".
std::optional<vesk_actions::ActionBinding> input_source_binding(std::string_view source_id, std::string_view verb,
                                                                const prefs::SettingsPrefs& preferences,
                                                                const std::vector<InstalledLayout>& installed_layouts);
std::optional<vesk_actions::ActionBinding> time_date_toggle_binding(std::string_view verb);
std::optional<vesk_actions::ActionBinding> time_zone_binding();

} // namespace settings::section_actions::device
