#pragma once

// The Devices & Sync section's controls and texts, built afresh from the
// model whenever it asks for a new tree.

#include <string>
#include <vector>

#include "collab_doc/document.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/devices_sync/mesh_model.hpp"
#include "panes/shared/form_controls.hpp"
#include "settings_store/roaming_provenance.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::device_mesh {

// Labels of the role and replication choices, in dropdown order.
extern const std::vector<std::string> role_options;
extern const std::vector<std::string> replication_options;

std::string role_label(vesk_relay::DeviceRole role);
std::string policy_label(vesk_relay::ReplicationPolicy policy);
// The policy the "Files" row shows: the first binding's, on demand without one.
vesk_relay::ReplicationPolicy current_policy(const vesk_relay::RelayConfig& config);

// Form keys of the catalogue-bound controls, whose shown value the pane
// keeps equal to the model's.
inline constexpr std::string_view role_key = "device_mesh.role";
inline constexpr std::string_view replication_key = "device_mesh.replication";
std::string continuity_toggle_key(std::string_view name); // "device_mesh.continuity." + name
std::string workspace_toggle_key(std::uint64_t id);       // "device_mesh.workspace.<id>"

// Writes the model's values at the bound controls' keys.
void publish_bound_values(const MeshModel& model, collab_doc::Document& form);

std::string provenance_source_label(const settings_store::roaming_provenance::Source& source);
std::string roaming_provenance_line(const settings_store::roaming_provenance::Source& source,
                                    const std::vector<settings_store::roaming_provenance::Source>& differing);

// The first personal device that is neither this one nor revoked (the
// Continuity target) and the first that is this one and not revoked.
const ::device_mesh::PersonalDevice* continuity_target(const MeshModel& model);
const ::device_mesh::PersonalDevice* continuity_source(const MeshModel& model);

// The availability text of a home peer and its badge (text, tone).
std::string peer_status_text(const MeshModel& model, const HomePeer& peer);
std::pair<std::string, std::uint8_t> peer_badge(const std::string& status);

// The hint of a capability's row.
std::string capability_hint(const MeshModel& model, const CapabilityInfo& info);

vesk_ui::WidgetBox build_mesh_view(const MeshModel& model, FormControls& controls, choices::ChoiceControls& choices,
                                   const collab_doc::Document& form);

} // namespace settings::panes::device_mesh
