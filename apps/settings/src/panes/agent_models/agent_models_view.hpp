#pragma once

// The Agent Models pane's content, built afresh from the pane's state: the
// privacy card, the service and request progress, the accelerator, the
// recommended model with its licence, one card per local model, and the
// provider card. Buttons carry the form keys the model reads; provider
// buttons that are catalogue actions are bound to them.

#include "panes/agent_models/agent_models_model.hpp"
#include "panes/form_controls.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::agent_models {

vesk_ui::WidgetBox build_agent_models_view(AgentModelsModel& model, FormControls& controls);

// The card of hosted and compatible providers; `snapshot` is what the pane
// last read (none while it has not), so the card never asks the manager.
vesk_ui::WidgetBox build_provider_card(ProviderBufferMap& buffers, const LocalModelSnapshot* snapshot);

} // namespace settings::panes::agent_models
