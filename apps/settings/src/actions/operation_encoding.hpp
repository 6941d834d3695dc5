#pragma once

// How a typed operation travels: the operation action identifiers, the
// payload (the operation as compact JSON) and the operation key under which
// the application and a pane recognise one pending operation.

#include <array>
#include <concepts>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "actions/account_operations.hpp"
#include "actions/agent_operations.hpp"
#include "actions/audio_operation.hpp"
#include "actions/connectivity_operations.hpp"
#include "actions/device_mesh_operation.hpp"
#include "actions/display_operation.hpp"
#include "actions/input_operations.hpp"
#include "actions/settings_action.hpp"
#include "actions/system_operations.hpp"
#include "base/json/codec.hpp"
#include "base/result.hpp"
#include "vesk_actions/error.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::actions {

inline constexpr std::string_view open_pane_action_id = "settings.open-pane";
inline constexpr std::string_view account_operation_id = "settings.account-operation";
inline constexpr std::string_view update_operation_id = "settings.update-operation";
inline constexpr std::string_view keyboard_source_operation_id = "settings.keyboard-source-operation";
inline constexpr std::string_view input_operation_id = "settings.input-operation";
inline constexpr std::string_view time_date_operation_id = "settings.time-date-operation";
inline constexpr std::string_view power_operation_id = "settings.power-operation";
inline constexpr std::string_view network_operation_id = "settings.network-operation";
inline constexpr std::string_view bluetooth_operation_id = "settings.bluetooth-operation";
inline constexpr std::string_view storage_operation_id = "settings.storage-operation";
inline constexpr std::string_view audio_operation_id = "settings.audio-operation";
inline constexpr std::string_view display_operation_id = "settings.display-operation";
inline constexpr std::string_view printer_operation_id = "settings.printer-operation";
inline constexpr std::string_view user_operation_id = "settings.user-operation";
inline constexpr std::string_view agent_model_operation_id = "settings.agent-model-operation";
inline constexpr std::string_view device_mesh_operation_id = "settings.device-mesh-operation";
inline constexpr std::string_view agent_provider_operation_id = "settings.agent-provider-operation";
inline constexpr std::string_view settings_action_id = "settings.action";

// The seventeen operation actions in the order the application lists them to
// the action host.
inline constexpr std::array<std::string_view, 17> operation_action_ids = {
    open_pane_action_id,     account_operation_id,        update_operation_id,   keyboard_source_operation_id,
    input_operation_id,      time_date_operation_id,      power_operation_id,    network_operation_id,
    bluetooth_operation_id,  storage_operation_id,        audio_operation_id,    display_operation_id,
    printer_operation_id,    user_operation_id,           agent_model_operation_id, device_mesh_operation_id,
    agent_provider_operation_id,
};

// The fourteen device-local ones, in the order a request's identifier is
// compared with them.
inline constexpr std::array<std::string_view, 14> device_local_operation_ids = {
    update_operation_id,  keyboard_source_operation_id, input_operation_id,   time_date_operation_id,
    power_operation_id,   network_operation_id,         bluetooth_operation_id, storage_operation_id,
    audio_operation_id,   display_operation_id,         printer_operation_id, user_operation_id,
    agent_model_operation_id, device_mesh_operation_id,
};

template <typename T>
concept DeviceLocalOperation =
    std::same_as<T, UpdateOperation> || std::same_as<T, KeyboardSourceOperation> ||
    std::same_as<T, InputOperation> || std::same_as<T, TimeDateOperation> || std::same_as<T, PowerOperation> ||
    std::same_as<T, NetworkOperation> || std::same_as<T, BluetoothOperation> ||
    std::same_as<T, StorageOperation> || std::same_as<T, AudioOperation> || std::same_as<T, DisplayOperation> ||
    std::same_as<T, PrinterOperation> || std::same_as<T, UserOperation> ||
    std::same_as<T, AgentModelOperation> || std::same_as<T, DeviceMeshOperation>;

// Everything an operation action can carry: the device-local operations, the
// application-level ones, the preference change and, for "settings.open-pane"
// and control invocations, a plain text.
template <typename T>
concept OperationPayload = DeviceLocalOperation<T> || std::same_as<T, AccountOperation> ||
                           std::same_as<T, AgentProviderOperation> || std::same_as<T, SettingsAction> ||
                           std::same_as<T, std::string>;

// The action that carries each operation type.
template <typename Op>
inline constexpr std::string_view action_id_for = {};
template <>
inline constexpr std::string_view action_id_for<AccountOperation> = account_operation_id;
template <>
inline constexpr std::string_view action_id_for<UpdateOperation> = update_operation_id;
template <>
inline constexpr std::string_view action_id_for<KeyboardSourceOperation> = keyboard_source_operation_id;
template <>
inline constexpr std::string_view action_id_for<InputOperation> = input_operation_id;
template <>
inline constexpr std::string_view action_id_for<TimeDateOperation> = time_date_operation_id;
template <>
inline constexpr std::string_view action_id_for<PowerOperation> = power_operation_id;
template <>
inline constexpr std::string_view action_id_for<NetworkOperation> = network_operation_id;
template <>
inline constexpr std::string_view action_id_for<BluetoothOperation> = bluetooth_operation_id;
template <>
inline constexpr std::string_view action_id_for<StorageOperation> = storage_operation_id;
template <>
inline constexpr std::string_view action_id_for<AudioOperation> = audio_operation_id;
template <>
inline constexpr std::string_view action_id_for<DisplayOperation> = display_operation_id;
template <>
inline constexpr std::string_view action_id_for<PrinterOperation> = printer_operation_id;
template <>
inline constexpr std::string_view action_id_for<UserOperation> = user_operation_id;
template <>
inline constexpr std::string_view action_id_for<AgentModelOperation> = agent_model_operation_id;
template <>
inline constexpr std::string_view action_id_for<DeviceMeshOperation> = device_mesh_operation_id;
template <>
inline constexpr std::string_view action_id_for<AgentProviderOperation> = agent_provider_operation_id;
template <>
inline constexpr std::string_view action_id_for<SettingsAction> = settings_action_id;

// The payload: compact JSON, fields in declaration order, a unit variant as
// its name in a string. Writing cannot fail.
template <OperationPayload Op>
std::string operation_payload(const Op& operation)
{
    return vesk::json::encode(operation);
}

// The operation ready for the action host under the given identifier. The
// error side is the action library's encoding error; the writer never fails,
// so it stays unused.
template <OperationPayload Op>
std::expected<vesk_actions::EncodedAction, vesk_actions::ActionError> from_operation(std::string operation_id,
                                                                                     const Op& operation)
{
    return vesk_actions::EncodedAction{std::move(operation_id), operation_payload(operation)};
}

template <OperationPayload Op>
std::expected<vesk_actions::EncodedAction, vesk_actions::ActionError> from_operation(std::string_view operation_id,
                                                                                     const Op& operation)
{
    return from_operation(std::string(operation_id), operation);
}

// The operation under its own action's identifier, for resolvers that must
// answer an `EncodedAction` whatever happens.
template <typename Op>
concept FixedIdentifierOperation =
    std::same_as<Op, AudioOperation> || std::same_as<Op, InputOperation> || std::same_as<Op, PowerOperation> ||
    std::same_as<Op, UpdateOperation> || std::same_as<Op, DisplayOperation> ||
    std::same_as<Op, TimeDateOperation> || std::same_as<Op, DeviceMeshOperation>;

template <FixedIdentifierOperation Op>
vesk_actions::EncodedAction encode_operation(const Op& operation)
{
    return vesk_actions::EncodedAction{std::string(action_id_for<Op>), operation_payload(operation)};
}

// The identifier, ":" and the payload. Computed from the typed operation,
// never from incoming text, so every party derives the same key.
template <DeviceLocalOperation Op>
std::string operation_key(std::string_view action_id, const Op& operation)
{
    std::string key(action_id);
    key += ':';
    key += operation_payload(operation);
    return key;
}

// The key of an incoming device-local request: the payload is read as the
// operation type its identifier names and the key is formed from the result.
// Refuses with the reader's message, or "unknown device-local operation type"
// for an identifier outside the fourteen.
vesk::Result<std::string> device_local_operation_key(std::string_view action_id, std::string_view payload);

// Reads the operation back from a key ("settings.display-operation:{...}"):
// everything after the first colon is the operation's JSON.
template <DeviceLocalOperation Op>
vesk::Result<Op> operation_from_key(std::string_view key)
{
    const auto colon = key.find(':');
    if (colon == std::string_view::npos)
        return vesk::fail("operation key without a colon");
    return vesk::json::decode<Op>(key.substr(colon + 1));
}

} // namespace settings::actions
