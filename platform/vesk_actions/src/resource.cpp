#include "vesk_actions/resource.hpp"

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

EffectProperties effect_properties_for(std::uint8_t kind)
{
    if (kind == static_cast<std::uint8_t>(OperationKind::Interface))
        return {0, 0, 0, 0, 1};
    return {0, 2, 0, 1, 3};
}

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
    if (resolver && *resolver)
        return (*resolver)(args);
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
    actions.push_back(std::move(action));
    return std::move(*this);
}

Resource Resource::with_child(Resource child) &&
{
    children.push_back(std::move(child));
    return std::move(*this);
}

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
    for (const auto& c : children)
        if (const Resource* found = c.find(resource_id))
            return found;
    return nullptr;
}

} // namespace vesk_actions
