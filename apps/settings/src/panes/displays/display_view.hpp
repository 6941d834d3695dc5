#pragma once

// The Displays pane's widget tree, built afresh from the model and the form:
// the outputs with their arrangement, brightness and Night Light, one card
// per output, and the card of the staged display change.

#include <memory>

#include "panes/displays/display_controls.hpp"
#include "panes/displays/display_model.hpp"
#include "panes/shared/form_controls.hpp"
#include "vesk_ui/reveal.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::display {

// `answer_wish`: the wish that the change card's buttons (Apply, or Keep
// and Revert now) be seen, made when a change came to wait for them; the
// page's view scrolls the least that shows them whole.
vesk_ui::WidgetBox build_display_view(const DisplayModel& model, const collab_doc::Document& form,
                                      FormControls& toggles, ChoiceControls& choices,
                                      const std::shared_ptr<vesk_ui::RevealRequest>& answer_wish = nullptr);

} // namespace settings::panes::display
