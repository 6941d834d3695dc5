/*
 * Answers questions about an audio graph already in memory: how a stream is labelled, which node
 * is the default or has a given id, and a text that stands for the graph's shape. The node
 * pointers it returns point into the graph's own vectors, so they must not outlive the graph or a
 * change to those lists.
 */
#include <fmt/format.h>

#include "media/audio.hpp"

namespace media::audio {

std::string AudioStream::label() const
{
    // An empty detail counts as none; otherwise the label would end in a bare separator.
    if (detail && !detail->empty())
        return fmt::format("{} · {}", app, *detail);
    return app;
}

namespace {

// Null where no node has the id, so callers must check.
const AudioNode* find_node(const std::vector<AudioNode>& nodes, std::uint32_t id)
{
    for (const auto& node : nodes)
        if (node.id == id)
            return &node;
    return nullptr;
}

const AudioNode* find_default(const std::vector<AudioNode>& nodes)
{
    for (const auto& node : nodes)
        if (node.is_default)
            return &node;
    return nullptr;
}

} // namespace

// Built for comparing, not for parsing. The default sink 48 named Speakers, with two channels and
// no codec, gives "k48:Speakers:2::1;". Volume and mute are left out; list order counts.
std::string AudioGraph::topology_signature() const
{
    std::string out;
    auto nodes = [&](char tag, const std::vector<AudioNode>& list) {
        for (const auto& node : list)
            out += fmt::format("{}{}:{}:{}:{}:{};", tag, node.id, node.name, node.channels, node.codec.value_or(""),
                               node.is_default ? 1 : 0);
    };
    auto streams = [&](char tag, const std::vector<AudioStream>& list) {
        for (const auto& stream : list)
            out += fmt::format("{}{}:{}:{};", tag, stream.id, stream.label(),
                               stream.target ? fmt::format("{}", *stream.target) : std::string("-"));
    };
    nodes('k', sinks);
    nodes('s', sources);
    streams('p', playback_streams);
    streams('r', recording_streams);
    for (const auto& card : devices) {
        out += fmt::format("c{}:{}:{}", card.id, card.name,
                           card.active_profile ? fmt::format("{}", *card.active_profile) : std::string("-"));
        for (const auto& profile : card.profiles)
            out += fmt::format(",{}:{}:{}", profile.index, profile.name, profile.available ? 1 : 0);
        out += ';';
    }
    return out;
}

const AudioNode* AudioGraph::default_sink() const { return find_default(sinks); }
const AudioNode* AudioGraph::default_source() const { return find_default(sources); }
const AudioNode* AudioGraph::sink_by_id(std::uint32_t id) const { return find_node(sinks, id); }
const AudioNode* AudioGraph::source_by_id(std::uint32_t id) const { return find_node(sources, id); }

} // namespace media::audio
