#include "panes/bluetooth/bluetooth_view.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "panes/shared/setting_rows.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/builders.hpp"
#include "widgets/pointer_watch.hpp"

namespace settings::panes {

namespace {

vesk_ui::WidgetBox button(std::string name, std::string label, std::string key)
{
    return widgets::button(name, label, std::move(key));
}

vesk_ui::WidgetBox flexible_spacer() { return vesk_ui::boxed(vesk_ui::Spacer{}); }

struct PrimaryAction {
    const char* word;
    const char* label;
};

PrimaryAction primary_action(const BluetoothDevice& device, const BluetoothModel& model)
{
    if (model.pairing_device() == device.path)
        return {"cancel", "Cancel pairing"};
    if (device.paired && device.connected)
        return {"disconnect", "Disconnect"};
    if (device.paired)
        return {"connect", "Connect"};
    return {"pair", "Pair"};
}

std::string state_text(const BluetoothDevice& device)
{
    std::string text = device.connected ? "Connected" : device.paired ? "Paired" : "Nearby";
    if (device.battery)
        text += " \u00b7 Battery " + std::to_string(*device.battery) + "%";
    return text;
}

std::vector<vesk_ui::WidgetBox> device_details(const BluetoothDevice& device, const BluetoothModel& model,
                                               FormControls& controls)
{
    const std::string id = bluetooth_device_id(device.path);
    std::vector<vesk_ui::WidgetBox> parts;
    parts.push_back(widgets::detail_row("Address", device.address));
    if (device.signal)
        parts.push_back(widgets::detail_row("Signal", std::to_string(*device.signal) + " dBm"));
    if (device.paired) {
        const std::string trust_key = bluetooth_device_key(device.path, "trusted");
        parts.push_back(toggle_row({.key = trust_key,
                                    .label = "Trust this device",
                                    .id = "settings.bluetooth.trusted." + id,
                                    .look = RowLook::Line},
                                   controls, device.trusted));
        parts.push_back(widgets::caption("A trusted device may use previously authorised services without "
                                         "another confirmation. This does not force reconnection."));
        parts.push_back(vesk_ui::boxed(vesk_ui::TextInput()
                                           .with_id("bluetooth.alias." + id)
                                           .with_on_change_path(bluetooth_device_key(device.path, "alias"))
                                           .with_placeholder(device.name)));
        vesk_ui::Row actions;
        actions.push(button("settings.bluetooth.rename." + id, "Rename", bluetooth_device_key(device.path, "rename")));
        const std::string forget_id = "settings.bluetooth.forget." + id;
        const std::string forget_key = bluetooth_device_key(device.path, "forget");
        actions.push(widgets::confirm_step(
            widgets::ConfirmStep({forget_id, "Forget\u2026", forget_key, "Forget " + device.name},
                                 {forget_id, "Confirm forget", forget_key, "Confirm forget " + device.name},
                                 {"settings.bluetooth.keep." + id, "Cancel", bluetooth_device_key(device.path, "keep")}),
            model.forget_pending() == device.path));
        actions.push(flexible_spacer());
        parts.push_back(vesk_ui::boxed(std::move(actions)));
    }
    if (device.icon.starts_with("audio-"))
        parts.push_back(widgets::caption(
            "Sound exposes profiles and codecs only when PipeWire reports selectable capabilities."));
    return parts;
}

} // namespace

vesk_ui::WidgetBox bluetooth_device_row(const BluetoothDevice& device, const BluetoothModel& model,
                                        FormControls& controls)
{
    const std::string id = bluetooth_device_id(device.path);
    const bool expanded = model.expanded(device.path);

    vesk_ui::Row trailing;
    auto primary = primary_action(device, model);
    // Connecting needs the adapter: while it is off the button waits.
    const bool usable = model.powered() || std::string_view(primary.word) != "connect";
    // The button keeps the width of the labels it turns between, so the row's
    // other button never moves when it turns.
    std::vector<std::string> turns = device.paired ? std::vector<std::string>{"Connect", "Disconnect"}
                                                   : std::vector<std::string>{"Pair", "Cancel pairing"};
    trailing.push(vesk_ui::boxed(vesk_ui::Button("settings.bluetooth." + std::string(primary.word) + "." + id,
                                                 primary.label, bluetooth_device_key(device.path, primary.word))
                                     .with_enabled(usable)
                                     .with_reserved_labels(std::move(turns))));
    trailing.push(widgets::disclosure_button("settings.bluetooth.details." + id, "Details", "Less",
                                             bluetooth_device_key(device.path, "details"), expanded));

    auto row = widgets::list_row(device.name)
                   .with_subtitle(state_text(device))
                   .with_icon(widgets::device_icon(device.icon))
                   .with_trailing(vesk_ui::boxed(std::move(trailing)));
    if (expanded)
        row = std::move(row).with_details(device_details(device, model, controls));
    return vesk_ui::boxed(std::move(row));
}

vesk_ui::WidgetBox build_bluetooth_view(const BluetoothModel& model, FormControls& controls,
                                        std::optional<vesk_actions::ActionBinding> power_binding)
{
    if (!power_binding)
        vesk::panic("Bluetooth power action is part of the static resource contract");

    std::vector<vesk_ui::WidgetBox> page;
    // Until the service answers, and when it cannot be read, the page says
    // so and offers nothing to change; otherwise what the last press came
    // to shows in the page's message strip.
    if (model.reading()) {
        page.push_back(widgets::message_slot(widgets::Message::progress("Reading Bluetooth state\u2026")));
    } else if (model.unavailable()) {
        // What the page is about, not the outcome of a press: at its top, as
        // Sound says it, over a card that offers nothing to press.
        page.push_back(widgets::status_banner(*model.unavailable(), widgets::StatusTone::Error));
        // A press that failed meanwhile says so in the strip, unless in the
        // banner's own words.
        if (model.message() && model.message()->text() != *model.unavailable())
            page.push_back(widgets::message_slot(model.message()));
    } else {
        page.push_back(widgets::message_slot(model.message()));
    }
    const bool usable = model.known();

    const std::string power_key(bluetooth_keys::enabled);
    auto toggle = vesk_ui::Toggle(power_key, "Bluetooth")
                      .from_state(controls.toggle_cell(power_key, model.powered()))
                      .with_id("bluetooth.toggle")
                      .on_action(std::move(*power_binding))
                      .with_enabled(usable && !model.power_changing());
    // A power state that was not read is not drawn as a switch that is off.
    auto power = usable ? vesk_ui::boxed(std::move(toggle)) : unknown_value_text("Bluetooth", "bluetooth.toggle");
    std::vector<vesk_ui::WidgetBox> adapter;
    adapter.push_back(vesk_ui::boxed(
        widgets::list_row("Bluetooth").with_icon(vesk_ui::icon::Bluetooth).with_trailing(std::move(power))));
    page.push_back(widgets::list_card(std::move(adapter)));

    if (!usable)
        return widgets::content_column(std::move(page));

    std::vector<vesk_ui::WidgetBox> devices;
    // The buttons head the card: a device found, or details opened, come
    // below them, so they never move under the pointer.
    vesk_ui::Row buttons;
    // Discovery needs the adapter: while it is off the button waits.
    buttons.push(vesk_ui::boxed(vesk_ui::Button("settings.bluetooth.scan",
                                                model.discovering() ? "Stop discovery" : "Find devices",
                                                std::string(bluetooth_keys::scan))
                                    .with_style(vesk_ui::ButtonStyle::Suggested)
                                    .with_enabled(model.powered())
                                    .with_reserved_labels({"Find devices", "Stop discovery"})));
    buttons.push(widgets::flat_button("settings.bluetooth.refresh", "Refresh", std::string(bluetooth_keys::refresh)));
    buttons.push(flexible_spacer());
    devices.push_back(widgets::card_content(vesk_ui::boxed(std::move(buttons))));
    // What would appear, and how to get it; never "none" where the devices
    // could not be read.
    if (model.devices().empty())
        devices.push_back(widgets::empty_state(
            vesk_ui::icon::Bluetooth,
            model.devices_unread()  ? "The devices could not be read. Use Refresh to try again."
            : !model.powered()      ? "No paired devices. Turn Bluetooth on to find nearby devices."
            : model.discovering()   ? "Looking for nearby devices\u2026"
                                    : "No devices found. Put a device in pairing mode, then start discovery."));
    for (const auto& device : model.devices())
        devices.push_back(bluetooth_device_row(device, model, controls));
    // The rows hold their order while the pointer is on the card: a device
    // found or paired meanwhile moves only once the pointer has left.
    page.push_back(
        widgets::pointer_watch(widgets::list_card("Devices", std::move(devices)), model.device_order().pointer_on()));

    return widgets::content_column(std::move(page));
}

} // namespace settings::panes
