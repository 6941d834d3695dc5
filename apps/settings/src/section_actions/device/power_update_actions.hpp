#pragma once

// The Power and Updates sections as the catalogue offers them.
//
// Calls the catalogue makes, one per section, each built afresh per request:
//   section_actions::device::power_section(battery) -> vesk_actions::Resource
//   section_actions::device::updates_section() -> vesk_actions::Resource
// Both return the section resource without its leading "open" action.

#include <optional>
#include <string_view>
#include <vector>

#include "os_actions/battery.hpp"
#include "os_actions/power.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::device {

// "settings.section:power": eleven actions, and "set-charge-cap" last when
// the battery offers a charge cap. The profile choices are those the
// profile service offers; all three where it could not be asked (a request
// then fails with the service's own sentence).
vesk_actions::Resource power_section(os_actions::battery::Battery& battery, os_actions::power::Power* power = nullptr);
vesk_actions::Resource power_section_from(const std::optional<os_actions::battery::ChargeCapability>& capability,
                                          const std::vector<os_actions::power::PowerProfile>* offered = nullptr);

// The privileged charge-cap action: one "percent" choice per supported
// percentage ("80%"); the limit in force is the fallback.
vesk_actions::ActionSpec charge_cap_spec(const os_actions::battery::ChargeCapability& capability);

// "settings.section:updates".
vesk_actions::Resource updates_section();

// Power pane: the automatic-suspend toggle ("auto_suspend").
std::optional<vesk_actions::ActionBinding> power_unit_binding();
// Power pane dropdowns, by verb ("profile", "suspend-after", ..., "critical").
std::optional<vesk_actions::ActionBinding> power_control_binding(std::string_view verb);
// Power pane: the charge-cap dropdown, on the capability the pane read.
std::optional<vesk_actions::ActionBinding> charge_cap_binding(const os_actions::battery::ChargeCapability& capability);
// Updates pane: the automatic-updates and metered toggles.
std::optional<vesk_actions::ActionBinding> updates_control_binding(std::string_view verb);
// Updates pane: the schedule dropdown.
std::optional<vesk_actions::ActionBinding> update_schedule_binding();
// Updates pane buttons by button id ("settings.updates.check", ...); none
// for an id that is not one of them.
std::optional<vesk_actions::ActionBinding> updates_unit_binding(std::string_view button_id);

} // namespace settings::section_actions::device
