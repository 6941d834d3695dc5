#pragma once

// The Devices & Sync and Agent Models sections as the catalogue offers them.
//
// Calls the catalogue makes, one per section, each built afresh per request
// from live state (the section resource without its leading "open" action):
//   section_actions::personal::device_mesh_section(workspaces)
//       workspaces: the Devices & Sync pane's workspace list, read with the
//       default relay configuration
//   section_actions::personal::agent_models_section(providers, snapshot)
//       providers: agent_provider_config::ProviderConfig::load()
//       snapshot: the model manager's snapshot, or the error of asking it

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/provider_config.hpp"
#include "base/result.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::personal {

// One workspace known on this device.
struct MeshWorkspace {
    std::uint64_t id = 0;
    std::string name;
};

// What the catalogue reads of the local model manager's snapshot.
enum class HardwareFit : std::uint8_t { Excellent, Good, Tight, Unsupported };
enum class AcceleratorSetupState : std::uint8_t { Available, Queued, Staging, RestartRequired, Active, Error };
enum class ModelPhase : std::uint8_t { Downloading, Installing, Ready, Error };

struct ModelPackage {
    std::string id;
    std::string name;
    std::string revision;
};

struct InstalledModel {
    ModelPackage package;
    ModelPhase phase = ModelPhase::Downloading;
    bool running = false; // meaningful in the ready phase
};

struct LocalModelSnapshot {
    HardwareFit fit = HardwareFit::Good;
    std::optional<ModelPackage> recommended;
    std::vector<InstalledModel> installed;
    std::optional<AcceleratorSetupState> accelerator;
    // The manager has not answered yet: nothing above is known, and the list
    // says so instead of looking like a machine without models.
    bool loading = false;
};

// "settings.section:devices_sync": role, replication, the four service
// toggles and the ten continuity toggles, then the pane's buttons (pair a
// home server or a personal device, rename or remove a home server by node
// id, revoke a trusted device by public key); one child per workspace (at
// most 256) with its "set-available" toggle.
vesk_actions::Resource device_mesh_section(const std::vector<MeshWorkspace>& workspaces);

// "settings.section:agent_models" (kind "settings.agent-models"): the two
// "add-" actions and, by the snapshot, "stage-accelerator"; children: the
// providers other than this device's own, the recommended package and the
// installed models; while the snapshot is loading, one "settings.status"
// child that says so.
vesk_actions::Resource agent_models_section(const agent_provider_config::ProviderConfig& providers,
                                            const vesk::Result<LocalModelSnapshot>& snapshot);

// The workspace child "settings.device-mesh-workspace:<id>" (id in decimal)
// among `resources`; none when no resource has that id.
const vesk_actions::Resource* find_workspace_resource(const std::vector<vesk_actions::Resource>& resources,
                                                      std::uint64_t workspace_id);

// Devices & Sync pane: the role and replication dropdowns ("role",
// "replication"), the service and continuity toggles by verb, and a
// workspace's availability toggle. None when the action is missing.
std::optional<vesk_actions::ActionBinding> device_mesh_choice_binding(std::string_view verb);
std::optional<vesk_actions::ActionBinding> device_mesh_toggle_binding(std::string_view verb);
std::optional<vesk_actions::ActionBinding> workspace_availability_binding(const std::vector<MeshWorkspace>& workspaces,
                                                                          std::uint64_t workspace_id);
// The same on a section the caller built once (`device_mesh_section`), for
// a view that binds many controls at a time.
std::optional<vesk_actions::ActionBinding> device_mesh_choice_binding(const vesk_actions::Resource& section,
                                                                      std::string_view verb);
std::optional<vesk_actions::ActionBinding> device_mesh_toggle_binding(const vesk_actions::Resource& section,
                                                                      std::string_view verb);
std::optional<vesk_actions::ActionBinding> workspace_availability_binding(const vesk_actions::Resource& section,
                                                                          std::uint64_t workspace_id);

// Agent Models pane buttons by button id ("agent-models-add-anthropic",
// "agent-models-remove-provider-" + provider id, ...), on the section the
// pane was given; none for an unknown id or a provider that has no child.
std::optional<vesk_actions::ActionBinding> agent_provider_binding(const vesk_actions::Resource& section,
                                                                  std::string_view button_id);

// A local model's action by verb ("start", "stop", "retry"), as the
// catalogue offers it for the model in `model`'s state; none when it is not
// offered there.
std::optional<vesk_actions::ActionBinding> local_model_binding(const InstalledModel& model, std::string_view verb);

} // namespace settings::section_actions::personal
