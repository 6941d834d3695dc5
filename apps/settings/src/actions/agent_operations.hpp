#pragma once

// Requests about local agent models ("settings.agent-model-operation") and
// agent providers ("settings.agent-provider-operation").

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/out_of_line_value.hpp"
#include "base/json/codec_fwd.hpp"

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

    VESK_OUT_OF_LINE_VALUE(AgentModelOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AgentModelOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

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

    VESK_OUT_OF_LINE_VALUE(AgentProviderOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AgentProviderOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::AgentModelOperation);
VESK_JSON_DECLARE_CODEC(settings::actions::AgentProviderOperation);
