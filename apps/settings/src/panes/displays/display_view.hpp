#pragma once

// The Displays pane's widget tree, built afresh from the model and the form:
// the outputs with their arrangement, brightness and Night Light, one card
// per output, and the card of the staged display change.

#include "panes/displays/display_controls.hpp"
#include "panes/displays/display_model.hpp"
#include "panes/shared/form_controls.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::display {

// While a display change is in hand (staged, awaiting confirmation,
// applying, refused) its card stays in view wherever the page stands.
vesk_ui::WidgetBox build_display_view(const DisplayModel& model, const collab_doc::Document& form,
                                      FormControls& toggles, ChoiceControls& choices);

} // namespace settings::panes::display
