/*
 * Builds action specifications and the resource tree that holds them, and answers lookups and
 * invocations on both. A specification pairs a description of its input with a resolver; invoking
 * it runs the resolver on the arguments to get the encoded operation. Resolving does not check
 * arguments, so a caller that needs them checked calls check_arguments or build_json itself. The
 * chained builders modify a temporary and move it on.
 */
#include "vesk_actions/resource.hpp"

#include "base/log.hpp"

namespace vesk_actions {

ActionParam ActionParam::with_choices(std::vector<std::string> allowed) &&
{
    choices = std::move(allowed);
    return std::move(*this);
}

ActionParam ActionParam::with_schema(std::string schema_json) &&
{
    schema = std::move(schema_json);
    return std::move(*this);
}

ActionParam ActionParam::optional() &&
{
    required = 0;
    return std::move(*this);
}

EffectProperties effect_properties_for(std::uint8_t kind)
{
    // Any other number, including one that matches no enumerator, gets the same row as
    // configuration and effect.
    if (kind == static_cast<std::uint8_t>(OperationKind::Interface))
        return {0, 0, 0, 0, 1};
    return {0, 2, 0, 1, 3};
}

namespace {

// Common start of the builders: input, resolver, operation id and contract stay unset, and each
// builder fills in what its form needs.
ActionSpec base_spec(std::string_view verb, std::string_view label, std::uint8_t kind)
{
    ActionSpec spec;
    spec.verb = verb;
    spec.label = label;
    spec.kind = kind;
    spec.effects = effect_properties_for(kind);
    spec.further = 0;
    return spec;
}

Resolver fixed_resolver(EncodedAction encoded)
{
    // The closure owns the encoded action and returns a copy per call, so repeated invocations
    // give equal results. Copies of the specification share the one closure.
    return std::make_shared<const ResolverFn>([encoded = std::move(encoded)](const ActionArgs&) { return encoded; });
}

} // namespace

ActionSpec ActionSpec::new_with_params(std::string_view verb, std::string_view label, std::string_view description,
                                       std::uint8_t kind, std::optional<std::string> operation_id,
                                       std::vector<ActionParam> params, ResolverFn decoder)
{
    ActionSpec spec = base_spec(verb, label, kind);
    if (operation_id) {
        // The declared id is copied into the closure, because operation_id itself is moved into
        // the specification further down.
        spec.resolver = std::make_shared<const ResolverFn>(
            [decoder = std::move(decoder), declared = *operation_id](const ActionArgs& args) {
                return resource::enforce_operation_type(decoder(args), declared);
            });
    } else {
        spec.resolver = std::make_shared<const ResolverFn>(std::move(decoder));
    }
    // Must come before params is moved on the next line, or the description would list no
    // parameters.
    spec.input = resource::derive_input(params, spec.resolver, description);
    spec.params = std::move(params);
    spec.operation_id = std::move(operation_id);
    return spec;
}

ActionSpec ActionSpec::new_setting(std::string_view verb, std::string_view label, std::string_view description,
                                   std::vector<ActionParam> params, std::uint8_t further, ResolverFn decoder)
{
    // Without an operation id the decoder becomes the resolver directly, so the id it produces is
    // passed on without comparison.
    ActionSpec spec = new_with_params(verb, label, description, static_cast<std::uint8_t>(OperationKind::Configuration),
                                      std::nullopt, std::move(params), std::move(decoder));
    spec.further = further;
    return spec;
}

std::expected<ActionSpec, ActionError> ActionSpec::new_unit(std::string_view verb, std::string label,
                                                            std::uint8_t kind, std::string_view operation_id,
                                                            std::expected<EncodedAction, ActionError> encoded)
{
    if (!encoded)
        return std::unexpected(std::move(encoded.error()));
    ActionSpec spec = base_spec(verb, label, kind);
    spec.operation_id = std::string(operation_id);
    // The input takes a copy first; the resolver then moves the original away. Swapping the two
    // lines would describe an emptied action.
    spec.input = FixedInput{*encoded};
    spec.resolver = fixed_resolver(std::move(*encoded));
    return spec;
}

ActionSpec ActionSpec::new_setting_unit(std::string_view verb, std::string_view label, EncodedAction ready)
{
    ActionSpec spec = base_spec(verb, label, static_cast<std::uint8_t>(OperationKind::Configuration));
    // A preference change is a configuration whatever the kind table says
    // of later kinds: these values are the configuration row, stored as is.
    spec.effects = {0, 2, 0, 1, 3};
    // Copied here and moved on the next line, so the order matters.
    spec.input = FixedInput{ready};
    spec.resolver = fixed_resolver(std::move(ready));
    return spec;
}

namespace resource {

DerivedInput derive_input(const std::vector<ActionParam>& params, const Resolver&, std::string_view description)
{
    // The parameters are copied, so a later change to a specification's params does not reach its
    // input description.
    return DerivedInput{params, std::string(description)};
}

EncodedAction enforce_operation_type(EncodedAction encoded, std::string_view declared_id)
{
    // Ids are compared byte for byte, and a match passes the payload through unchanged.
    if (encoded.operation_id == declared_id)
        return encoded;
    vesk::log::warn({.message = "resolver produced an undeclared operation",
                     .error = "expected " + std::string(declared_id) + ", got " + encoded.operation_id,
                     .op = std::string(declared_id)});
    // The produced payload is dropped, since it belongs to the other operation; the warning above
    // keeps both ids for diagnosis.
    return EncodedAction{std::string(declared_id), std::string()};
}

} // namespace resource

ActionSpec ActionSpec::with_contract(Contract c) &&
{
    contract = std::move(c);
    return std::move(*this);
}

ActionSpec ActionSpec::destructive() &&
{
    is_destructive = true;
    return std::move(*this);
}

ActionSpec ActionSpec::privileged() &&
{
    is_privileged = true;
    return std::move(*this);
}

EncodedAction ActionSpec::resolve(const ActionArgs& args) const
{
    // Both tests are needed: the pointer may be null, and calling an empty std::function throws.
    if (resolver && *resolver)
        return (*resolver)(args);
    // With no operation id either, both texts of the result are empty.
    return EncodedAction{operation_id.value_or(std::string()), std::string()};
}

Resource::Resource(std::string_view id_, std::string_view kind_, std::string_view title_)
    : id(id_), kind(kind_), title(title_)
{
}

Resource Resource::new_with_id(std::string id, std::string_view kind, std::string_view title)
{
    Resource r;
    r.id = std::move(id);
    r.kind = kind;
    r.title = title;
    return r;
}

// Title comes before kind here, the reverse of new_with_id; both accept text, so swapped arguments
// would still compile in many calls.
Resource Resource::new_owned(std::string id, std::string title, std::string_view kind)
{
    Resource r;
    r.id = std::move(id);
    r.kind = kind;
    r.title = std::move(title);
    return r;
}

Resource Resource::with_action(ActionSpec action) &&
{
    // Verbs are not checked for duplicates; of two actions with the same verb, find_action reaches
    // only the one added first.
    actions.push_back(std::move(action));
    return std::move(*this);
}

Resource Resource::with_child(Resource child) &&
{
    children.push_back(std::move(child));
    return std::move(*this);
}

// The pointer refers into actions, so adding an action or destroying the resource can leave it
// dangling.
const ActionSpec* Resource::find_action(std::string_view verb) const
{
    for (const auto& a : actions)
        if (a.verb == verb)
            return &a;
    return nullptr;
}

const Resource* Resource::find(std::string_view resource_id) const
{
    if (id == resource_id)
        return this;
    // Each child's whole subtree is searched before the next child, so with duplicate ids a deep
    // match under the first child wins over the second child itself.
    for (const auto& c : children)
        if (const Resource* found = c.find(resource_id))
            return found;
    return nullptr;
}

} // namespace vesk_actions
