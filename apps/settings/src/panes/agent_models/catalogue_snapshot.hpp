#pragma once

// The part of the model manager's snapshot the action catalogue offers
// actions from.

#include <optional>

#include "base/result.hpp"
#include "areas/agent_models/model_snapshot.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"

namespace settings::panes::agent_models {

// One installed model as the catalogue offers its actions.
section_actions::personal::InstalledModel catalogue_model(const areas::agent_models::InstalledLocalModel& model);
section_actions::personal::LocalModelSnapshot catalogue_snapshot(const areas::agent_models::LocalModelSnapshot& snapshot);
vesk::Result<section_actions::personal::LocalModelSnapshot> catalogue_snapshot(
    const vesk::Result<areas::agent_models::LocalModelSnapshot>& snapshot);
// None: the manager has not answered yet, so the snapshot is `loading`.
vesk::Result<section_actions::personal::LocalModelSnapshot> catalogue_snapshot(
    const std::optional<vesk::Result<areas::agent_models::LocalModelSnapshot>>& snapshot);

} // namespace settings::panes::agent_models
