/*
 * Turns the audio section of the machine state into a graph of nodes, streams and cards, and
 * writes the user's changes back to that section. Reading goes through a query on constant state;
 * each change runs in a callback that finds its entry, checks it and only then assigns. Lookups go
 * by the entry's id, except that routing matches a node's serial. Nothing is cached between calls,
 * so pointers into the state stay inside the callback that obtained them.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "graph_state.hpp"
#include "sim/audio_state.hpp"
#include "sim_backend/media_audio.hpp"
#include "sim/machine.hpp"

namespace media::audio {

namespace {

using detail::Json;

// Converts a sink or source entry, filling gaps with fallbacks: the node name for a missing
// display name, two channels for a missing count. `default_id` is the stored choice, which may
// name a node that is not in the list.
AudioNode to_node(const Json& entry, std::optional<std::uint32_t> default_id)
{
    AudioNode node;
    node.id = detail::id_of(entry).value_or(0);
    node.node_name = sim::text(entry, "node_name");
    node.name = sim::text(entry, "name", node.node_name);
    node.codec = sim::optional_text(entry, "codec");
    node.channels = detail::id_of(entry, "channels").value_or(2);
    // Routing uses the serial where there is one. A node with id 45 and serial 312 gets route
    // target 312; without a serial it gets 45. route_stream must use the same rule to find the
    // node again.
    node.route_target = detail::id_of(entry, "serial").value_or(node.id);
    node.is_default = default_id && *default_id == node.id;
    return node;
}

// Converts a stream entry; one that does not say whether it plays or records counts as playback,
// the same default route_stream uses.
AudioStream to_stream(const Json& entry)
{
    AudioStream stream;
    stream.id = detail::id_of(entry).value_or(0);
    stream.playback = sim::flag(entry, "playback", true);
    stream.app = sim::text(entry, "app");
    stream.detail = sim::optional_text(entry, "detail");
    stream.target = detail::id_of(entry, "target");
    // Without a stored volume the stream keeps the initial value of AudioStream.
    if (auto volume = sim::optional_number(entry, "volume"))
        stream.volume = static_cast<float>(*volume);
    stream.muted = sim::flag(entry, "muted");
    return stream;
}

AudioCard to_card(const Json& entry)
{
    AudioCard card;
    card.id = detail::id_of(entry).value_or(0);
    card.name = sim::text(entry, "name");
    for (const auto& profile : sim::list_at(entry, "profiles"))
        card.profiles.push_back(AudioProfile{sim::text(profile, "name"), detail::id_of(profile, "index").value_or(0),
                                             sim::flag(profile, "available")});
    card.active_profile = detail::id_of(entry, "active_profile");
    return card;
}

// Finds the stream to change and returns a pointer into the state itself, so assignments through
// it are the change. The pointer must not be kept past the callback or past a change to the
// streams list.
vesk::Result<Json*> stream_of(Json& audio, std::uint32_t id)
{
    Json* stream = sim::find_by_number(sim::list_at(audio, "streams"), "id", id);
    if (stream == nullptr)
        return vesk::fail(fmt::format("No audio stream {}", id));
    return stream;
}

// Shared by outputs and inputs: `list` is where the node must be, `key` is where its id is stored,
// and `kind` only words the error, as in "No audio output 51".
vesk::Status set_default(sim::Machine& machine, std::string_view call, std::string_view list, std::string_view key,
                         std::uint32_t id, std::string_view kind)
{
    return machine.change(call, [&](Json& state) -> vesk::Status {
        auto audio = VESK_TRY(detail::section(state));
        const Json* node = sim::find_by_number(sim::list_at(*audio, list), "id", id);
        // A node can be listed but not present, such as that of a disconnected headset, and is
        // refused like an unknown id. The check comes before the assignment, so a failure leaves
        // the old default in place.
        if (node == nullptr || !sim::audio_node_present(state, *node))
            return vesk::fail(fmt::format("No audio {} {}", kind, id));
        (*audio)[std::string(key)] = id;
        return {};
    });
}

} // namespace

SimEnumerator::SimEnumerator(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

AudioGraph SimEnumerator::enumerate()
{
    auto graph = machine_->query<AudioGraph>("media.enumerate", [](const Json& state) -> vesk::Result<AudioGraph> {
        AudioGraph out;
        auto audio = VESK_TRY(detail::section(state));
        // When the chosen default is gone (headset switched off), the first
        // remaining node stands in, as the session manager does.
        auto add_nodes = [&](std::string_view list, std::string_view default_key, std::vector<AudioNode>& nodes) {
            // The lambda runs once for sinks and once for sources, so each list gets its own
            // default.
            auto chosen = detail::id_of(*audio, default_key);
            for (const auto& node : sim::list_at(*audio, list))
                if (sim::audio_node_present(state, node))
                    nodes.push_back(to_node(node, chosen));
            bool found = std::any_of(nodes.begin(), nodes.end(), [](const AudioNode& n) { return n.is_default; });
            // Only the returned graph is marked; the stored id stays. With a stored default of 45
            // and only 51 and 60 present, 51 is marked, and once 45 is present again it is the
            // default again. With no nodes there is no default.
            if (!found && !nodes.empty())
                nodes.front().is_default = true;
        };
        add_nodes("sinks", "default_sink", out.sinks);
        add_nodes("sources", "default_source", out.sources);
        for (const auto& entry : sim::list_at(*audio, "streams")) {
            // Streams are listed without a presence check on their target, so a stream can name a
            // node that is missing from the graph.
            auto stream = to_stream(entry);
            (stream.playback ? out.playback_streams : out.recording_streams).push_back(std::move(stream));
        }
        for (const auto& card : sim::list_at(*audio, "cards"))
            out.devices.push_back(to_card(card));
        return out;
    });
    // An unreadable graph is an empty one: the panes fall back on their own.
    return graph ? std::move(*graph) : AudioGraph{};
}

SimGraphControl::SimGraphControl(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

vesk::Status SimGraphControl::set_default_sink(std::uint32_t id)
{
    return set_default(*machine_, "media.set_default_sink", "sinks", "default_sink", id, "output");
}

vesk::Status SimGraphControl::set_default_source(std::uint32_t id)
{
    return set_default(*machine_, "media.set_default_source", "sources", "default_source", id, "input");
}

// Points a stream at a node given by route target. The first present node that matches wins, and a
// node of the wrong direction is never considered.
vesk::Status SimGraphControl::route_stream(std::uint32_t stream_id, std::uint32_t route_target)
{
    return machine_->change("media.route_stream", [&](Json& state) -> vesk::Status {
        auto audio = VESK_TRY(detail::section(state));
        auto stream = VESK_TRY(stream_of(*audio, stream_id));
        // A playback stream goes to a sink, a recording stream comes from a source.
        auto list = sim::flag(*stream, "playback", true) ? "sinks" : "sources";
        for (const auto& node : sim::list_at(*audio, list)) {
            if (!sim::audio_node_present(state, node))
                continue;
            // Same fallback as in to_node, so the value a caller got from enumerate() matches
            // here. A sink with id 51 and serial 340 is found by 340, and 51 is then stored as the
            // target, because the state refers to nodes by id.
            auto target = detail::id_of(node, "serial").value_or(detail::id_of(node).value_or(0));
            if (target == route_target) {
                (*stream)["target"] = detail::id_of(node).value_or(0);
                return {};
            }
        }
        return vesk::fail(fmt::format("No audio device with route target {} for stream {}", route_target, stream_id));
    });
}

// Clears the chosen target by writing null, keeping the key in the entry.
vesk::Status SimGraphControl::unroute_stream(std::uint32_t stream_id)
{
    return machine_->change("media.unroute_stream", [&](Json& state) -> vesk::Status {
        auto audio = VESK_TRY(detail::section(state));
        auto stream = VESK_TRY(stream_of(*audio, stream_id));
        (*stream)["target"] = nullptr;
        return {};
    });
}

vesk::Status SimGraphControl::set_node_volume(std::uint32_t stream_id, float volume)
{
    // NaN is false in both range comparisons, so it needs the isfinite test to be refused. 0 and 1
    // themselves are accepted, and a bad value is turned away before the machine is asked for a
    // change.
    if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f)
        return vesk::fail("Stream volume must be between 0 and 1");
    return machine_->change("media.set_node_volume", [&](Json& state) -> vesk::Status {
        auto audio = VESK_TRY(detail::section(state));
        auto stream = VESK_TRY(stream_of(*audio, stream_id));
        (*stream)["volume"] = volume;
        return {};
    });
}

vesk::Status SimGraphControl::set_node_mute(std::uint32_t stream_id, bool muted)
{
    return machine_->change("media.set_node_mute", [&](Json& state) -> vesk::Status {
        auto audio = VESK_TRY(detail::section(state));
        auto stream = VESK_TRY(stream_of(*audio, stream_id));
        (*stream)["muted"] = muted;
        return {};
    });
}

// Switches a card to another profile. The card, the profile and its availability are checked in
// that order before the one assignment, so a refused call leaves the active profile as it was.
vesk::Status SimGraphControl::set_device_profile(std::uint32_t device, std::uint32_t index)
{
    return machine_->change("media.set_device_profile", [&](Json& state) -> vesk::Status {
        auto audio = VESK_TRY(detail::section(state));
        Json* card = sim::find_by_number(sim::list_at(*audio, "cards"), "id", device);
        if (card == nullptr)
            return vesk::fail(fmt::format("No sound card {}", device));
        const Json* profile = sim::find_by_number(sim::list_at(*card, "profiles"), "index", index);
        if (profile == nullptr)
            return vesk::fail(fmt::format("{} has no profile {}", sim::text(*card, "name"), index));
        if (!sim::flag(*profile, "available"))
            return vesk::fail(fmt::format("The profile {} is not available now", sim::text(*profile, "name")));
        (*card)["active_profile"] = index;
        return {};
    });
}

} // namespace media::audio
