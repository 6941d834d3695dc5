#pragma once

// Which audio nodes the machine has right now; shared by the audio graph and
// the volume service so both see the same default. Included only from .cpp
// files.

#include <string_view>

#include "sim/state_json.hpp"

namespace sim {

// A node of a sound card exists under the card profiles that provide it; a
// Bluetooth node while its device is connected.
bool audio_node_present(const Json& state, const Json& node);

// The default sink or source ("sinks"/"default_sink", "sources"/
// "default_source"): the chosen one while present, else the first present
// node, as the session manager falls back when a headset goes away.
const Json* default_audio_node(const Json& state, std::string_view list, std::string_view default_key);
Json* default_audio_node(Json& state, std::string_view list, std::string_view default_key);

} // namespace sim
