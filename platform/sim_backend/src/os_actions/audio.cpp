/*
 * Answers volume and mute requests by reading and editing the `audio` section of the machine's
 * JSON state. Getters run inside `machine_->query` and setters inside `machine_->change`, and the
 * node is looked up within that callback, so its pointer is used on the same state it came from.
 * Calls without a node id act on the default sink; the `_of` calls take an id and look through
 * sinks, then sources. Setters take a percentage, while the state and the getters hold a fraction
 * from 0 to 1.
 */
#include "sim_backend/audio.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "sim/audio_state.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::audio {

namespace {

using sim::Json;

// Checking the section first keeps "PipeWire is not running" apart from a running server that has
// no default output.
vesk::Result<Json*> default_sink(Json& state)
{
    VESK_TRY_VOID(sim::member(state, "audio", "PipeWire is not running"));
    Json* sink = sim::default_audio_node(state, "sinks", "default_sink");
    if (sink == nullptr)
        return vesk::fail("No default audio output");
    return sink;
}

// Sinks are searched before sources, so a present sink wins if an id occurs in both lists. A node
// that is found but not present does not end the search, and ends up with the same error as an
// unknown id.
vesk::Result<Json*> node_by_id(Json& state, std::uint32_t node_id)
{
    Json* audio = VESK_TRY(sim::member(state, "audio", "PipeWire is not running"));
    for (std::string_view list : {"sinks", "sources"}) {
        Json* node = sim::find_by_number(sim::list_at(*audio, list), "id", node_id);
        if (node != nullptr && sim::audio_node_present(state, *node))
            return node;
    }
    return vesk::fail(fmt::format("No audio device {}", node_id));
}

// Both bounds are inclusive; NaN and infinities are refused.
bool valid_percent(float percent) { return std::isfinite(percent) && percent >= 0.0f && percent <= 100.0f; }

} // namespace

SimAudio::SimAudio(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

vesk::Result<VolumeState> SimAudio::get_volume_state()
{
    return machine_->query<VolumeState>("audio.get_volume_state", [](const Json& state) -> vesk::Result<VolumeState> {
        VESK_TRY_VOID(sim::member(state, "audio", "PipeWire is not running"));
        const Json* sink = sim::default_audio_node(state, "sinks", "default_sink");
        if (sink == nullptr)
            return vesk::fail("No default audio output");
        // A sink without a volume reads as 0.5. Stored values outside the range are clamped, so
        // 1.4 is reported as 1.0.
        return VolumeState{static_cast<float>(std::clamp(sim::number(*sink, "volume", 0.5), 0.0, 1.0)),
                           sim::flag(*sink, "muted")};
    });
}

vesk::Result<VolumeState> SimAudio::get_volume_state_of(std::uint32_t node_id)
{
    // Shares its operation name with the default-sink getter, so the name alone does not tell the
    // two apart. The search follows the order of `node_by_id`, which needs a mutable state and
    // cannot be called here.
    return machine_->query<VolumeState>("audio.get_volume_state", [&](const Json& state) -> vesk::Result<VolumeState> {
        const Json* audio = VESK_TRY(sim::member(state, "audio", "PipeWire is not running"));
        for (std::string_view list : {"sinks", "sources"}) {
            const Json* node = sim::find_by_number(sim::list_at(*audio, list), "id", node_id);
            if (node != nullptr && sim::audio_node_present(state, *node))
                return VolumeState{static_cast<float>(std::clamp(sim::number(*node, "volume", 0.5), 0.0, 1.0)),
                                   sim::flag(*node, "muted")};
        }
        return vesk::fail(fmt::format("No audio device {}", node_id));
    });
}

vesk::Status SimAudio::set_mute(bool muted)
{
    return machine_->change("audio.set_mute", [&](Json& state) -> vesk::Status {
        // Leaves `volume` alone, so unmuting brings back the earlier level.
        auto sink = VESK_TRY(default_sink(state));
        (*sink)["muted"] = muted;
        return {};
    });
}

vesk::Status SimAudio::set_volume(float percent)
{
    // Checked before `change` is entered, so a bad value is refused without touching the machine.
    if (!valid_percent(percent))
        return vesk::fail("Volume must be between 0 and 100 percent");
    return machine_->change("audio.set_volume", [&](Json& state) -> vesk::Status {
        // The percentage is rounded to two decimals and stored as a fraction: 33.333 becomes
        // 3333.3, rounds to 3333 and is stored as 0.3333.
        auto sink = VESK_TRY(default_sink(state));
        (*sink)["volume"] = std::round(static_cast<double>(percent) * 100.0) / 10000.0;
        return {};
    });
}

vesk::Status SimAudio::set_mute_of(std::uint32_t node_id, bool muted)
{
    return machine_->change("audio.set_mute", [&](Json& state) -> vesk::Status {
        auto node = VESK_TRY(node_by_id(state, node_id));
        (*node)["muted"] = muted;
        return {};
    });
}

vesk::Status SimAudio::set_volume_of(std::uint32_t node_id, float percent)
{
    if (!valid_percent(percent))
        return vesk::fail("Volume must be between 0 and 100 percent");
    return machine_->change("audio.set_volume", [&](Json& state) -> vesk::Status {
        // Same rounding as `set_volume`, so both setters store equal fractions for equal
        // percentages.
        auto node = VESK_TRY(node_by_id(state, node_id));
        (*node)["volume"] = std::round(static_cast<double>(percent) * 100.0) / 10000.0;
        return {};
    });
}

} // namespace os_actions::audio
