#include "actions/device_mesh_operation.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<DeviceMeshOperation>)
{
    using namespace vesk::json;
    using O = DeviceMeshOperation;
    return external_enum(
        "DeviceMeshOperation", &O::value,
        struct_variant<O::SetRole>("SetRole", field("role", &O::SetRole::role)),
        struct_variant<O::SetReplication>("SetReplication", field("replication", &O::SetReplication::replication)),
        struct_variant<O::SetService>("SetService", field("service", &O::SetService::service), field("enabled", &O::SetService::enabled)),
        struct_variant<O::SetWorkspace>("SetWorkspace", field("id", &O::SetWorkspace::id), field("enabled", &O::SetWorkspace::enabled)));
}

} // namespace settings::actions

VESK_JSON_DEFINE_CODEC(settings::actions::DeviceMeshOperation);
