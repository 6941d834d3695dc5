#pragma once

// The display hardware snapshot the machine reports for its outputs.
// Included only from .cpp files: it pulls in the JSON library.

#include "settings_store/hardware/display.hpp"
#include "sim/machine.hpp"

namespace sim {

// What the machine's display state says about its outputs, as the
// compositor reports it: one graphics card ("card0") holding every output.
// A damaged entry is left out rather than failing the whole report.
settings_store::hardware::DisplayHardwareSnapshot display_snapshot_of(const Json& state);

} // namespace sim
