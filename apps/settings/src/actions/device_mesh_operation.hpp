#pragma once

// Changes of this device's place in the device mesh, carried as JSON by
// "settings.device-mesh-operation".

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/out_of_line_value.hpp"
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

    // Discovers a device of that kind nearby, or approves the one found.
    struct PairHomeServer {
        bool operator==(const PairHomeServer&) const = default;
    };
    struct PairPersonalDevice {
        bool operator==(const PairPersonalDevice&) const = default;
    };
    struct RenameHomePeer {
        std::string device_node_id;
        std::string label;
        bool operator==(const RenameHomePeer&) const = default;
    };
    struct RemoveHomePeer {
        std::string device_node_id;
        bool operator==(const RemoveHomePeer&) const = default;
    };
    // A trusted device by its public key (64 hexadecimal digits); reason
    // "Retired", "Lost", "Stolen" or "Compromised".
    struct RevokeDevice {
        std::string device;
        std::string reason;
        bool operator==(const RevokeDevice&) const = default;
    };

    using Variant = std::variant<SetRole, SetReplication, SetService, SetWorkspace, PairHomeServer, PairPersonalDevice,
                                 RenameHomePeer, RemoveHomePeer, RevokeDevice>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(DeviceMeshOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    DeviceMeshOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::DeviceMeshOperation);
