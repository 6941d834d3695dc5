#pragma once

// The Region & Formats pane's content: the "Formats" card of six
// dropdowns, the "Preview" card and the "Shared with your apps" note.

#include "collab_doc/document.hpp"
#include "panes/shared/choice_controls.hpp"
#include "prefs/sections.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::region {

// `status` is the place of the pane's message (see widgets::message_slot).
vesk_ui::WidgetBox build_region_view(const prefs::Locale& locale, const collab_doc::Document& form,
                                     choices::ChoiceControls& choices, vesk_ui::WidgetBox status);

} // namespace settings::panes::region
