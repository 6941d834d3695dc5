#pragma once

// The Agent Models pane's words and keys: labels of phases and fits, sizes,
// the actions each phase offers and the form keys of the model buttons.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/agent_models/model_snapshot.hpp"

namespace settings::panes::agent_models {

namespace keys {
inline constexpr std::string_view local_setup = "agent_models.local.setup";
inline constexpr std::string_view local_confirm = "agent_models.local.confirm";
inline constexpr std::string_view local_cancel = "agent_models.local.cancel";
inline constexpr std::string_view accelerator_setup = "agent_models.accelerator.setup";
// The "Cancel" beside the progress of a request the manager is still
// answering.
inline constexpr std::string_view request_cancel = "agent_models.request.cancel";
} // namespace keys

enum class LocalModelAction : std::uint8_t { Start, Stop, Remove, Retry, CancelDownload };

std::string_view action_verb(LocalModelAction action);
std::string_view action_label(LocalModelAction action);
// The name used in outcome sentences ("Start request accepted ...").
std::string_view action_outcome_name(LocalModelAction action);

// Keeps ASCII letters and digits; every other character (a multi-byte one
// counted once) becomes "_".
std::string sanitize_model_id(std::string_view id);
// "agent_models.local." + sanitised id + "." + verb.
std::string local_action_key(std::string_view model_id, LocalModelAction action);
// The key of the Cancel that backs out of removing a model.
std::string local_keep_key(std::string_view model_id);
// "agent-models-" + verb + "-" + the per-model key.
std::string local_action_button_id(std::string_view model_id, LocalModelAction action);

// What a phase offers, in button order. A download or installation in
// progress offers its cancellation.
std::vector<LocalModelAction> model_actions(const areas::agent_models::LocalModelPhase& phase);

std::string_view phase_label(const areas::agent_models::LocalModelPhase& phase);
std::string_view fit_label(areas::agent_models::HardwareFit fit);
// The state text of the accelerator card header.
std::string_view accelerator_state_text(const areas::agent_models::AcceleratorSetupState& state);

// Fraction done: downloaded / total bytes, or percent / 100; none when not
// known.
std::optional<float> phase_progress(const areas::agent_models::LocalModelPhase& phase);

// The two snapshots show the same page but for the figures of work under
// way (bytes fetched, percent installed, the installer's current step), so
// the page can be brought up to date in place instead of built afresh.
bool differs_only_in_progress(const areas::agent_models::LocalModelSnapshot& before, const areas::agent_models::LocalModelSnapshot& after);

// Bytes as GiB with one decimal: "1.5 GiB".
std::string format_gib(std::uint64_t bytes);
// A whole GiB count: "32 GiB".
std::string whole_gib(std::uint16_t gib);

} // namespace settings::panes::agent_models
