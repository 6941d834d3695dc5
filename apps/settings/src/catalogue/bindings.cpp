/*
 * Builds the JSON arguments and contexts that go with catalogue actions, and applies preference
 * changes to a form document. The argument producers turn a control's value into an object with
 * one member, replacing a value of the wrong type with a default. A preference change takes a
 * longer path: a context is labelled from its JSON form, the host encodes the change and merges in
 * its default context, and the executor applies it to the document. The host keeps a record of
 * what succeeded, and a failure leaves that record alone.
 */
#include "catalogue/bindings.hpp"

#include <cmath>

#include "actions/operation_encoding.hpp"
#include "base/json/codec.hpp"
#include "base/log.hpp"
#include "base/panic.hpp"
#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "vesk_actions/executor.hpp"

namespace settings::actions {

namespace {

using vesk_actions::ControlValue;
using vesk::json::Value;

Value as_bool(const ControlValue& v)
{
    const bool* b = std::get_if<bool>(&v);
    return Value(b != nullptr && *b);
}

// A value that isn't a number becomes 0, while NaN and the infinities, which JSON cannot write,
// become null.
Value as_number(const ControlValue& v)
{
    const double* d = std::get_if<double>(&v);
    const double n = d ? *d : 0.0;
    if (!std::isfinite(n))
        return Value();
    return Value(n);
}

Value as_text(const ControlValue& v)
{
    const std::string* s = std::get_if<std::string>(&v);
    return Value(s ? *s : std::string());
}

std::string one_member(std::string_view name, Value value)
{
    vesk::json::Object members;
    members.push_back(vesk::json::Member{std::string(name), std::move(value), {}});
    return vesk::json::dump(Value(std::move(members)));
}

vesk_actions::ArgumentProducer producer(vesk_actions::ArgumentProducerFn fn)
{
    return std::make_shared<const vesk_actions::ArgumentProducerFn>(std::move(fn));
}

} // namespace

// Keeps the type the value already has, unlike the producers, which force one: true stays true
// here but becomes 0 through the number producer. Numbers still pass through as_number for its
// check on finite values.
std::string single_argument(std::string_view name, const ControlValue& value)
{
    return std::visit(
        [&](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return one_member(name, Value());
            else if constexpr (std::is_same_v<V, double>)
                return one_member(name, as_number(value));
            else
                return one_member(name, Value(v));
        },
        value);
}

vesk_actions::ArgumentProducer bool_value_argument()
{
    return producer([](const ControlValue& v) { return one_member("value", as_bool(v)); });
}

vesk_actions::ArgumentProducer number_value_argument()
{
    return producer([](const ControlValue& v) { return one_member("value", as_number(v)); });
}

vesk_actions::ArgumentProducer choice_argument()
{
    return producer([](const ControlValue& v) { return one_member("choice", as_text(v)); });
}

vesk_actions::ArgumentProducer percent_argument()
{
    return producer([](const ControlValue& v) { return one_member("percent", as_text(v)); });
}

vesk_actions::ArgumentProducer keyed_text_argument(std::string name)
{
    // The name is moved into the closure, so the producer doesn't depend on the caller's string.
    return producer([name = std::move(name)](const ControlValue& v) { return one_member(name, as_text(v)); });
}

std::optional<vesk_actions::ActionBinding> bind_toggle_action(const vesk_actions::Resource& resource,
                                                              std::string_view verb)
{
    if (resource.find_action(verb) == nullptr)
        return std::nullopt;
    // The verb is known to exist by now, but the binding itself can still be refused, and that
    // also answers none.
    auto binding = vesk_actions::ActionBinding::for_spec(resource, verb, bool_value_argument());
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

vesk_actions::ActionBinding expect_binding(
    std::expected<vesk_actions::ActionBinding, vesk_actions::ActionLookupError> binding, std::string_view what)
{
    if (!binding)
        vesk::panic(std::string(what) + ": " + binding.error().debug());
    return std::move(*binding);
}

std::optional<vesk_actions::ActionContext> preference_context(bool has_unsaved_change, std::string_view pane_id,
                                                              std::string_view title, std::string_view label)
{
    if (!has_unsaved_change)
        return std::nullopt;
    vesk_actions::ActionContext context;
    context.label = label;
    context.app_id = settings_app_id;
    context.app_name = settings_app_name;
    context.resource = vesk_actions::ActionContext::ResourceRef{std::string(preference_resource_prefix) + std::string(pane_id),
                                                                std::string(preference_pane_kind), std::string(title)};
    return context;
}

vesk_actions::ActionContext setting_action_context(std::string_view app_id, std::string_view app_name,
                                                   const SettingsAction& action)
{
    // The label comes from the change's JSON shape: a bare string is itself the name, and an
    // object with one member is named by that member. For other shapes the label stays Update.
    const Value value = vesk::json::to_json(action);
    std::string label = "Update";
    if (const std::string* s = value.if_string())
        label = vesk_actions::context::humanize_identifier(*s);
    else if (const auto* members = value.if_object(); members && members->size() == 1)
        label = vesk_actions::context::humanize_identifier(members->front().name);
    vesk_actions::ActionContext context;
    context.label = std::move(label);
    context.app_id = app_id;
    context.app_name = app_name;
    return context;
}

std::expected<void, vesk_actions::ActionError> PaneActionHost::dispatch_with_context(
    collab_doc::Document& document, std::string_view action_id, const SettingsAction& action,
    std::optional<vesk_actions::ActionContext> context)
{
    // Encoding comes first, so a change that cannot be encoded never reaches the document.
    auto encoded = from_operation(action_id, action);
    if (!encoded)
        return std::unexpected(std::move(encoded.error()));
    // Taken before the dispatch, since applying the change can move the heads.
    const auto heads = document.get_heads();
    std::vector<std::uint8_t> actor = document.actor_id().bytes();
    // With both contexts the given one is enriched by the default; with one, that one is used;
    // with neither, the change goes without.
    if (default_context_ && context)
        context = context->enriched_by(*default_context_);
    else if (default_context_)
        context = default_context_;

    SettingsActionObject typed(action);
    vesk_actions::executor::LocalTransport transport;
    auto applied = vesk_actions::executor::dispatch_by_with_context(document, typed, *encoded, transport,
                                                                    std::move(actor), context);
    if (!applied)
        return applied;
    // Set by the first success and then kept: if two changes take the heads from A to B to C, the
    // base stays A while last_dispatched_ holds the second.
    if (!base_heads_)
        base_heads_ = heads;
    last_dispatched_ = std::move(*encoded);
    last_context_ = std::move(context);
    return {};
}

bool emit_settings_action(PaneActionHost& host, collab_doc::Document& document, const SettingsAction& action)
{
    auto context = setting_action_context(settings_app_id, settings_app_name, action);
    auto dispatched = host.dispatch_with_context(document, settings_action_id, action, std::move(context));
    // The reason for a failure goes only to the log; the caller gets just true or false.
    if (!dispatched)
        vesk::log::warn({.message = "action dispatch failed",
                         .error = dispatched.error().display(),
                         .op = std::string(settings_action_id)});
    return dispatched.has_value();
}

} // namespace settings::actions
