#pragma once

// Checks of device-local operations against the live state of the device,
// run before a pane is asked to perform one. Each reads the live state only
// for a request that needs it. A refusal is the sentence shown to the person
// who asked; nothing has been changed when it is given.

#include <array>
#include <optional>
#include <string_view>

#include "actions/agent_operations.hpp"
#include "actions/audio_operation.hpp"
#include "actions/connectivity_operations.hpp"
#include "actions/display_operation.hpp"
#include "actions/system_operations.hpp"
#include "base/result.hpp"
#include "executor/live_state.hpp"

namespace settings::executor {

// The choice labels the sections offer; an operation naming anything else
// was not made from them.
inline constexpr std::array<std::string_view, 3> update_schedules = {"System schedule", "Daily", "Weekly"};
inline constexpr std::array<std::string_view, 3> power_profiles = {"Power Saver", "Balanced", "Performance"};
inline constexpr std::array<std::string_view, 6> blank_and_lock_timeouts = {
    "1 minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "Never"};
inline constexpr std::array<std::string_view, 7> suspend_timeouts = {
    "5 minutes", "10 minutes", "15 minutes", "30 minutes", "45 minutes", "1 hour", "Never"};
inline constexpr std::array<std::string_view, 4> suspend_targets = {"default", "saver", "balanced", "performance"};
inline constexpr std::array<std::string_view, 3> power_actions = {"Suspend", "Lock screen", "Do nothing"};
inline constexpr std::array<std::string_view, 3> night_light_warmths = {
    "Subtle \u00b7 4500 K", "Warm \u00b7 3700 K", "Very warm \u00b7 2800 K"};
inline constexpr std::array<std::string_view, 5> display_scales = {"100%", "125%", "150%", "175%", "200%"};
inline constexpr std::array<std::string_view, 4> display_orientations = {"Landscape", "Portrait right",
                                                                         "Upside down", "Portrait left"};
inline constexpr std::string_view system_colour_profile = "System default";
inline constexpr std::size_t max_display_label_bytes = 160;

// A level of audio or brightness: finite and from 0 to 1 inclusive.
bool is_level(double value);

// The live output with that connector, or "live display capabilities are
// unavailable" (no snapshot) / "display output is no longer available".
vesk::Result<settings_store::hardware::OutputDescriptor> find_live_output(
    const std::optional<settings_store::hardware::DisplayHardwareSnapshot>& snapshot, std::string_view connector);

vesk::Status validate_update_operation(const actions::UpdateOperation& operation);
vesk::Status validate_power_operation(const actions::PowerOperation& operation, LiveState& live);
vesk::Status validate_network_operation(const actions::NetworkOperation& operation, LiveState& live);
vesk::Status validate_bluetooth_operation(const actions::BluetoothOperation& operation, LiveState& live);
vesk::Status validate_printer_operation(const actions::PrinterOperation& operation, LiveState& live);
vesk::Status validate_audio_operation(const actions::AudioOperation& operation,
                                      const media::audio::AudioGraph& graph);
// As above, reading the audio graph only for a request that names a device
// or a stream.
vesk::Status validate_audio_operation(const actions::AudioOperation& operation, LiveState& live);
vesk::Status validate_display_operation(
    const actions::DisplayOperation& operation,
    const std::optional<settings_store::hardware::DisplayHardwareSnapshot>& snapshot);
// As above, reading the display snapshot only for a request about one output.
vesk::Status validate_display_operation(const actions::DisplayOperation& operation, LiveState& live);
// The user must be one of the device's people; the signed-in user cannot be
// removed.
vesk::Status validate_user_operation(const actions::UserOperation& operation, LiveState& live);
// Model ids and revisions reach the model manager's command line: they must
// be plain identifiers ("org/model" allowed) that cannot be read as an
// option or step out of a folder.
vesk::Status validate_agent_model_operation(const actions::AgentModelOperation& operation);

} // namespace settings::executor
