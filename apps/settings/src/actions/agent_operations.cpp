/*
 * Ties the agent model and agent provider operations to their JSON form. Each describe_json lists
 * the alternatives held in `value`, pairing a JSON name with member pointers, and the codec macros
 * below build on these tables. Both functions return auto, so their bodies have to come before any
 * code that calls them.
 */
#include "actions/agent_operations.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<AgentModelOperation>)
{
    using namespace vesk::json;
    using O = AgentModelOperation;
    // Rows keep the order of AgentModelOperation::Variant, which the header promises for the names
    // in a refusal; a new alternative goes in the same place in both.
    return external_enum(
        "AgentModelOperation", &O::value,
        unit_variant<O::StageAccelerator>("StageAccelerator"),
        struct_variant<O::Install>("Install", field("id", &O::Install::id), field("revision", &O::Install::revision)),
        struct_variant<O::Start>("Start", field("id", &O::Start::id)),
        struct_variant<O::Stop>("Stop", field("id", &O::Stop::id)),
        struct_variant<O::Retry>("Retry", field("id", &O::Retry::id), field("revision", &O::Retry::revision)),
        struct_variant<O::Remove>("Remove", field("id", &O::Remove::id)));
}

auto describe_json(vesk::json::Tag<AgentProviderOperation>)
{
    using namespace vesk::json;
    using O = AgentProviderOperation;
    // `model` is the only std::optional member in this table, so it alone may be missing from a
    // SetDetails.
    return external_enum(
        "AgentProviderOperation", &O::value,
        struct_variant<O::Add>("Add", field("protocol", &O::Add::protocol)),
        struct_variant<O::SetProtocol>("SetProtocol", field("id", &O::SetProtocol::id), field("protocol", &O::SetProtocol::protocol)),
        struct_variant<O::SetEnabled>("SetEnabled", field("id", &O::SetEnabled::id), field("enabled", &O::SetEnabled::enabled)),
        struct_variant<O::Remove>("Remove", field("id", &O::Remove::id)),
        struct_variant<O::SetDefault>("SetDefault", field("id", &O::SetDefault::id)),
        struct_variant<O::SetDetails>("SetDetails", field("id", &O::SetDetails::id), field("label", &O::SetDetails::label), field("endpoint", &O::SetDetails::endpoint), field("model", &O::SetDetails::model)));
}

} // namespace settings::actions

// Sits at global scope with the qualified type name, as the matching declaration in the header
// does.
VESK_JSON_DEFINE_CODEC(settings::actions::AgentModelOperation);
VESK_JSON_DEFINE_CODEC(settings::actions::AgentProviderOperation);

namespace settings::actions {

VESK_DEFINE_OUT_OF_LINE_VALUE(AgentModelOperation);
VESK_DEFINE_OUT_OF_LINE_VALUE(AgentProviderOperation);

} // namespace settings::actions
