#pragma once

// The Bluetooth pane's content, built afresh from the pane's state: the power
// toggle in the card header, the discovery and refresh buttons, the status
// line and one item per device. Every control carries the form key its pane
// handler reads; the view itself writes nothing.

#include <optional>

#include "panes/bluetooth/bluetooth_model.hpp"
#include "panes/shared/form_controls.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes {

// The page. `power_binding` is the catalogue's binding of the power toggle
// to the Bluetooth section's "bluetooth" action; it always exists, and its
// absence stops the program.
vesk_ui::WidgetBox build_bluetooth_view(const BluetoothModel& model, FormControls& controls,
                                        std::optional<vesk_actions::ActionBinding> power_binding);

// One device's item: header row, state caption and, when expanded, details.
vesk_ui::WidgetBox bluetooth_device_row(const BluetoothDevice& device, const BluetoothModel& model,
                                        FormControls& controls);

} // namespace settings::panes
