/*
 * Gives the device mesh operations their JSON names and fields. describe_json supplies the table,
 * the codec macro makes it usable through the header's declaration, and the last macro defines the
 * value members kept out of line.
 */
#include "actions/device_mesh_operation.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<DeviceMeshOperation>)
{
    using namespace vesk::json;
    using O = DeviceMeshOperation;
    // Rows keep the order of DeviceMeshOperation::Variant. A workspace `id` is a 64-bit integer,
    // while peers and devices are named by strings. Role, replication, service and reason are
    // plain strings too, so this table does not limit them to a set of known words.
    return external_enum(
        "DeviceMeshOperation", &O::value,
        struct_variant<O::SetRole>("SetRole", field("role", &O::SetRole::role)),
        struct_variant<O::SetReplication>("SetReplication", field("replication", &O::SetReplication::replication)),
        struct_variant<O::SetService>("SetService", field("service", &O::SetService::service), field("enabled", &O::SetService::enabled)),
        struct_variant<O::SetWorkspace>("SetWorkspace", field("id", &O::SetWorkspace::id), field("enabled", &O::SetWorkspace::enabled)),
        unit_variant<O::PairHomeServer>("PairHomeServer"),
        unit_variant<O::PairPersonalDevice>("PairPersonalDevice"),
        struct_variant<O::RenameHomePeer>("RenameHomePeer", field("device_node_id", &O::RenameHomePeer::device_node_id),
                                          field("label", &O::RenameHomePeer::label)),
        struct_variant<O::RemoveHomePeer>("RemoveHomePeer", field("device_node_id", &O::RemoveHomePeer::device_node_id)),
        struct_variant<O::RevokeDevice>("RevokeDevice", field("device", &O::RevokeDevice::device),
                                        field("reason", &O::RevokeDevice::reason)));
}

} // namespace settings::actions

VESK_JSON_DEFINE_CODEC(settings::actions::DeviceMeshOperation);

namespace settings::actions {

VESK_DEFINE_OUT_OF_LINE_VALUE(DeviceMeshOperation);

} // namespace settings::actions
