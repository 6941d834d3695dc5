#pragma once

// The Bluetooth section's pane: the device-local frame around the Bluetooth
// model and its view. Built afresh each time the section is selected and
// joined to the application's cells by the pane factory:
//
//     BluetoothPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <functional>
#include <memory>
#include <optional>

#include "panes/bluetooth/bluetooth_model.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "vesk_actions/binding.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class BluetoothPane final : public FramedPane<BluetoothPane> {
public:
    // Where the power toggle's binding comes from: the catalogue's, unless a
    // test hands in its own.
    using PowerBinding = std::function<std::optional<vesk_actions::ActionBinding>()>;

    // From live state through the services' Bluetooth module; without
    // services every request ends with a sentence saying the service is
    // missing.
    static BluetoothPane new_pane(ServicesRef services);
    static BluetoothPane over(BluetoothBackend backend, PowerBinding power_binding);

    BluetoothPane(BluetoothPane&&) noexcept = default;
    BluetoothPane& operator=(BluetoothPane&&) = delete;
    ~BluetoothPane() override;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "BluetoothPane"; }

    const BluetoothModel& model() const { return *model_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    BluetoothPane(BluetoothBackend backend, PowerBinding power_binding);

    std::unique_ptr<BluetoothModel> model_;
    PowerBinding power_binding_;
    bool wake_given_ = false;
};

} // namespace settings::panes
