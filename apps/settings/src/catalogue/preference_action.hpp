#pragma once

// The preference action "settings.action": one setting key and its new
// value, applied to the form document of the pane that shows the setting
// (the pane persists it in its next synchronisation). Only the keys of the
// setting key space are accepted, each with one value kind; anything else is
// refused with "settings target is stale, unknown, or has an invalid value: "
// followed by the key, and the document is left untouched.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/settings_action.hpp"
#include "vesk_actions/error.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/action_registry.hpp"

namespace collab_doc {
class Document;
}

namespace settings::actions {

inline constexpr std::string_view invalid_target_prefix = "settings target is stale, unknown, or has an invalid value: ";

// The shortcut table's identifiers, in table order.
inline constexpr std::array<std::string_view, 17> shortcut_setting_keys = {
    "shortcuts.search",           "shortcuts.overview",         "shortcuts.lock",
    "shortcuts.quick_settings",   "shortcuts.help",             "shortcuts.focus_previous_window",
    "shortcuts.focus_next_window", "shortcuts.previous_tab",    "shortcuts.next_tab",
    "shortcuts.previous_strip",   "shortcuts.next_strip",       "shortcuts.previous_workspace",
    "shortcuts.next_workspace",   "shortcuts.move_group_left",  "shortcuts.move_group_right",
    "shortcuts.resize_narrower",  "shortcuts.resize_wider",
};

// True when the text holds a byte other than ASCII letters, digits, "-", "."
// and "_"; false for the empty text.
bool has_invalid_target_char(std::string_view text);

// Whether the key takes the value: the check of the setting key space alone.
bool accepts_setting(std::string_view key, const SettingValue& value);

// Applies the change: refused (kind 42) outside the key space; nothing
// written when the key already holds an equal scalar; otherwise the value is
// put at the key as a scalar, a document failure returned unchanged.
std::expected<void, vesk_actions::ActionError> apply_setting(const SettingsAction& action,
                                                             collab_doc::Document& document);

// SetSetting { key: "appearance.theme", value: Text("Nord") }
std::string describe_setting_action(const SettingsAction& action);

// The typed action the toolkit's registry decodes "settings.action" into.
class SettingsActionObject final : public vesk_ui::TypedAction {
public:
    explicit SettingsActionObject(SettingsAction action) : action_(std::move(action)) {}

    static std::expected<SettingsActionObject, std::string> decode_payload(std::string_view payload);

    std::string describe() const override { return describe_setting_action(action_); }
    std::expected<void, vesk_actions::ActionError> apply(collab_doc::Document& document) override
    {
        return apply_setting(action_, document);
    }
    bool needs_confirmation() const override { return false; }

    const SettingsAction& action() const { return action_; }

private:
    SettingsAction action_;
};

// Registers the decoder of "settings.action"; called from the application's
// action hook. Registering again replaces the earlier decoder.
void register_settings_action(vesk_ui::ActionRegistry& registry);

// Current values for the builders: the text object's content or the string
// at the key of the root map; the boolean there.
std::optional<std::string> current_text_value(const collab_doc::Document& document, std::string_view key);
std::optional<bool> current_bool_value(const collab_doc::Document& document, std::string_view key);

// Builders of configuration actions carrying a preference change, each with
// the preference contract.
//
// A toggle: "Turn off <noun>" when `current` is true, "Turn on <noun>"
// otherwise. An optional "value" names the state wanted; without it the
// toggle carries the opposite of `current`.
vesk_actions::ActionSpec preference_toggle_spec(std::string_view verb, std::string_view key, bool current,
                                                std::string_view noun);
// A switch: argument "value" (false when missing).
vesk_actions::ActionSpec setting_toggle_spec(std::string_view verb, std::string_view label, std::string_view key);
// A choice: argument "choice" offering `options`; `current`, the value in
// force as the caller reads it now, when missing. The argument is not
// compared with the options.
vesk_actions::ActionSpec setting_choice_spec(std::string_view verb, std::string_view label, std::string_view key,
                                             std::string_view description, std::vector<std::string> options,
                                             std::string current);
// A free text without fallback: a missing "choice" is the empty text, which
// applying refuses.
vesk_actions::ActionSpec setting_text_spec(std::string_view verb, std::string_view label, std::string_view key,
                                           std::string_view description);

} // namespace settings::actions
