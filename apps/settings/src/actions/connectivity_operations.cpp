/*
 * Describes the JSON form of the network, Bluetooth and printer operations, one table for each
 * type. The three tables are independent, although some names such as "Refresh" occur in all of
 * them; the operation type being read decides which table applies. Each type then gets its codec
 * and its out-of-line value members from the macros at the end.
 */
#include "actions/connectivity_operations.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<NetworkOperation>)
{
    using namespace vesk::json;
    using O = NetworkOperation;
    // Rows keep the order of NetworkOperation::Variant. The switches carry the wanted state in
    // `enabled` rather than flipping the current one, so repeating a request asks for the same
    // state again.
    return external_enum(
        "NetworkOperation", &O::value,
        unit_variant<O::Refresh>("Refresh"),
        struct_variant<O::SetWifiEnabled>("SetWifiEnabled", field("enabled", &O::SetWifiEnabled::enabled)),
        struct_variant<O::SetWiredEnabled>("SetWiredEnabled", field("enabled", &O::SetWiredEnabled::enabled)),
        struct_variant<O::SetAirplaneMode>("SetAirplaneMode", field("enabled", &O::SetAirplaneMode::enabled)),
        struct_variant<O::SetHotspot>("SetHotspot", field("enabled", &O::SetHotspot::enabled)),
        struct_variant<O::SetMobileBroadband>("SetMobileBroadband", field("enabled", &O::SetMobileBroadband::enabled)),
        unit_variant<O::RunDiagnostics>("RunDiagnostics"));
}

auto describe_json(vesk::json::Tag<BluetoothOperation>)
{
    using namespace vesk::json;
    using O = BluetoothOperation;
    // StartScan and Refresh carry no device; the four operations on a single device name it by
    // `path`.
    return external_enum(
        "BluetoothOperation", &O::value,
        struct_variant<O::SetPowered>("SetPowered", field("enabled", &O::SetPowered::enabled)),
        unit_variant<O::StartScan>("StartScan"),
        unit_variant<O::Refresh>("Refresh"),
        struct_variant<O::Pair>("Pair", field("path", &O::Pair::path)),
        struct_variant<O::Connect>("Connect", field("path", &O::Connect::path)),
        struct_variant<O::Disconnect>("Disconnect", field("path", &O::Disconnect::path)),
        struct_variant<O::Forget>("Forget", field("path", &O::Forget::path)));
}

auto describe_json(vesk::json::Tag<PrinterOperation>)
{
    using namespace vesk::json;
    using O = PrinterOperation;
    // Two kinds of key are in use: queue operations carry `name`, job operations carry `id`.
    // Refresh and Discover carry neither.
    return external_enum(
        "PrinterOperation", &O::value,
        unit_variant<O::Refresh>("Refresh"),
        unit_variant<O::Discover>("Discover"),
        struct_variant<O::SetDefault>("SetDefault", field("name", &O::SetDefault::name)),
        struct_variant<O::SetEnabled>("SetEnabled", field("name", &O::SetEnabled::name), field("enabled", &O::SetEnabled::enabled)),
        struct_variant<O::Remove>("Remove", field("name", &O::Remove::name)),
        struct_variant<O::CancelJob>("CancelJob", field("id", &O::CancelJob::id)),
        struct_variant<O::RetryJob>("RetryJob", field("id", &O::RetryJob::id)));
}

} // namespace settings::actions

// The codecs come after all three describe_json bodies, because a function returning auto cannot
// be used before its definition.
VESK_JSON_DEFINE_CODEC(settings::actions::NetworkOperation);
VESK_JSON_DEFINE_CODEC(settings::actions::BluetoothOperation);
VESK_JSON_DEFINE_CODEC(settings::actions::PrinterOperation);

namespace settings::actions {

VESK_DEFINE_OUT_OF_LINE_VALUE(NetworkOperation);
VESK_DEFINE_OUT_OF_LINE_VALUE(BluetoothOperation);
VESK_DEFINE_OUT_OF_LINE_VALUE(PrinterOperation);

} // namespace settings::actions
