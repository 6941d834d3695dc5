/*
 * Reads the audio graph and changes it by running wpctl and pw-metadata. Each change follows the
 * same path: read a fresh graph, check that the stream, node or card is in it, return success if
 * the wanted state already holds, and otherwise run the tool. No graph is kept between calls, so
 * ids are checked against the present state and the options are the only data the objects hold.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "media_pipewire/pipewire_media.hpp"
#include "pipewire_tools.hpp"

namespace media_pipewire {

namespace {

using media::audio::AudioGraph;
using media::audio::AudioNode;
using media::audio::AudioStream;

// The pointer refers into the given graph and is valid only as long as that graph is; null means
// the id is in neither list.
const AudioStream* stream_in(const AudioGraph& graph, std::uint32_t id)
{
    for (const auto* streams : {&graph.playback_streams, &graph.recording_streams})
        for (const auto& stream : *streams)
            if (stream.id == id)
                return &stream;
    return nullptr;
}

class PipeWireEnumerator final : public media::audio::AudioEnumerator {
public:
    explicit PipeWireEnumerator(PipeWireOptions options) : options_(options) {}

    media::audio::AudioGraph enumerate() override
    {
        // A graph that cannot be read is an empty one; the panes show their
        // unavailable state for it.
        auto graph = read();
        return graph ? std::move(*graph) : AudioGraph{};
    }

    // Unlike enumerate, this keeps the error, so a caller can tell a failed read from a graph with
    // nothing in it.
    vesk::Result<media::audio::AudioGraph> read() override { return detail::read_graph(options_.command_limit); }

private:
    PipeWireOptions options_;
};

class PipeWireGraphControl final : public media::audio::GraphControl {
public:
    explicit PipeWireGraphControl(PipeWireOptions options) : options_(options) {}

    vesk::Status set_default_sink(std::uint32_t id) override { return set_default(id, true); }
    vesk::Status set_default_source(std::uint32_t id) override { return set_default(id, false); }

    vesk::Status route_stream(std::uint32_t stream_id, std::uint32_t route_target) override
    {
        auto graph = VESK_TRY(read());
        auto stream = VESK_TRY(existing_stream(graph, stream_id));
        // A playback stream goes to a sink, a recording stream comes from a source.
        const auto& nodes = stream.playback ? graph.sinks : graph.sources;
        // The caller passes the node's route target, not its id. Searching only the list that fits
        // the stream's direction means a recording stream cannot be sent to a sink.
        auto node = std::ranges::find(nodes, route_target, &AudioNode::route_target);
        if (node == nodes.end())
            return vesk::fail(fmt::format("No audio device with route target {} for stream {}", route_target, stream_id));
        // The stream's target holds a node id, so it is compared with the id of the node found,
        // not with route_target. For a node with id 40 and route target 57, a stream whose target
        // is 40 needs no change, while a stream without a target never matches and goes on to the
        // tool.
        if (stream.target == node->id)
            return {};
        return tool("pw-metadata", {"-n", "default", std::to_string(stream_id), "target.object",
                                    std::to_string(route_target)});
    }

    vesk::Status unroute_stream(std::uint32_t stream_id) override
    {
        auto graph = VESK_TRY(read());
        auto stream = VESK_TRY(existing_stream(graph, stream_id));
        if (!stream.target)
            return {};
        // Older session managers read the target from "target.node".
        VESK_TRY_VOID(tool("pw-metadata", {"-n", "default", "-d", std::to_string(stream_id), "target.object"}));
        return tool("pw-metadata", {"-n", "default", "-d", std::to_string(stream_id), "target.node"});
    }

    vesk::Status set_node_volume(std::uint32_t stream_id, float volume) override
    {
        // NaN would pass both range comparisons, so it needs the separate finite test. The check
        // comes first, so a bad value costs no tool run.
        if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f)
            return vesk::fail("Stream volume must be between 0 and 1");
        auto graph = VESK_TRY(read());
        auto stream = VESK_TRY(existing_stream(graph, stream_id));
        // Both values are on the cubic scale, so they can be compared directly. A stream with no
        // known volume skips this shortcut and is set.
        if (stream.volume && std::fabs(*stream.volume - volume) < detail::volume_tolerance)
            return {};
        // Fixed notation with four decimals gives "0.4000" for 0.4 and keeps a very small volume
        // from being written with an exponent.
        return tool("wpctl", {"set-volume", std::to_string(stream_id), fmt::format("{:.4f}", volume)});
    }

    vesk::Status set_node_mute(std::uint32_t stream_id, bool muted) override
    {
        auto graph = VESK_TRY(read());
        auto stream = VESK_TRY(existing_stream(graph, stream_id));
        if (stream.muted == muted)
            return {};
        return tool("wpctl", {"set-mute", std::to_string(stream_id), muted ? "1" : "0"});
    }

    vesk::Status set_device_profile(std::uint32_t device, std::uint32_t index) override
    {
        auto graph = VESK_TRY(read());
        auto card = std::ranges::find(graph.devices, device, &media::audio::AudioCard::id);
        if (card == graph.devices.end())
            return vesk::fail(fmt::format("No sound card {}", device));
        auto profile = std::ranges::find(card->profiles, index, &media::audio::AudioProfile::index);
        if (profile == card->profiles.end())
            return vesk::fail(fmt::format("{} has no profile {}", card->name, index));
        if (!profile->available)
            return vesk::fail(fmt::format("The profile {} is not available now", profile->name));
        // A card whose active profile is unknown does not match any index, so the tool is run for
        // it.
        if (card->active_profile == index)
            return {};
        return tool("wpctl", {"set-profile", std::to_string(device), std::to_string(index)});
    }

private:
    // The limit is passed to each step separately, so a change that reads the graph and then runs
    // a tool can take longer than one command_limit.
    vesk::Result<AudioGraph> read() const { return detail::read_graph(options_.command_limit); }

    vesk::Status tool(const std::string& program, const std::vector<std::string>& args) const
    {
        return detail::run_tool(program, args, options_.command_limit);
    }

    // Returns a copy, so the caller's stream does not depend on the graph it came from.
    static vesk::Result<AudioStream> existing_stream(const AudioGraph& graph, std::uint32_t id)
    {
        const auto* stream = stream_in(graph, id);
        if (stream == nullptr)
            return vesk::fail(fmt::format("No audio stream {}", id));
        return *stream;
    }

    // Shared by both default setters; the flag picks the list searched, so the id of a source is
    // refused as a sink.
    vesk::Status set_default(std::uint32_t id, bool sink)
    {
        auto graph = VESK_TRY(read());
        const auto& nodes = sink ? graph.sinks : graph.sources;
        auto node = std::ranges::find(nodes, id, &AudioNode::id);
        if (node == nodes.end())
            return vesk::fail(fmt::format("No audio {} {}", sink ? "output" : "input", id));
        if (node->is_default)
            return {};
        return tool("wpctl", {"set-default", std::to_string(id)});
    }

    PipeWireOptions options_;
};

} // namespace

std::shared_ptr<media::audio::AudioEnumerator> make_enumerator(PipeWireOptions options)
{
    return std::make_shared<PipeWireEnumerator>(options);
}

std::shared_ptr<media::audio::GraphControl> make_graph_control(PipeWireOptions options)
{
    return std::make_shared<PipeWireGraphControl>(options);
}

} // namespace media_pipewire
