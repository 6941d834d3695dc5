#pragma once

// Changes of this device's place in the device mesh, carried as JSON by
// "settings.device-mesh-operation".

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/codec.hpp"

namespace settings::actions {

// Argument of "settings.device-mesh-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct DeviceMeshOperation {
    struct SetRole {
        std::string role;
        bool operator==(const SetRole&) const = default;
    };
    struct SetReplication {
        std::string replication;
        bool operator==(const SetReplication&) const = default;
    };
    struct SetService {
        std::string service;
        bool enabled;
        bool operator==(const SetService&) const = default;
    };
    // Makes a workspace available on this device or not.
    struct SetWorkspace {
        std::uint64_t id;
        bool enabled;
        bool operator==(const SetWorkspace&) const = default;
    };

    using Variant = std::variant<SetRole, SetReplication, SetService, SetWorkspace>;
    Variant value;

    DeviceMeshOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    DeviceMeshOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const DeviceMeshOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<DeviceMeshOperation>)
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
