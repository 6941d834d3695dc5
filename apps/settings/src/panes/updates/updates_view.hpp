#pragma once

// The Updates pane's widget tree, built afresh from the model: the status
// line, the overview, software updates, device firmware and its history,
// the details with the update settings, recovery health, the way back to
// the previous image and how updates work. Every control that changes
// something is bound to its action of the Updates section, so a click
// becomes an update operation that reaches the pane as a command.

#include "collab_doc/document.hpp"
#include "panes/shared/form_controls.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/shared/reveal_memory.hpp"
#include "panes/updates/updates_model.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::updates {

// The status line and a newly staged update are brought into view when
// they appear, wherever the page stands.
vesk_ui::WidgetBox build_updates_view(const UpdatesModel& model, const collab_doc::Document& form,
                                      FormControls& toggles, choices::ChoiceControls& choices, RevealMemory& shown);

} // namespace settings::panes::updates
