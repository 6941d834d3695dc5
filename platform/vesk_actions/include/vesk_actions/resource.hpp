#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_actions/args.hpp"
#include "vesk_actions/error.hpp"

// The model of what an application offers to the desktop's action host: a
// tree of resources, each with an ordered list of actions.
namespace vesk_actions {

// An operation ready for the host: the id of the action that carries it and
// the operation as compact JSON (empty when it could not be serialised).
struct EncodedAction {
    std::string operation_id;
    std::string payload;

    friend bool operator==(const EncodedAction&, const EncodedAction&) = default;
};

// Value kinds of a parameter.
enum class ValueKind : std::uint8_t { Text = 0, Number = 2, Boolean = 3 };

// One argument of an action.
struct ActionParam {
    std::string name;
    std::string label;
    ValueKind value_kind = ValueKind::Text;
    std::uint8_t required = 1;
    std::uint8_t repeated = 0;
    std::vector<std::string> choices;
    // A JSON object, as compact text; absent when the parameter has none.
    std::optional<std::string> schema;

    ActionParam with_choices(std::vector<std::string> allowed) &&;
    ActionParam with_schema(std::string schema_json) &&;
    // Marks an argument the caller may leave out: the resolver then gives it
    // its default. Every other argument left out is refused.
    ActionParam optional() &&;

    friend bool operator==(const ActionParam&, const ActionParam&) = default;
};

// The five effect properties of an action and its contract. The host reads
// them to decide how to present and confirm an action.
using EffectProperties = std::array<std::uint8_t, 5>;

struct Contract {
    std::vector<std::string> tags;
    // A JSON object, as compact text.
    std::optional<std::string> result_schema;
    EffectProperties effects{0, 2, 0, 1, 3};

    friend bool operator==(const Contract&, const Contract&) = default;
};

// Turns an invocation's arguments into the encoded operation. Shared between
// copies of a specification.
using ResolverFn = std::function<EncodedAction(const ActionArgs&)>;
using Resolver = std::shared_ptr<const ResolverFn>;

// How the host learns what input an action takes.
struct DerivedInput {
    std::vector<ActionParam> params;
    std::string description;

    friend bool operator==(const DerivedInput&, const DerivedInput&) = default;
};
struct FixedInput {
    EncodedAction action;

    friend bool operator==(const FixedInput&, const FixedInput&) = default;
};
using InputDescription = std::variant<std::monostate, DerivedInput, FixedInput>;

// Operation kinds of an action.
enum class OperationKind : std::uint8_t { Configuration = 0, Effect = 1, Interface = 2 };

// Effect properties stored for an operation kind.
EffectProperties effect_properties_for(std::uint8_t kind);

// One action of a resource.
struct ActionSpec {
    std::string verb;
    std::string label;
    std::vector<ActionParam> params;
    std::uint8_t kind = 0;
    std::optional<std::string> operation_id;
    InputDescription input;
    Resolver resolver;
    EffectProperties effects{0, 2, 0, 1, 3};
    std::uint8_t further = 0;
    std::optional<Contract> contract;
    bool is_destructive = false;
    bool is_privileged = false;

    // Builders. Each copies its texts, sets the effect properties from the
    // kind and leaves contract and marks absent.
    //
    // With parameters: with an operation id, the decoder's result is passed
    // through `resource::enforce_operation_type` for that id (the guarded
    // resolver); without one, the decoder is the resolver.
    static ActionSpec new_with_params(std::string_view verb, std::string_view label, std::string_view description,
                                      std::uint8_t kind, std::optional<std::string> operation_id,
                                      std::vector<ActionParam> params, ResolverFn decoder);
    // A configuration action with parameters and no operation id.
    static ActionSpec new_setting(std::string_view verb, std::string_view label, std::string_view description,
                                  std::vector<ActionParam> params, std::uint8_t further, ResolverFn decoder);
    // A fixed operation, encoded once by the caller: every invocation yields
    // a copy of it. An encoding error is handed back and the caller leaves
    // the action out.
    static std::expected<ActionSpec, ActionError> new_unit(std::string_view verb, std::string label,
                                                           std::uint8_t kind, std::string_view operation_id,
                                                           std::expected<EncodedAction, ActionError> encoded);
    // A configuration action around a ready encoded preference change; it
    // declares no operation id.
    static ActionSpec new_setting_unit(std::string_view verb, std::string_view label, EncodedAction ready);

    ActionSpec with_contract(Contract contract) &&;
    ActionSpec destructive() &&;
    ActionSpec privileged() &&;

    // Runs the resolver; a specification without one yields its operation id
    // with an empty payload.
    EncodedAction resolve(const ActionArgs& args) const;

    // Checks arguments against the parameters: unknown names, value kinds,
    // finite numbers, allowed choices and required arguments left out. An
    // optional argument left out is given its default by the resolver.
    std::expected<void, ArgumentError> check_arguments(const ActionArgs& args) const;

    // The arguments of one invocation as the action takes them: checked as
    // above, then written as a compact JSON object, members in parameter
    // order.
    std::expected<std::string, ArgumentError> build_json(const ActionArgs& args) const;
};

// A child of this kind says in its title why the resource holding it offers
// less than it would (a store that does not read): the action host adds that
// sentence to its refusal of an action the resource lacks.
inline constexpr std::string_view status_kind = "settings.status";

// A resource of the tree.
struct Resource {
    std::string id;
    std::string kind;
    std::string title;
    std::vector<ActionSpec> actions;
    std::vector<Resource> children;

    Resource() = default;
    // Resource::new of the model: every text borrowed and copied.
    Resource(std::string_view id, std::string_view kind, std::string_view title);
    static Resource new_with_id(std::string id, std::string_view kind, std::string_view title);
    static Resource new_owned(std::string id, std::string title, std::string_view kind);

    Resource with_action(ActionSpec action) &&;
    Resource with_child(Resource child) &&;

    // The first action with that verb, compared byte for byte.
    const ActionSpec* find_action(std::string_view verb) const;
    // This resource or the first descendant (depth first) with that id.
    const Resource* find(std::string_view resource_id) const;
};

// Library operations behind the builders.
namespace resource {

// What the host is told about an action's input.
DerivedInput derive_input(const std::vector<ActionParam>& params, const Resolver& resolver,
                          std::string_view description);

// The encoded action to hand to the host for an action that declares
// `declared_id`. An action whose resolver produced another operation is
// never handed on under a foreign identifier: the answer is then the
// declared identifier with an empty payload, which no handler accepts.
EncodedAction enforce_operation_type(EncodedAction encoded, std::string_view declared_id);

} // namespace resource

} // namespace vesk_actions
