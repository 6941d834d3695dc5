#pragma once

// The Sound pane's widget tree: the Output and Input cards, the sound
// cards' profiles and codecs, and the playing and recording applications.
// Built afresh from the model and the form whenever the pane's structure
// changes; every control is bound to its catalogue action.

#include "collab_doc/document.hpp"
#include "panes/sound/sound_controls.hpp"
#include "panes/sound/sound_model.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::sound {

vesk_ui::WidgetBox build_sound_view(const SoundModel& model, const collab_doc::Document& form,
                                    SoundControls& controls);

// "Input activity: 13%" for a meter level of 0.125.
std::string input_activity_text(float level);

} // namespace settings::panes::sound
