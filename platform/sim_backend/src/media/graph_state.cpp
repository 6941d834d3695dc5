/*
 * Finds the audio section and reads ids and named nodes out of it, for the graph and the runtime
 * alike.
 */
#include "graph_state.hpp"

namespace media::audio::detail {

vesk::Result<const Json*> section(const Json& state) { return sim::member(state, "audio", no_service); }
vesk::Result<Json*> section(Json& state) { return sim::member(state, "audio", no_service); }

std::optional<std::uint32_t> id_of(const Json& entry, std::string_view key)
{
    auto value = sim::optional_int(entry, key);
    // Refuses what does not fit in 32 bits instead of wrapping: 4294967296 would otherwise become
    // id 0.
    if (!value || *value < 0 || *value > 0xffffffffLL)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

const Json* node_by_name(const Json& audio, std::string_view list, std::string_view node_name)
{
    return sim::find_by(sim::list_at(audio, list), "node_name", node_name);
}

} // namespace media::audio::detail
