#pragma once

// The Power pane's content, built afresh from the pane's state: the battery
// (or mains power) card, the other power devices, the power profile, the
// idle timeouts and the lid, power-key and critical-battery behaviour. Every
// control is bound to its action of the Power section, so a choice travels
// as a power operation and comes back to the pane as a command; the view
// itself changes nothing.

#include "collab_doc/document.hpp"
#include "panes/shared/form_controls.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/power/power_model.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::power {

// The controls' cells are taken from `toggles` and `choices`; a new cell
// starts from the value `form` holds.
vesk_ui::WidgetBox build_power_view(const PowerModel& model, const collab_doc::Document& form,
                                    FormControls& toggles, choices::ChoiceControls& choices);

} // namespace settings::panes::power
