#include "panes/bluetooth/bluetooth_pane.hpp"

#include "os_actions/services.hpp"
#include "panes/bluetooth/bluetooth_view.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"

namespace settings::panes {

BluetoothPane::BluetoothPane(BluetoothBackend backend, PowerBinding power_binding)
    : model_(std::make_unique<BluetoothModel>(std::move(backend))), power_binding_(std::move(power_binding))
{
}

BluetoothPane BluetoothPane::new_pane(ServicesRef services)
{
    return BluetoothPane(BluetoothBackend(services != nullptr ? services->bluez : nullptr),
                         [] { return section_actions::device::bluetooth_unit_binding(); });
}

BluetoothPane BluetoothPane::over(BluetoothBackend backend, PowerBinding power_binding)
{
    return BluetoothPane(std::move(backend), std::move(power_binding));
}

BluetoothPane::~BluetoothPane()
{
    // A moved-from pane holds no model.
    if (model_)
        model_->abandon(cells_);
}

void BluetoothPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The loop's handle stays the same for the pane's life: hand it to the
    // model once, so a finished pairing brings the loop round to show it.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    auto control_keys = collect_control_input();
    model_->sync(form_, cells_, control_keys);
    sync_child(context, frame);
}

vesk_ui::WidgetBox BluetoothPane::build_view()
{
    return build_bluetooth_view(*model_, controls_, power_binding_ ? power_binding_() : std::nullopt);
}

} // namespace settings::panes
