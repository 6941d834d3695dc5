#pragma once

#include "settings_store/hardware/display_config.hpp"
#include "sim/machine.hpp"

namespace sim {

// The outputs as the compositor drives them once `config` is applied: each
// configured output's mode (when it offers it), position, scale, and
// whether it is on and primary.
void apply_display_config(Json& state, const settings_store::hardware::DisplayConfig& config);

} // namespace sim
