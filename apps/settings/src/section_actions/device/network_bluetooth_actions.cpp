/*
 * Builds the Network and Bluetooth section resources and the bindings that tie the panes' switches
 * to their actions. An action starts as a verb, a label and an operation; the spec helpers wrap
 * it, and it lands on the section or on a per-device child. Switches make their operation from an
 * argument when invoked, while unit actions carry a finished operation from the start. The Network
 * section and both bindings are made once and copied out, whereas the Bluetooth section is rebuilt
 * from the listing it is given, because its children follow the devices' state.
 */
#include "section_actions/device/network_bluetooth_actions.hpp"

#include <array>
#include <string>

#include "section_actions/device/device_common.hpp"

namespace settings::section_actions::device {

namespace {

using actions::BluetoothOperation;
using actions::NetworkOperation;
using vesk_actions::ActionArgs;
using vesk_actions::Resource;

// Keeps the section bounded however many devices a scan turns up. A device past the bound can
// still be given a resource by its id, through unlisted_bluetooth_device.
constexpr std::size_t max_bluetooth_devices = 256;

// One action without an argument. The views do not own their text, so they must point at something
// that outlives the row, as the literals in network_units do.
struct NetworkUnit {
    std::string_view verb;
    std::string_view label;
    NetworkOperation operation;
};

// On and off are separate verbs, since a unit action has no argument to tell them apart:
// "enable-wired" holds SetWiredEnabled{true} and "disable-wired" holds SetWiredEnabled{false}.
std::array<NetworkUnit, 10> network_units()
{
    return {{
        {"refresh", "Refresh network list", NetworkOperation::Refresh{}},
        {"run-diagnostics", "Run network diagnostics", NetworkOperation::RunDiagnostics{}},
        {"enable-wired", "Enable wired networking", NetworkOperation::SetWiredEnabled{true}},
        {"disable-wired", "Disable wired networking", NetworkOperation::SetWiredEnabled{false}},
        {"enable-airplane-mode", "Enable airplane mode", NetworkOperation::SetAirplaneMode{true}},
        {"disable-airplane-mode", "Disable airplane mode", NetworkOperation::SetAirplaneMode{false}},
        {"enable-hotspot", "Enable hotspot", NetworkOperation::SetHotspot{true}},
        {"disable-hotspot", "Disable hotspot", NetworkOperation::SetHotspot{false}},
        {"enable-mobile-broadband", "Enable mobile broadband", NetworkOperation::SetMobileBroadband{true}},
        {"disable-mobile-broadband", "Disable mobile broadband", NetworkOperation::SetMobileBroadband{false}},
    }};
}

// Offers what fits the state the listing reported: an unpaired device gets "pair" alone, a paired
// one "connect" and "forget", a paired and connected one "disconnect" and "forget". The object
// path serves both as the tail of the id and as the target of the operations.
Resource device_resource(const os_actions::bluez::BluetoothDevice& device)
{
    std::string id = "settings.bluetooth-device:";
    id += device.path;
    Resource resource = Resource::new_owned(std::move(id), device.name, "settings.bluetooth-device");
    std::string_view verb = "pair";
    std::string_view label = "Pair";
    BluetoothOperation operation = BluetoothOperation::Pair{device.path};
    // Both flags are tested before paired alone, or a connected device would be offered "connect".
    // A device reported as connected but not paired keeps the "pair" default set above.
    if (device.paired && device.connected) {
        verb = "disconnect";
        label = "Disconnect";
        operation = BluetoothOperation::Disconnect{device.path};
    } else if (device.paired) {
        verb = "connect";
        label = "Connect";
        operation = BluetoothOperation::Connect{device.path};
    }
    add_action(resource, bluetooth_unit_spec(verb, label, operation, {"device-local", "bluetooth", "live-device"}));
    if (device.paired) {
        auto forget = bluetooth_unit_spec("forget", "Forget device", BluetoothOperation::Forget{device.path},
                                          {"device-local", "bluetooth", "destructive", "live-device"});
        // The optional is opened here and not left to add_action, because the spec has to be
        // marked destructive before it is stored.
        if (forget)
            resource.actions.push_back(std::move(*forget).destructive());
    }
    return resource;
}

} // namespace

std::optional<vesk_actions::ActionSpec> bluetooth_unit_spec(std::string_view verb, std::string_view label,
                                                            const BluetoothOperation& operation,
                                                            std::initializer_list<std::string_view> tags)
{
    return unit_spec(verb, label, operation, tags);
}

namespace {

Resource make_network_section()
{
    Resource section = section_resource_of(sections::network);
    section.actions.push_back(param_spec<NetworkOperation>(
        "wifi", "Set Wi-Fi power", actions::switch_description, {actions::switch_param()},
        [](const ActionArgs& args) { return NetworkOperation::SetWifiEnabled{flag_arg(args)}; },
        {"device-local", "network", "hardware"}));
    // The array is returned by value and lives until the loop ends, so the reference to each row
    // stays valid.
    for (const NetworkUnit& unit : network_units())
        add_action(section, unit_spec(unit.verb, unit.label, unit.operation, {"device-local", "network"}));
    return section;
}

} // namespace

Resource network_section()
{
    // The section's actions depend on nothing that changes; making them
    // (their argument schemas and texts) cost more than a copy, and the
    // catalogue asks for them at every rebuild of a Network page.
    static const Resource made = make_network_section();
    // Returned by value, so a caller that inserts or edits actions changes its own copy and not
    // the kept one.
    return made;
}

// Works from a finished listing and does not ask the service itself, so bluetooth_unit_binding can
// call it with an empty one. The power, scan and refresh actions do not depend on the listing and
// stay on offer when it failed.
Resource bluetooth_section_from(const vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>>& devices)
{
    Resource section = section_resource_of(sections::bluetooth);
    section.actions.push_back(param_spec<BluetoothOperation>(
        "bluetooth", "Set Bluetooth power", actions::switch_description, {actions::switch_param()},
        [](const ActionArgs& args) { return BluetoothOperation::SetPowered{flag_arg(args)}; },
        {"device-local", "bluetooth", "hardware"}));
    add_action(section,
               bluetooth_unit_spec("scan", "Scan for Bluetooth devices", BluetoothOperation::StartScan{},
                                   {"device-local", "bluetooth"}));
    add_action(section, bluetooth_unit_spec("refresh", "Refresh Bluetooth devices", BluetoothOperation::Refresh{},
                                            {"device-local", "bluetooth"}));
    if (devices) {
        for (const auto& device : first_n(*devices, max_bluetooth_devices))
            section.children.push_back(device_resource(device));
    }
    return section;
}

std::optional<Resource> unlisted_bluetooth_device(std::string_view resource_id)
{
    constexpr std::string_view prefix = "settings.bluetooth-device:";
    constexpr std::string_view bluez_path = "/org/bluez/";
    if (!resource_id.starts_with(prefix))
        return std::nullopt;
    // Copied into a string of its own, since the operations below each need the path.
    // "settings.bluetooth-device:/org/bluez/hci0" gives "/org/bluez/hci0".
    const std::string path(resource_id.substr(prefix.size()));
    // The id did not come from a listing, so its form is all there is to judge: the path must lie
    // under the BlueZ root and hold at most 256 characters.
    if (!std::string_view(path).starts_with(bluez_path) || path.size() > 256)
        return std::nullopt;
    // No name is known without a listing, so the path doubles as the label.
    Resource resource = Resource::new_owned(std::string(resource_id), path, "settings.bluetooth-device");
    // Its state is unknown: every request a device can take is offered, and
    // the check against the fresh read refuses what does not fit.
    add_action(resource, bluetooth_unit_spec("pair", "Pair", BluetoothOperation::Pair{path},
                                             {"device-local", "bluetooth", "live-device"}));
    add_action(resource, bluetooth_unit_spec("connect", "Connect", BluetoothOperation::Connect{path},
                                             {"device-local", "bluetooth", "live-device"}));
    add_action(resource, bluetooth_unit_spec("disconnect", "Disconnect", BluetoothOperation::Disconnect{path},
                                             {"device-local", "bluetooth", "live-device"}));
    if (auto forget = bluetooth_unit_spec("forget", "Forget device", BluetoothOperation::Forget{path},
                                          {"device-local", "bluetooth", "destructive", "live-device"}))
        resource.actions.push_back(std::move(*forget).destructive());
    return resource;
}

Resource bluetooth_section(os_actions::bluez::Bluez& bluez)
{
    return bluetooth_section_from(bluez.devices());
}

std::optional<vesk_actions::ActionBinding> network_unit_binding()
{
    // Made once, like the section it binds to.
    static const auto made = bind_action(network_section(), "wifi", bool_value_argument());
    return made;
}

// An empty vector counts as a successful listing without devices, which is enough because the
// power action sits on the section itself.
std::optional<vesk_actions::ActionBinding> bluetooth_unit_binding()
{
    // Like the Network section's actions, the power switch's action depends
    // on nothing that changes: made once, and copied for every page.
    static const auto made = bind_action(bluetooth_section_from(std::vector<os_actions::bluez::BluetoothDevice>{}),
                                         "bluetooth", bool_value_argument());
    return made;
}

} // namespace settings::section_actions::device
