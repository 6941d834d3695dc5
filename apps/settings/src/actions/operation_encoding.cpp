/*
 * Turns an incoming identifier and JSON payload into an operation key. The identifier's position
 * in device_local_operation_ids selects the type at the same position in DeviceLocalTypes, which
 * decodes the payload and encodes it again for the key.
 */
#include "actions/operation_encoding.hpp"

#include <tuple>

namespace settings::actions {

namespace {

// Same order as device_local_operation_ids.
using DeviceLocalTypes =
    std::tuple<UpdateOperation, KeyboardSourceOperation, InputOperation, TimeDateOperation, PowerOperation,
               NetworkOperation, BluetoothOperation, StorageOperation, AudioOperation, DisplayOperation,
               PrinterOperation, UserOperation, AgentModelOperation, DeviceMeshOperation>;
// Compares only the lengths. Two swapped entries would still compile and decode payloads as the
// wrong type, so the order must be kept by hand.
static_assert(std::tuple_size_v<DeviceLocalTypes> == device_local_operation_ids.size());

template <std::size_t I>
vesk::Result<std::string> key_for(std::size_t index, std::string_view action_id, std::string_view payload)
{
    // Ends the recursion at compile time; without this branch, tuple_element_t would be asked for
    // a type past the end.
    if constexpr (I == std::tuple_size_v<DeviceLocalTypes>) {
        (void)index;
        (void)action_id;
        (void)payload;
        return vesk::fail("unknown device-local operation type");
    } else {
        if (index != I)
            return key_for<I + 1>(index, action_id, payload);
        using Op = std::tuple_element_t<I, DeviceLocalTypes>;
        auto operation = vesk::json::decode<Op>(payload);
        if (!operation)
            return std::unexpected(std::move(operation).error());
        // Encoding the decoded value again drops differences in spacing, so {"Remove": {"index":
        // 1}} and its compact form share one key.
        return operation_key(action_id, *operation);
    }
}

} // namespace

vesk::Result<std::string> device_local_operation_key(std::string_view action_id, std::string_view payload)
{
    for (std::size_t i = 0; i < device_local_operation_ids.size(); ++i)
        if (device_local_operation_ids[i] == action_id)
            return key_for<0>(i, action_id, payload);
    return vesk::fail("unknown device-local operation type");
}

} // namespace settings::actions
