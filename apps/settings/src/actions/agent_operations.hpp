#pragma once

// Requests about local agent models ("settings.agent-model-operation") and
// agent providers ("settings.agent-provider-operation").

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/codec.hpp"

namespace settings::actions {

// Argument of "settings.agent-model-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct AgentModelOperation {
    struct StageAccelerator {
        bool operator==(const StageAccelerator&) const = default;
    };
    struct Install {
        std::string id;
        std::string revision;
        bool operator==(const Install&) const = default;
    };
    struct Start {
        std::string id;
        bool operator==(const Start&) const = default;
    };
    struct Stop {
        std::string id;
        bool operator==(const Stop&) const = default;
    };
    struct Retry {
        std::string id;
        std::string revision;
        bool operator==(const Retry&) const = default;
    };
    struct Remove {
        std::string id;
        bool operator==(const Remove&) const = default;
    };

    using Variant = std::variant<StageAccelerator, Install, Start, Stop, Retry, Remove>;
    Variant value;

    AgentModelOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AgentModelOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const AgentModelOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<AgentModelOperation>)
{
    using namespace vesk::json;
    using O = AgentModelOperation;
    return external_enum(
        "AgentModelOperation", &O::value,
        unit_variant<O::StageAccelerator>("StageAccelerator"),
        struct_variant<O::Install>("Install", field("id", &O::Install::id), field("revision", &O::Install::revision)),
        struct_variant<O::Start>("Start", field("id", &O::Start::id)),
        struct_variant<O::Stop>("Stop", field("id", &O::Stop::id)),
        struct_variant<O::Retry>("Retry", field("id", &O::Retry::id), field("revision", &O::Retry::revision)),
        struct_variant<O::Remove>("Remove", field("id", &O::Remove::id)));
}

// Argument of "settings.agent-provider-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct AgentProviderOperation {
    // The protocol is judged when the operation is applied, not when it is read.
    struct Add {
        std::string protocol;
        bool operator==(const Add&) const = default;
    };
    struct SetProtocol {
        std::string id;
        std::string protocol;
        bool operator==(const SetProtocol&) const = default;
    };
    struct SetEnabled {
        std::string id;
        bool enabled;
        bool operator==(const SetEnabled&) const = default;
    };
    struct Remove {
        std::string id;
        bool operator==(const Remove&) const = default;
    };
    struct SetDefault {
        std::string id;
        bool operator==(const SetDefault&) const = default;
    };
    // The model is optional: absent or null reads as none, none is written as null.
    struct SetDetails {
        std::string id;
        std::string label;
        std::string endpoint;
        std::optional<std::string> model;
        bool operator==(const SetDetails&) const = default;
    };

    using Variant = std::variant<Add, SetProtocol, SetEnabled, Remove, SetDefault, SetDetails>;
    Variant value;

    AgentProviderOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AgentProviderOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const AgentProviderOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<AgentProviderOperation>)
{
    using namespace vesk::json;
    using O = AgentProviderOperation;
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
