#pragma once

// Pane controls bound to catalogue actions, the preference context a pane
// reports while it has unsaved changes, and the dispatch of a preference
// change from a pane onto its form document.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/settings_action.hpp"
#include "collab_doc/ids.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/context.hpp"
#include "vesk_actions/error.hpp"
#include "vesk_actions/resource.hpp"

namespace collab_doc {
class Document;
}

namespace settings::actions {

inline constexpr std::string_view settings_app_id = "org.vesk.Settings";
inline constexpr std::string_view settings_app_name = "Settings";
inline constexpr std::string_view preference_pane_kind = "settings.preference-pane";
inline constexpr std::string_view preference_resource_prefix = "settings.preference:";

// Argument producers: each yields a JSON object with one member.
// {"value": bool}
vesk_actions::ArgumentProducer bool_value_argument();
// {"value": number}; a number that is not finite becomes null.
vesk_actions::ArgumentProducer number_value_argument();
// {"choice": text}
vesk_actions::ArgumentProducer choice_argument();
// {"percent": text}
vesk_actions::ArgumentProducer percent_argument();
// {name: text}, the name captured here.
vesk_actions::ArgumentProducer keyed_text_argument(std::string name);

// The one-member object every producer returns, as compact JSON.
std::string single_argument(std::string_view name, const vesk_actions::ControlValue& value);

// A switch bound to the action with that verb; none when the resource lacks it.
std::optional<vesk_actions::ActionBinding> bind_toggle_action(const vesk_actions::Resource& resource,
                                                              std::string_view verb);

// For actions that always exist: the binding, or a stop of the program with
// `what` ("output volume is part of the static resource contract").
vesk_actions::ActionBinding expect_binding(std::expected<vesk_actions::ActionBinding, vesk_actions::ActionLookupError> binding,
                                           std::string_view what);

// None without an unsaved change; otherwise the context of the pane's
// preferences ("settings.preference:" + pane id, "settings.preference-pane").
std::optional<vesk_actions::ActionContext> preference_context(bool has_unsaved_change, std::string_view pane_id,
                                                              std::string_view title, std::string_view label);

// The context a preference change is dispatched under: labelled after the
// change ("Set setting"), no resource.
vesk_actions::ActionContext setting_action_context(std::string_view app_id, std::string_view app_name,
                                                   const SettingsAction& action);

// A pane's host for preference changes: applies them to the pane's form
// document through the action executor and remembers the base heads and the
// last dispatched change.
class PaneActionHost {
public:
    void set_default_context(std::optional<vesk_actions::ActionContext> context) { default_context_ = std::move(context); }

    std::expected<void, vesk_actions::ActionError> dispatch_with_context(
        collab_doc::Document& document, std::string_view action_id, const SettingsAction& action,
        std::optional<vesk_actions::ActionContext> context);

    const std::optional<std::vector<collab_doc::ChangeHash>>& base_heads() const { return base_heads_; }
    const std::optional<vesk_actions::EncodedAction>& last_dispatched() const { return last_dispatched_; }
    // The context of the last successful dispatch.
    const std::optional<vesk_actions::ActionContext>& last_context() const { return last_context_; }

private:
    std::optional<vesk_actions::ActionContext> default_context_;
    std::optional<std::vector<collab_doc::ChangeHash>> base_heads_;
    std::optional<vesk_actions::EncodedAction> last_dispatched_;
    std::optional<vesk_actions::ActionContext> last_context_;
};

// Dispatches one preference change from a pane; a failure is logged as
// "action dispatch failed". Answers whether the change was applied, so a
// pane can return a refused control to the value in force.
bool emit_settings_action(PaneActionHost& host, collab_doc::Document& document, const SettingsAction& action);

} // namespace settings::actions
