/*
 * Covers the keys that identify an operation, built as identifier, colon and JSON payload, and the
 * encoded actions that carry the same two parts separately. Keys are made from a typed operation,
 * or from an identifier plus payload text that is first decoded and then written again, so
 * differently laid out texts end in one key. The way back, from key to operation, and the order of
 * the identifier tables are tested as well.
 */
#include <string>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"

namespace {

using namespace settings::actions;

TEST(OperationKey, IsTheIdentifierAColonAndThePayload)
{
    const AudioOperation op = AudioOperation::SetStreamVolume{12, 0.5};
    const std::string payload = operation_payload(op);
    EXPECT_EQ(payload, R"({"SetStreamVolume":{"stream_id":12,"value":0.5}})");
    EXPECT_EQ(operation_key(audio_operation_id, op), "settings.audio-operation:" + payload);
    // The payload is JSON, so a variant without members keeps its quotes inside the key.
    EXPECT_EQ(operation_key(update_operation_id, UpdateOperation{UpdateOperation::Check{}}),
              R"(settings.update-operation:"Check")");
}

TEST(OperationKey, DeviceLocalKeyComesFromTheDecodedOperation)
{
    const std::string canonical = R"({"SetMode":{"connector":"eDP-1","mode":{"width":1920,"height":1080,"refresh_mhz":60000}}})";
    // Same value as canonical, but with spaces, reordered members and an unknown one. Building the
    // key from the raw text would give two keys for one operation.
    const std::string loose = " { \"SetMode\" : { \"mode\" : {\"refresh_mhz\":60000, \"height\":1080,\"width\":1920},"
                              " \"extra\":1, \"connector\":\"eDP-1\" } } ";
    auto a = device_local_operation_key(display_operation_id, canonical);
    auto b = device_local_operation_key(display_operation_id, loose);
    ASSERT_TRUE(a) << a.error().text;
    ASSERT_TRUE(b) << b.error().text;
    // For text already in compact form, decoding and writing again must change nothing.
    EXPECT_EQ(*a, "settings.display-operation:" + canonical);
    EXPECT_EQ(*b, *a);
    EXPECT_EQ(*device_local_operation_key(display_operation_id, R"({"Apply":null})"),
              R"(settings.display-operation:"Apply")");
}

// The table has 14 rows, one per device-local identifier. Three types accept the payload; the
// other eleven must refuse it.
TEST(OperationKey, EveryDeviceLocalIdentifierReadsItsOwnType)
{
    // "Refresh" is a variant of some of these types only; the identifier decides.
    const std::pair<std::string_view, bool> refresh[] = {
        {update_operation_id, false},   {keyboard_source_operation_id, false}, {input_operation_id, false},
        {time_date_operation_id, false}, {power_operation_id, false},           {network_operation_id, true},
        {bluetooth_operation_id, true}, {storage_operation_id, false},         {audio_operation_id, false},
        {display_operation_id, false},  {printer_operation_id, true},          {user_operation_id, false},
        {agent_model_operation_id, false}, {device_mesh_operation_id, false},
    };
    for (const auto& [id, reads] : refresh) {
        auto key = device_local_operation_key(id, R"("Refresh")");
        EXPECT_EQ(key.has_value(), reads) << id;
        if (reads) {
            EXPECT_EQ(*key, std::string(id) + R"(:"Refresh")");
        } else {
            // The message must come from a decoder. An identifier that was not recognised would
            // also yield an error, but with a different text, and would otherwise pass unnoticed.
            EXPECT_TRUE(key.error().text.starts_with("unknown variant `Refresh`")) << key.error().text;
        }
    }
}

TEST(OperationKey, RefusesOtherIdentifiersAndUnreadablePayloads)
{
    // The payload is valid JSON and would suit some types, so the refusal can only come from the
    // identifier. Account and agent provider operations have identifiers but get no device-local
    // key.
    for (std::string_view id : {open_pane_action_id, account_operation_id, agent_provider_operation_id,
                                std::string_view("settings.action"), std::string_view("")})
        EXPECT_EQ(device_local_operation_key(id, R"("Refresh")").error().text, "unknown device-local operation type")
            << id;
    // Refused for its notation, not its size: a number with a fraction part is no u32, even when
    // the fraction is zero.
    EXPECT_EQ(device_local_operation_key(power_operation_id, R"({"SetChargeLimit":{"percent":101.0}})").error().text,
              "invalid type: floating point `101.0`, expected u32 at line 1 column 34");
    EXPECT_EQ(device_local_operation_key(bluetooth_operation_id, "{").error().text,
              "EOF while parsing an object at line 1 column 1");
}

TEST(OperationKey, PendingOperationsReadBackFromTheirKey)
{
    const DisplayOperation display = DisplayOperation::SetColorProfile{"DP-2", std::nullopt};
    auto back = operation_from_key<DisplayOperation>(operation_key(display_operation_id, display));
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, display);

    // The schedule text contains colons, as does the JSON around it. The identifier has none, so
    // the key has to be split at its first colon.
    const UpdateOperation update = UpdateOperation::SetSchedule{"Weekly: Sun 03:00"};
    auto update_back = operation_from_key<UpdateOperation>(operation_key(update_operation_id, update));
    ASSERT_TRUE(update_back) << update_back.error().text;
    EXPECT_EQ(*update_back, update);

    // Two incomplete keys: one without the separator, one with nothing after it to decode.
    EXPECT_FALSE(operation_from_key<UpdateOperation>("settings.update-operation"));
    EXPECT_FALSE(operation_from_key<UpdateOperation>("settings.update-operation:"));
}

TEST(OperationKey, EncodedActionsCarryThePayloadThatTheKeyIsBuiltFrom)
{
    const AudioOperation op = AudioOperation::RouteStream{3, true, std::nullopt};
    auto encoded = from_operation(audio_operation_id, op);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->operation_id, "settings.audio-operation");
    EXPECT_EQ(encoded->payload, R"({"RouteStream":{"stream_id":3,"playback":true,"device_id":null}})");
    EXPECT_EQ(operation_key(audio_operation_id, op), encoded->operation_id + ":" + encoded->payload);
    // The overload without an identifier finds it from the operation's type and must agree with
    // the explicit call.
    EXPECT_EQ(encode_operation(op), *encoded);

    // The outer parentheses keep the comma inside the braces from splitting the macro argument.
    EXPECT_EQ(encode_operation(TimeDateOperation{TimeDateOperation::SetHourCycle{true}}),
              (vesk_actions::EncodedAction{"settings.time-date-operation", R"({"SetHourCycle":{"h24":true}})"}));
    EXPECT_EQ(encode_operation(DeviceMeshOperation{DeviceMeshOperation::SetRole{"Personal device"}}).operation_id,
              "settings.device-mesh-operation");
    // A section's "open" action carries its slug as a JSON string.
    EXPECT_EQ(from_operation(std::string(open_pane_action_id), std::string("network"))->payload, R"("network")");
    EXPECT_EQ(from_operation(settings_action_id, SettingsAction::set_bool("text.auto_correct", true))->payload,
              R"({"SetSetting":{"key":"text.auto_correct","value":{"Bool":true}}})");
}

TEST(OperationKey, IdentifierTableFollowsTheHostOrder)
{
    EXPECT_EQ(operation_action_ids.front(), "settings.open-pane");
    // Device-local entry 9 sits at row 11, because two rows come before that block.
    EXPECT_EQ(operation_action_ids[11], "settings.display-operation");
    EXPECT_EQ(operation_action_ids.back(), "settings.agent-provider-operation");
    // Rows 2 to 15 are the device-local ones, in the same order.
    for (std::size_t i = 0; i < device_local_operation_ids.size(); ++i)
        EXPECT_EQ(device_local_operation_ids[i], operation_action_ids[i + 2]);
    // Looks the identifier up by type at compile time; it must agree with the table rows above.
    EXPECT_EQ(action_id_for<DisplayOperation>, "settings.display-operation");
    EXPECT_EQ(action_id_for<AgentProviderOperation>, "settings.agent-provider-operation");
}

} // namespace
