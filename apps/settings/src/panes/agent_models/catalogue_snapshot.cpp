/*
 * Reduces the model manager's snapshot to the types the action catalogue offers actions from. The
 * catalogue_snapshot overloads nest: the one taking an optional settles the missing answer and
 * passes on to the one taking a Result, which hands an error through and otherwise calls the plain
 * conversion. That one converts each installed model with catalogue_model.
 */
#include "panes/agent_models/catalogue_snapshot.hpp"

namespace settings::panes::agent_models {

using areas::agent_models::LocalModelSnapshot;
using areas::agent_models::is_running;

namespace personal = section_actions::personal;

section_actions::personal::InstalledModel catalogue_model(const areas::agent_models::InstalledLocalModel& model)
{
    personal::InstalledModel entry;
    entry.package = {model.package.id, model.package.name, model.package.revision};
    // The variant's index is cast straight to the enum, so ModelPhase must list its phases in the
    // order of the alternatives in model.phase.value. Reordering one side alone still compiles and
    // mislabels phases.
    entry.phase = static_cast<personal::ModelPhase>(model.phase.value.index());
    entry.running = is_running(model.phase);
    return entry;
}

section_actions::personal::LocalModelSnapshot catalogue_snapshot(const LocalModelSnapshot& snapshot)
{
    personal::LocalModelSnapshot out;
    out.fit = static_cast<personal::HardwareFit>(snapshot.hardware.fit);
    if (snapshot.recommendation)
        out.recommended = personal::ModelPackage{snapshot.recommendation->id, snapshot.recommendation->name,
                                                 snapshot.recommendation->revision};
    for (const auto& model : snapshot.models)
        out.installed.push_back(catalogue_model(model));
    // Cast by index as well, so the same order rule holds; without a setup, out.accelerator keeps
    // its default.
    if (snapshot.accelerator_setup)
        out.accelerator = static_cast<personal::AcceleratorSetupState>(snapshot.accelerator_setup->status.value.index());
    return out;
}

vesk::Result<section_actions::personal::LocalModelSnapshot> catalogue_snapshot(
    const vesk::Result<LocalModelSnapshot>& snapshot)
{
    if (!snapshot)
        return std::unexpected(snapshot.error());
    return catalogue_snapshot(*snapshot);
}

vesk::Result<section_actions::personal::LocalModelSnapshot> catalogue_snapshot(
    const std::optional<vesk::Result<LocalModelSnapshot>>& snapshot)
{
    if (!snapshot) {
        section_actions::personal::LocalModelSnapshot loading;
        loading.loading = true;
        return loading;
    }
    return catalogue_snapshot(*snapshot);
}

} // namespace settings::panes::agent_models
