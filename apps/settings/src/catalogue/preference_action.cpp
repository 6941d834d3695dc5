/*
 * Carries a change of one setting from an offered action into the form document. The spec builders
 * at the end create actions whose callbacks encode a SettingsAction; the registry decodes that
 * payload into a SettingsActionObject, whose apply runs apply_setting. Key and value are checked
 * only there, against the declarations behind preference_key, so a callback may encode a change
 * that is later refused. A value the document already holds is not written again.
 */
#include "catalogue/preference_action.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "actions/operation_encoding.hpp"
#include "base/json/codec.hpp"
#include "catalogue/contracts.hpp"
#include "catalogue/preference_keys.hpp"
#include "collab_doc/document.hpp"
#include "form/form.hpp"

namespace settings::actions {

namespace {

using vesk_actions::ActionError;

// Counts bytes, not characters: 1024 bytes pass and 1025 are refused, and a UTF-8 letter such as
// "é" uses two.
constexpr std::size_t max_text_bytes = 1024;

bool is_bool(const SettingValue& v) { return std::holds_alternative<bool>(v.value); }

bool is_bounded_text(const SettingValue& v)
{
    const auto* text = std::get_if<std::string>(&v.value);
    return text != nullptr && !text->empty() && text->size() <= max_text_bytes;
}

// Whether the document already holds this value as a scalar of its kind.
bool holds_equal(const collab_doc::Document& document, std::string_view key, const SettingValue& value)
{
    auto stored = document.get(collab_doc::ROOT, key);
    // Both layers of the result must hold something. If either is empty the answer is false, and
    // apply_setting goes on to the write, which reports its own failure.
    if (!stored || !*stored)
        return false;
    const collab_doc::Value& held = **stored;
    return std::visit(
        [&](const auto& v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double>) {
                const double* d = std::get_if<double>(&held);
                // Absolute tolerance of about 2.2e-16: 0.1 + 0.2 equals 0.3 here, as they differ
                // by about 5.6e-17. For large numbers, whose neighbours lie further apart, only
                // the identical value passes, and NaN equals nothing.
                return d != nullptr && std::fabs(*d - v) < std::numeric_limits<double>::epsilon();
            } else {
                // The kind must match as well as the value: a stored integer 1 is not equal to
                // true, so the boolean is written over it.
                const V* same = std::get_if<V>(&held);
                return same != nullptr && *same == v;
            }
        },
        value.value);
}

std::string describe_value(const SettingValue& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>)
                return std::string("Bool(") + (v ? "true" : "false") + ")";
            else if constexpr (std::is_same_v<V, std::int64_t>)
                return "Int(" + std::to_string(v) + ")";
            else if constexpr (std::is_same_v<V, double>)
                return "Float(" + vesk::json::format_double(v) + ")";
            else
                return "Text(" + vesk::json::dump(vesk::json::Value(v)) + ")";
        },
        value.value);
}

} // namespace

bool has_invalid_target_char(std::string_view text)
{
    // Works byte by byte with plain ASCII ranges, independent of the locale. Each byte of a
    // non-ASCII UTF-8 character fails all the tests, so "é" counts as invalid.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        return !(letter || digit || c == '-' || c == '.' || c == '_');
    });
}

bool accepts_setting(std::string_view key, const SettingValue& value)
{
    const PreferenceKey* declaration = preference_key(key);
    if (declaration == nullptr)
        return false;
    // Every declared type other than Bool is checked as text. Integers and floats are therefore
    // refused for each key, although a SettingValue can hold them.
    return declaration->type == PreferenceType::Bool ? is_bool(value) : is_bounded_text(value);
}

std::expected<void, ActionError> apply_setting(const SettingsAction& action, collab_doc::Document& document)
{
    const auto& change = std::get<SettingsAction::SetSetting>(action.value);
    // Comes before any access to the document, so a refused change neither reads nor writes it.
    if (!accepts_setting(change.key, change.value))
        return std::unexpected(ActionError::refused(std::string(invalid_target_prefix) + change.key));
    // An equal value is a success, not an error: choosing the same entry twice writes once.
    if (holds_equal(document, change.key, change.value))
        return {};
    // The visitor is generic, so each kind a SettingValue can hold must convert to ScalarValue for
    // this to compile.
    collab_doc::ScalarValue scalar = std::visit([](const auto& v) { return collab_doc::ScalarValue(v); },
                                                change.value.value);
    auto put = document.put(collab_doc::ROOT, change.key, std::move(scalar));
    if (!put)
        return std::unexpected(
            ActionError::document(static_cast<std::uint8_t>(put.error().code), std::move(put.error().text)));
    return {};
}

std::string describe_setting_action(const SettingsAction& action)
{
    const auto& change = std::get<SettingsAction::SetSetting>(action.value);
    return "SetSetting { key: " + vesk::json::dump(vesk::json::Value(change.key)) +
           ", value: " + describe_value(change.value) + " }";
}

std::expected<SettingsActionObject, std::string> SettingsActionObject::decode_payload(std::string_view payload)
{
    // Only the form of the payload is judged here. A decoded change with an undeclared key becomes
    // an object all the same and is refused when applied.
    auto decoded = vesk::json::decode<SettingsAction>(payload);
    if (!decoded)
        return std::unexpected(std::move(decoded.error().text));
    return SettingsActionObject(std::move(*decoded));
}

void register_settings_action(vesk_ui::ActionRegistry& registry)
{
    // Must be the id that encode_setting_action and new_setting_unit encode under, or their
    // payloads would not reach this decoder.
    vesk_ui::ActionRegistry::register_typed<SettingsActionObject>(registry, std::string(settings_action_id));
}

std::optional<std::string> current_text_value(const collab_doc::Document& document, std::string_view key)
{
    return form::read_text(document, collab_doc::ROOT, key);
}

std::optional<bool> current_bool_value(const collab_doc::Document& document, std::string_view key)
{
    return form::read_bool(document, collab_doc::ROOT, key);
}

vesk_actions::ActionSpec preference_toggle_spec(std::string_view verb, std::string_view key, bool current,
                                                std::string_view noun)
{
    std::string label = current ? "Turn off " : "Turn on ";
    label += noun;
    return vesk_actions::ActionSpec::new_setting(
               verb, label, "On or off", {switch_param().optional()}, 0,
               [key = std::string(key), current](const vesk_actions::ActionArgs& args) {
                   // With current true and the noun "Sounds", the label is "Turn off Sounds" and a
                   // request without "value" sets false; an explicit true keeps it on. The state
                   // is the one captured at building, not read again here. The key is copied into
                   // a string because the view may be gone when the callback runs.
                   return encode_setting_action(SettingsAction::set_bool(key, args.boolean("value").value_or(!current)));
               })
        .with_contract(preference_contract());
}

vesk_actions::ActionSpec setting_toggle_spec(std::string_view verb, std::string_view label, std::string_view key)
{
    return vesk_actions::ActionSpec::new_setting(
               verb, label, "On or off", {switch_param()}, 0,
               [key = std::string(key)](const vesk_actions::ActionArgs& args) {
                   // Unlike preference_toggle_spec, this knows no current state, so the fallback
                   // is a fixed false and never an inversion.
                   return encode_setting_action(SettingsAction::set_bool(key, args.boolean("value").value_or(false)));
               })
        .with_contract(preference_contract());
}

vesk_actions::ActionSpec setting_choice_spec(std::string_view verb, std::string_view label, std::string_view key,
                                             std::string_view description, std::vector<std::string> options,
                                             std::string current)
{
    // A request without a choice asks for the value in force, which the
    // caller read when it built the action (each request builds it afresh):
    // it changes nothing and is answered so.
    return vesk_actions::ActionSpec::new_setting(
               verb, label, description, {choice_param(std::move(options)).optional()}, 0,
               [key = std::string(key), current = std::move(current)](const vesk_actions::ActionArgs& args) {
                   // An empty `current` does not give the unchanged answer: accepts_setting turns
                   // the empty text down before holds_equal is asked.
                   return encode_setting_action(SettingsAction::set_text(key, args.text("choice").value_or(current)));
               })
        .with_contract(preference_contract());
}

vesk_actions::ActionSpec setting_text_spec(std::string_view verb, std::string_view label, std::string_view key,
                                           std::string_view description)
{
    // The argument is not marked optional and comes with no choices to offer, but keeps the name
    // "choice" that the callback reads.
    return vesk_actions::ActionSpec::new_setting(
               verb, label, description, {choice_param({})}, 0,
               [key = std::string(key)](const vesk_actions::ActionArgs& args) {
                   return encode_setting_action(SettingsAction::set_text(key, args.text("choice").value_or("")));
               })
        .with_contract(preference_contract());
}

} // namespace settings::actions
