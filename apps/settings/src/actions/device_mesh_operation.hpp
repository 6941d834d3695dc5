#pragma once

// Changes of this device's place in the device mesh, carried as JSON by
// "settings.device-mesh-operation".

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/codec_fwd.hpp"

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

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::DeviceMeshOperation);
