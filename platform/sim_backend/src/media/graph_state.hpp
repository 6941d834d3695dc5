#pragma once

// Reading the machine's audio section. Private to this library.

#include <cstdint>
#include <optional>

#include "base/result.hpp"
#include "sim/state_json.hpp"

namespace media::audio::detail {

using sim::Json;

inline constexpr std::string_view no_service = "PipeWire is not running";

vesk::Result<const Json*> section(const Json& state);
vesk::Result<Json*> section(Json& state);
std::optional<std::uint32_t> id_of(const Json& entry, std::string_view key = "id");
const Json* node_by_name(const Json& audio, std::string_view list, std::string_view node_name);

} // namespace media::audio::detail
