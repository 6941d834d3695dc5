#pragma once

// Changes of networking, Bluetooth and printers, each carried as JSON by its
// own operation action. A Bluetooth device is named by its object path, a
// print queue by its name and a print job by its id.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/out_of_line_value.hpp"
#include "base/json/codec_fwd.hpp"

namespace settings::actions {

// Argument of "settings.network-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct NetworkOperation {
    struct Refresh {
        bool operator==(const Refresh&) const = default;
    };
    struct SetWifiEnabled {
        bool enabled;
        bool operator==(const SetWifiEnabled&) const = default;
    };
    struct SetWiredEnabled {
        bool enabled;
        bool operator==(const SetWiredEnabled&) const = default;
    };
    struct SetAirplaneMode {
        bool enabled;
        bool operator==(const SetAirplaneMode&) const = default;
    };
    struct SetHotspot {
        bool enabled;
        bool operator==(const SetHotspot&) const = default;
    };
    struct SetMobileBroadband {
        bool enabled;
        bool operator==(const SetMobileBroadband&) const = default;
    };
    struct RunDiagnostics {
        bool operator==(const RunDiagnostics&) const = default;
    };

    using Variant = std::variant<Refresh, SetWifiEnabled, SetWiredEnabled, SetAirplaneMode, SetHotspot, SetMobileBroadband, RunDiagnostics>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(NetworkOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    NetworkOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

// Argument of "settings.bluetooth-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct BluetoothOperation {
    struct SetPowered {
        bool enabled;
        bool operator==(const SetPowered&) const = default;
    };
    struct StartScan {
        bool operator==(const StartScan&) const = default;
    };
    struct Refresh {
        bool operator==(const Refresh&) const = default;
    };
    struct Pair {
        std::string path;
        bool operator==(const Pair&) const = default;
    };
    struct Connect {
        std::string path;
        bool operator==(const Connect&) const = default;
    };
    struct Disconnect {
        std::string path;
        bool operator==(const Disconnect&) const = default;
    };
    struct Forget {
        std::string path;
        bool operator==(const Forget&) const = default;
    };

    using Variant = std::variant<SetPowered, StartScan, Refresh, Pair, Connect, Disconnect, Forget>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(BluetoothOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    BluetoothOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

// Argument of "settings.printer-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct PrinterOperation {
    struct Refresh {
        bool operator==(const Refresh&) const = default;
    };
    struct Discover {
        bool operator==(const Discover&) const = default;
    };
    struct SetDefault {
        std::string name;
        bool operator==(const SetDefault&) const = default;
    };
    // Resumes (true) or pauses the queue.
    struct SetEnabled {
        std::string name;
        bool enabled;
        bool operator==(const SetEnabled&) const = default;
    };
    struct Remove {
        std::string name;
        bool operator==(const Remove&) const = default;
    };
    struct CancelJob {
        std::string id;
        bool operator==(const CancelJob&) const = default;
    };
    struct RetryJob {
        std::string id;
        bool operator==(const RetryJob&) const = default;
    };

    using Variant = std::variant<Refresh, Discover, SetDefault, SetEnabled, Remove, CancelJob, RetryJob>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(PrinterOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    PrinterOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::NetworkOperation);
VESK_JSON_DECLARE_CODEC(settings::actions::BluetoothOperation);
VESK_JSON_DECLARE_CODEC(settings::actions::PrinterOperation);
