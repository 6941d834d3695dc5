/*
 * Pairs sample operation values with the JSON they are expected to encode to, so that a change in
 * a name, member order, spacing or number format shows as a text mismatch. The text has two
 * shapes: a variant with fields is an object whose one key is the variant's name and whose value
 * holds the fields, and a variant without fields is just its name as a JSON string. Each operation
 * type has an array of its own, because the text does not say which type it belongs to. The arrays
 * are constants at namespace scope, so each source file that includes them gets its own copy.
 */
#pragma once

// One written example of every variant of every operation type, with the exact
// compact text the writer must produce for it. Texts exercise escapes and
// non-ASCII; integers sit at the top of their range.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "actions/operation_encoding.hpp"

namespace settings::actions::testing {

// Being an aggregate, it lets a row be a plain braced pair. The operation is filled by implicit
// conversion from the nested variant struct, as when DisplayOperation::Apply{} becomes a
// DisplayOperation, so a type without that conversion cannot be listed this way.
template <typename Op>
struct Written {
    // Held by value, so the row does not depend on the temporary it was built from.
    Op operation;
    // A view that does not own its characters: the rows point it at string literals, which last as
    // long as the program, while a std::string built inside a row would leave it dangling. The
    // literals are raw, so a backslash in them is a real character of the JSON. The \t in an
    // operation's ordinary literal is one tab; the \t in the raw text is the two characters the
    // writer must put out for it.
    std::string_view json;
};

const Written<DisplayOperation> written_DisplayOperation[] = {
    {DisplayOperation::SetBrightness{0.25}, R"json({"SetBrightness":{"value":0.25}})json"},
    {DisplayOperation::SetAutoBrightness{false}, R"json({"SetAutoBrightness":{"enabled":false}})json"},
    {DisplayOperation::SetNightLight{true}, R"json({"SetNightLight":{"enabled":true}})json"},
    {DisplayOperation::SetNightLightTemperature{"Subtle · 4500 K"}, R"json({"SetNightLightTemperature":{"label":"Subtle · 4500 K"}})json"},
    {DisplayOperation::SetScale{"quote \" backslash \\ tab \t"}, R"json({"SetScale":{"label":"quote \" backslash \\ tab \t"}})json"},
    {DisplayOperation::SetPrimary{"eDP-1", true}, R"json({"SetPrimary":{"connector":"eDP-1","primary":true}})json"},
    {DisplayOperation::SetOutputScale{"eDP-1", "label-6"}, R"json({"SetOutputScale":{"connector":"eDP-1","label":"label-6"}})json"},
    {DisplayOperation::SetPosition{"eDP-1", "quote \" backslash \\ tab \t"}, R"json({"SetPosition":{"connector":"eDP-1","label":"quote \" backslash \\ tab \t"}})json"},
    {DisplayOperation::SetMirror{"eDP-1", "label-8"}, R"json({"SetMirror":{"connector":"eDP-1","label":"label-8"}})json"},
    {DisplayOperation::SetModeLabel{"eDP-1", "label-9"}, R"json({"SetModeLabel":{"connector":"eDP-1","label":"label-9"}})json"},
    {DisplayOperation::SetTransformLabel{"eDP-1", "quote \" backslash \\ tab \t"}, R"json({"SetTransformLabel":{"connector":"eDP-1","label":"quote \" backslash \\ tab \t"}})json"},
    {DisplayOperation::SetColorProfileLabel{"eDP-1", "label-11"}, R"json({"SetColorProfileLabel":{"connector":"eDP-1","label":"label-11"}})json"},
    {DisplayOperation::SetEnabled{"eDP-1", false}, R"json({"SetEnabled":{"connector":"eDP-1","enabled":false}})json"},
    {DisplayOperation::SetMode{"eDP-1", OutputMode{1920, 1080, 60000}}, R"json({"SetMode":{"connector":"eDP-1","mode":{"width":1920,"height":1080,"refresh_mhz":60000}}})json"},
    {DisplayOperation::SetTransform{"eDP-1", OutputTransform::Rotate270}, R"json({"SetTransform":{"connector":"eDP-1","transform":"rotate270"}})json"},
    {DisplayOperation::SetHdr{"eDP-1", true}, R"json({"SetHdr":{"connector":"eDP-1","enabled":true}})json"},
    {DisplayOperation::SetVrr{"eDP-1", false}, R"json({"SetVrr":{"connector":"eDP-1","enabled":false}})json"},
    {DisplayOperation::SetColorProfile{"eDP-1", std::string("Studio")}, R"json({"SetColorProfile":{"connector":"eDP-1","profile":"Studio"}})json"},
    {DisplayOperation::Apply{}, R"json("Apply")json"},
    {DisplayOperation::Confirm{}, R"json("Confirm")json"},
    {DisplayOperation::Revert{}, R"json("Revert")json"},
};
// 4294967295 is 2^32 - 1, the largest 32-bit unsigned value; a writer that passed it through a
// signed 32-bit integer would print -1. Where a second number follows, it is different, such as 6
// in SetDeviceProfile or 15 in RoutePlayback, so swapping the two fields would change the text.
// The values 0.25, 0.5 and -0.75 are exact in binary floating point, so rounding plays no part in
// their text.
const Written<AudioOperation> written_AudioOperation[] = {
    {AudioOperation::SetOutputVolume{0.25}, R"json({"SetOutputVolume":{"value":0.25}})json"},
    {AudioOperation::SetOutputMuted{false}, R"json({"SetOutputMuted":{"muted":false}})json"},
    {AudioOperation::SetInputVolume{0.5}, R"json({"SetInputVolume":{"value":0.5}})json"},
    {AudioOperation::SetBalance{-0.75}, R"json({"SetBalance":{"value":-0.75}})json"},
    {AudioOperation::SetMono{true}, R"json({"SetMono":{"enabled":true}})json"},
    {AudioOperation::SetDeviceProfile{4294967295u, 6u}, R"json({"SetDeviceProfile":{"device_id":4294967295,"profile_index":6}})json"},
    {AudioOperation::RouteStream{4294967295u, false, std::uint32_t{42}}, R"json({"RouteStream":{"stream_id":4294967295,"playback":false,"device_id":42}})json"},
    {AudioOperation::SetStreamVolume{4294967295u, 0.5}, R"json({"SetStreamVolume":{"stream_id":4294967295,"value":0.5}})json"},
    {AudioOperation::SetStreamMuted{4294967295u, false}, R"json({"SetStreamMuted":{"stream_id":4294967295,"muted":false}})json"},
    {AudioOperation::ToggleDiagnostics{}, R"json("ToggleDiagnostics")json"},
    {AudioOperation::TestChannel{true}, R"json({"TestChannel":{"left":true}})json"},
    {AudioOperation::ToggleMicrophoneMeter{}, R"json("ToggleMicrophoneMeter")json"},
    {AudioOperation::SelectOutput{4294967295u}, R"json({"SelectOutput":{"device_id":4294967295}})json"},
    {AudioOperation::SelectInput{4294967295u}, R"json({"SelectInput":{"device_id":4294967295}})json"},
    {AudioOperation::RoutePlayback{4294967295u, 15u}, R"json({"RoutePlayback":{"stream_id":4294967295,"device_id":15}})json"},
    {AudioOperation::RouteRecording{4294967295u, 16u}, R"json({"RouteRecording":{"stream_id":4294967295,"device_id":16}})json"},
};
// SetMousePointerSpeed pins the exponent form: 1e-7 must not come out as 0.0000001, nor as the
// 1e-07 that printf's %g gives. It has no exact binary value either, so the writer has to choose
// short digits instead of printing the long expansion of what is stored.
const Written<InputOperation> written_InputOperation[] = {
    {InputOperation::SetTouchpadNaturalScroll{true}, R"json({"SetTouchpadNaturalScroll":{"enabled":true}})json"},
    {InputOperation::SetMouseNaturalScroll{false}, R"json({"SetMouseNaturalScroll":{"enabled":false}})json"},
    {InputOperation::SetTapToClick{true}, R"json({"SetTapToClick":{"enabled":true}})json"},
    {InputOperation::SetTouchpadPointerSpeed{-0.75}, R"json({"SetTouchpadPointerSpeed":{"value":-0.75}})json"},
    {InputOperation::SetMousePointerSpeed{1e-7}, R"json({"SetMousePointerSpeed":{"value":1e-7}})json"},
    {InputOperation::SetKeyRepeat{0.25}, R"json({"SetKeyRepeat":{"value":0.25}})json"},
    {InputOperation::SetTapDrag{true}, R"json({"SetTapDrag":{"enabled":true}})json"},
    {InputOperation::SetDisableWhileTyping{false}, R"json({"SetDisableWhileTyping":{"enabled":false}})json"},
    {InputOperation::SetMiddleEmulation{true}, R"json({"SetMiddleEmulation":{"enabled":true}})json"},
    {InputOperation::SetLeftHanded{false}, R"json({"SetLeftHanded":{"enabled":false}})json"},
    {InputOperation::SetTouchpadGestures{true}, R"json({"SetTouchpadGestures":{"enabled":true}})json"},
    {InputOperation::SetAccelerationProfile{"profile-11"}, R"json({"SetAccelerationProfile":{"profile":"profile-11"}})json"},
    {InputOperation::SetComposeKey{"key-12"}, R"json({"SetComposeKey":{"key":"key-12"}})json"},
    {InputOperation::SetActiveSource{"quote \" backslash \\ tab \t"}, R"json({"SetActiveSource":{"label":"quote \" backslash \\ tab \t"}})json"},
};
// 18446744073709551615 is 2^64 - 1, the largest 64-bit unsigned value. A double would round it up
// to 18446744073709551616 and a signed 64-bit integer would show -1, so the index has to stay an
// unsigned integer all the way to the text. An index of 0 is still written, not dropped as a
// default.
const Written<KeyboardSourceOperation> written_KeyboardSourceOperation[] = {
    {KeyboardSourceOperation::Add{"label-0"}, R"json({"Add":{"label":"label-0"}})json"},
    {KeyboardSourceOperation::MoveUp{0ull}, R"json({"MoveUp":{"index":0}})json"},
    {KeyboardSourceOperation::MoveDown{18446744073709551615ull}, R"json({"MoveDown":{"index":18446744073709551615}})json"},
    {KeyboardSourceOperation::Remove{0ull}, R"json({"Remove":{"index":0}})json"},
};
// The hour cycle is a JSON boolean under the key h24, not a number such as 12 or 24. The time zone
// row holds text that names no zone and expects it back with just the escapes added, so encoding
// must not look the zone up.
const Written<TimeDateOperation> written_TimeDateOperation[] = {
    {TimeDateOperation::SetAutomaticTime{true}, R"json({"SetAutomaticTime":{"enabled":true}})json"},
    {TimeDateOperation::SetTimezone{"quote \" backslash \\ tab \t"}, R"json({"SetTimezone":{"timezone":"quote \" backslash \\ tab \t"}})json"},
    {TimeDateOperation::SetHourCycle{true}, R"json({"SetHourCycle":{"h24":true}})json"},
};
// These rows test encoding, not meaning: a charge limit of 4294967295 percent is expected
// unchanged, so the writer must not clamp it to 100. SetSuspendTimeout has two strings, and the
// differing profile-5 and label-5 show that each lands under its own key.
const Written<PowerOperation> written_PowerOperation[] = {
    {PowerOperation::SetChargeLimit{4294967295u}, R"json({"SetChargeLimit":{"percent":4294967295}})json"},
    {PowerOperation::SetProfile{"quote \" backslash \\ tab \t"}, R"json({"SetProfile":{"profile":"quote \" backslash \\ tab \t"}})json"},
    {PowerOperation::SetAutoSuspend{true}, R"json({"SetAutoSuspend":{"enabled":true}})json"},
    {PowerOperation::SetBlankTimeout{"label-3"}, R"json({"SetBlankTimeout":{"label":"label-3"}})json"},
    {PowerOperation::SetLockTimeout{"quote \" backslash \\ tab \t"}, R"json({"SetLockTimeout":{"label":"quote \" backslash \\ tab \t"}})json"},
    {PowerOperation::SetSuspendTimeout{"profile-5", "label-5"}, R"json({"SetSuspendTimeout":{"profile":"profile-5","label":"label-5"}})json"},
    {PowerOperation::SetLidAction{"action-6"}, R"json({"SetLidAction":{"action":"action-6"}})json"},
    {PowerOperation::SetPowerKeyAction{"quote \" backslash \\ tab \t"}, R"json({"SetPowerKeyAction":{"action":"quote \" backslash \\ tab \t"}})json"},
    {PowerOperation::SetCriticalAction{"action-8"}, R"json({"SetCriticalAction":{"action":"action-8"}})json"},
};
// A variant without fields makes a whole JSON document of one string: Check is seven characters,
// quotes included, and not an object with an empty or null body. SetMetered keys its flag as
// allowed where SetAutomatic uses enabled, so the two keys are not interchangeable.
const Written<UpdateOperation> written_UpdateOperation[] = {
    {UpdateOperation::Check{}, R"json("Check")json"},
    {UpdateOperation::Restart{}, R"json("Restart")json"},
    {UpdateOperation::ReviewRollback{}, R"json("ReviewRollback")json"},
    {UpdateOperation::Rollback{}, R"json("Rollback")json"},
    {UpdateOperation::RefreshFirmware{}, R"json("RefreshFirmware")json"},
    {UpdateOperation::InstallFirmware{}, R"json("InstallFirmware")json"},
    {UpdateOperation::SetAutomatic{true}, R"json({"SetAutomatic":{"enabled":true}})json"},
    {UpdateOperation::SetSchedule{"quote \" backslash \\ tab \t"}, R"json({"SetSchedule":{"schedule":"quote \" backslash \\ tab \t"}})json"},
    {UpdateOperation::SetMetered{true}, R"json({"SetMetered":{"allowed":true}})json"},
};
// A flag that is false is written out, as in SetWifiEnabled, rather than left out. Refresh gives
// the same text here as in the Bluetooth and printer tables, so a reader must know the operation
// type before it can decode the text.
const Written<NetworkOperation> written_NetworkOperation[] = {
    {NetworkOperation::Refresh{}, R"json("Refresh")json"},
    {NetworkOperation::SetWifiEnabled{false}, R"json({"SetWifiEnabled":{"enabled":false}})json"},
    {NetworkOperation::SetWiredEnabled{true}, R"json({"SetWiredEnabled":{"enabled":true}})json"},
    {NetworkOperation::SetAirplaneMode{false}, R"json({"SetAirplaneMode":{"enabled":false}})json"},
    {NetworkOperation::SetHotspot{true}, R"json({"SetHotspot":{"enabled":true}})json"},
    {NetworkOperation::SetMobileBroadband{false}, R"json({"SetMobileBroadband":{"enabled":false}})json"},
    {NetworkOperation::RunDiagnostics{}, R"json("RunDiagnostics")json"},
};
const Written<BluetoothOperation> written_BluetoothOperation[] = {
    {BluetoothOperation::SetPowered{true}, R"json({"SetPowered":{"enabled":true}})json"},
    {BluetoothOperation::StartScan{}, R"json("StartScan")json"},
    {BluetoothOperation::Refresh{}, R"json("Refresh")json"},
    {BluetoothOperation::Pair{"path-3"}, R"json({"Pair":{"path":"path-3"}})json"},
    {BluetoothOperation::Connect{"quote \" backslash \\ tab \t"}, R"json({"Connect":{"path":"quote \" backslash \\ tab \t"}})json"},
    {BluetoothOperation::Disconnect{"path-5"}, R"json({"Disconnect":{"path":"path-5"}})json"},
    {BluetoothOperation::Forget{"path-6"}, R"json({"Forget":{"path":"path-6"}})json"},
};
// The same variant name can carry other fields in another type: SetEnabled is keyed by name here,
// by connector in the display table and by id in the provider table. The two job variants take an
// id instead of a name.
const Written<PrinterOperation> written_PrinterOperation[] = {
    {PrinterOperation::Refresh{}, R"json("Refresh")json"},
    {PrinterOperation::Discover{}, R"json("Discover")json"},
    {PrinterOperation::SetDefault{"name-2"}, R"json({"SetDefault":{"name":"name-2"}})json"},
    {PrinterOperation::SetEnabled{"name-3", true}, R"json({"SetEnabled":{"name":"name-3","enabled":true}})json"},
    {PrinterOperation::Remove{"quote \" backslash \\ tab \t"}, R"json({"Remove":{"name":"quote \" backslash \\ tab \t"}})json"},
    {PrinterOperation::CancelJob{"id-5"}, R"json({"CancelJob":{"id":"id-5"}})json"},
    {PrinterOperation::RetryJob{"id-6"}, R"json({"RetryJob":{"id":"id-6"}})json"},
};
// Giving one of these variants a field would turn its text from a string into an object, so its
// row would have to change with it.
const Written<StorageOperation> written_StorageOperation[] = {
    {StorageOperation::CleanupCaches{}, R"json("CleanupCaches")json"},
    {StorageOperation::FreeSyncedFiles{}, R"json("FreeSyncedFiles")json"},
    {StorageOperation::OpenDisks{}, R"json("OpenDisks")json"},
    {StorageOperation::OpenBackups{}, R"json("OpenBackups")json"},
};
// In Remove the false for remove_files must appear in the text, so keeping the files is stated and
// not left to a reader's default. SetAdmin keys its flag as admin, while SetAutologin uses
// enabled.
const Written<UserOperation> written_UserOperation[] = {
    {UserOperation::SetAdmin{"username-0", false}, R"json({"SetAdmin":{"username":"username-0","admin":false}})json"},
    {UserOperation::SetAutologin{"quote \" backslash \\ tab \t", true}, R"json({"SetAutologin":{"username":"quote \" backslash \\ tab \t","enabled":true}})json"},
    {UserOperation::Remove{"username-2", false}, R"json({"Remove":{"username":"username-2","remove_files":false}})json"},
};
// Add takes a kind, while Open, Edit, Reauthenticate, Test and Remove take an id. The submit and
// cancel variants carry nothing, so their text does not say which form or account is meant;
// whoever carries them out must know that from elsewhere.
const Written<AccountOperation> written_AccountOperation[] = {
    {AccountOperation::Add{"kind-0"}, R"json({"Add":{"kind":"kind-0"}})json"},
    {AccountOperation::Open{"quote \" backslash \\ tab \t"}, R"json({"Open":{"id":"quote \" backslash \\ tab \t"}})json"},
    {AccountOperation::Edit{"id-2"}, R"json({"Edit":{"id":"id-2"}})json"},
    {AccountOperation::Reauthenticate{"id-3"}, R"json({"Reauthenticate":{"id":"id-3"}})json"},
    {AccountOperation::SubmitForm{}, R"json("SubmitForm")json"},
    {AccountOperation::CancelForm{}, R"json("CancelForm")json"},
    {AccountOperation::SubmitReauthentication{}, R"json("SubmitReauthentication")json"},
    {AccountOperation::CancelReauthentication{}, R"json("CancelReauthentication")json"},
    {AccountOperation::Test{"id-8"}, R"json({"Test":{"id":"id-8"}})json"},
    {AccountOperation::Remove{"id-9"}, R"json({"Remove":{"id":"id-9"}})json"},
};
// Install and Retry need a revision beside the id, while Start, Stop and Remove take the id alone.
// Both strings of Install hold characters that need escaping, so the writer has to escape each
// string in the object, not just the first.
const Written<AgentModelOperation> written_AgentModelOperation[] = {
    {AgentModelOperation::StageAccelerator{}, R"json("StageAccelerator")json"},
    {AgentModelOperation::Install{"quote \" backslash \\ tab \t", "quote \" backslash \\ tab \t"}, R"json({"Install":{"id":"quote \" backslash \\ tab \t","revision":"quote \" backslash \\ tab \t"}})json"},
    {AgentModelOperation::Start{"id-2"}, R"json({"Start":{"id":"id-2"}})json"},
    {AgentModelOperation::Stop{"id-3"}, R"json({"Stop":{"id":"id-3"}})json"},
    {AgentModelOperation::Retry{"quote \" backslash \\ tab \t", "quote \" backslash \\ tab \t"}, R"json({"Retry":{"id":"quote \" backslash \\ tab \t","revision":"quote \" backslash \\ tab \t"}})json"},
    {AgentModelOperation::Remove{"id-5"}, R"json({"Remove":{"id":"id-5"}})json"},
};
// SetDetails must write its four strings in the order id, label, endpoint, model. The model is
// passed as an explicit std::string, yet comes out as the plain string Studio with no object or
// array around it.
const Written<AgentProviderOperation> written_AgentProviderOperation[] = {
    {AgentProviderOperation::Add{"protocol-0"}, R"json({"Add":{"protocol":"protocol-0"}})json"},
    {AgentProviderOperation::SetProtocol{"quote \" backslash \\ tab \t", "quote \" backslash \\ tab \t"}, R"json({"SetProtocol":{"id":"quote \" backslash \\ tab \t","protocol":"quote \" backslash \\ tab \t"}})json"},
    {AgentProviderOperation::SetEnabled{"id-2", false}, R"json({"SetEnabled":{"id":"id-2","enabled":false}})json"},
    {AgentProviderOperation::Remove{"id-3"}, R"json({"Remove":{"id":"id-3"}})json"},
    {AgentProviderOperation::SetDefault{"quote \" backslash \\ tab \t"}, R"json({"SetDefault":{"id":"quote \" backslash \\ tab \t"}})json"},
    {AgentProviderOperation::SetDetails{"id-5", "label-5", "endpoint-5", std::string("Studio")}, R"json({"SetDetails":{"id":"id-5","label":"label-5","endpoint":"endpoint-5","model":"Studio"}})json"},
};
// The key for a device differs by row: device_node_id in RenameHomePeer and RemoveHomePeer, but
// device in RevokeDevice. SetWorkspace's id is a number, unlike the string ids of the account and
// agent tables, so 0 is written without quotes.
const Written<DeviceMeshOperation> written_DeviceMeshOperation[] = {
    {DeviceMeshOperation::SetRole{"role-0"}, R"json({"SetRole":{"role":"role-0"}})json"},
    {DeviceMeshOperation::SetReplication{"quote \" backslash \\ tab \t"}, R"json({"SetReplication":{"replication":"quote \" backslash \\ tab \t"}})json"},
    {DeviceMeshOperation::SetService{"service-2", false}, R"json({"SetService":{"service":"service-2","enabled":false}})json"},
    {DeviceMeshOperation::SetWorkspace{0ull, true}, R"json({"SetWorkspace":{"id":0,"enabled":true}})json"},
    {DeviceMeshOperation::PairHomeServer{}, R"json("PairHomeServer")json"},
    {DeviceMeshOperation::PairPersonalDevice{}, R"json("PairPersonalDevice")json"},
    {DeviceMeshOperation::RenameHomePeer{"node-6", "Loft 2"}, R"json({"RenameHomePeer":{"device_node_id":"node-6","label":"Loft 2"}})json"},
    {DeviceMeshOperation::RemoveHomePeer{"node-7"}, R"json({"RemoveHomePeer":{"device_node_id":"node-7"}})json"},
    {DeviceMeshOperation::RevokeDevice{"key-8", "Lost"}, R"json({"RevokeDevice":{"device":"key-8","reason":"Lost"}})json"},
};


} // namespace settings::actions::testing
