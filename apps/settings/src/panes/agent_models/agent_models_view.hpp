#pragma once

// The Agent Models pane's content, built afresh from the pane's state: the
// privacy card, the service and request progress, the accelerator, the
// recommended model with its licence, one card per local model, and the
// provider card. Buttons carry the form keys the model reads; provider
// buttons that are catalogue actions are bound to them.

#include "panes/agent_models/agent_models_model.hpp"
#include "panes/shared/form_controls.hpp"
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/widget.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings::panes::agent_models {

// The widgets of one model's work under way, kept by the pane while the page
// they belong to is shown.
struct LiveProgress {
    std::string model_id;
    vesk_ui::ProgressBar* bar = nullptr;
    vesk_ui::Text* caption = nullptr;
};

// Presses the button with that form key, as the host's "invoke" of it does.
using ControlPress = std::function<vesk_ui::InvokeOutcome(std::string_view key)>;

// Why this device cannot set the recommended model up now (said beside the
// button, which cannot be pressed then); none when it can.
std::optional<std::string> local_setup_blocker(areas::agent_models::HardwareFit fit,
                                               const std::optional<areas::agent_models::AcceleratorSetup>& setup);

// Builds the page; `live` is filled with the widgets that show work under way.
vesk_ui::WidgetBox build_agent_models_view(AgentModelsModel& model, FormControls& controls,
                                          std::vector<LiveProgress>& live);

// Brings the progress bars and captions of `live` up to the model's
// snapshot, in place: the rest of the page, its focus and a press under way
// stay as they are.
void refresh_progress(const AgentModelsModel& model, const std::vector<LiveProgress>& live);

// The card of hosted and compatible providers; `reading` and `snapshot` are
// what the pane last read (none while it has not), so the card never reads
// a file or asks the manager.
vesk_ui::WidgetBox build_provider_card(ProviderBufferMap& buffers, const std::optional<ProviderReading>& reading,
                                       const areas::agent_models::LocalModelSnapshot* snapshot,
                                       const ControlPress& press = {});

} // namespace settings::panes::agent_models
