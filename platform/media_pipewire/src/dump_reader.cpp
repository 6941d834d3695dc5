/*
 * Turns the JSON text of pw-dump into an AudioGraph in two steps. The loop in read_dump sorts
 * objects by type: metadata fills Defaults, devices become cards, and nodes are recorded by id,
 * serial and name, with sinks, sources and audio streams also added to the graph. Stream targets
 * are resolved and default nodes marked only after the loop, because metadata may name a node that
 * comes later in the array. The JSON helpers turn missing or mistyped values into null or an empty
 * optional, so an odd object loses fields without stopping the read.
 */
#include "dump_reader.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

namespace media_pipewire::detail {

namespace {

using media::audio::AudioCard;
using media::audio::AudioGraph;
using media::audio::AudioNode;
using media::audio::AudioProfile;
using media::audio::AudioStream;
using nlohmann::json;

// Gives a shared null when the value is not an object or lacks the key, so lookups can be nested
// without tests in between. The result refers into the caller's object, which must outlive it.
const json& member(const json& object, std::string_view key)
{
    static const json none;
    if (!object.is_object())
        return none;
    auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// An empty string still counts as a value here, so a value_or at the call site does not replace
// it.
std::optional<std::string> text(const json& object, std::string_view key)
{
    const auto& value = member(object, key);
    if (value.is_string())
        return value.get<std::string>();
    return std::nullopt;
}

// Accepts only whole numbers that fit in 32 unsigned bits: 4294967295 passes, while 4294967296, -1
// and 3.0 give nothing.
std::optional<std::uint32_t> number(const json& value)
{
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xffffffffULL)
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 0xffffffffLL)
        return static_cast<std::uint32_t>(value.get<std::int64_t>());
    // Properties set from the command line arrive as text.
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        // At most ten digits keep std::stoull from overflowing, since 9999999999 fits in 64 bits;
        // the check after it turns away values such as 4294967296. Testing for digits first
        // matters because stoull throws on an empty string and accepts signs and leading spaces.
        if (!s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            auto n = std::stoull(s);
            if (n <= 0xffffffffULL)
                return static_cast<std::uint32_t>(n);
        }
    }
    return std::nullopt;
}

// The first entry of a parameter list ("Props", "Profile").
const json& param(const json& info, std::string_view name)
{
    // A missing parameter, one that is not a list and an empty list all end as null, so callers
    // can look up fields in the result directly.
    const auto& list = member(member(info, "params"), name);
    static const json none;
    return list.is_array() && !list.empty() ? list.front() : none;
}

// A metadata value that is itself JSON may come parsed or as text.
json value_of(const json& entry)
{
    const auto& value = member(entry, "value");
    if (value.is_string()) {
        // Bad text gives a discarded value here, not an exception. Only an object replaces the
        // text: a target of "57" stays a string, which number reads later, and a plain node name
        // is kept as it stands.
        auto parsed = json::parse(value.get<std::string>(), nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object())
            return parsed;
    }
    return value;
}

std::string node_label(const json& props)
{
    for (auto key : {"node.description", "node.nick", "node.name"})
        if (auto value = text(props, key); value && !value->empty())
            return *value;
    return {};
}

// What the metadata says, held until the nodes are known. Both maps are keyed by stream id, and a
// later entry for the same stream replaces an earlier one.
struct Defaults {
    std::optional<std::string> sink;
    std::optional<std::string> source;
    // Stream id to its target: a node id, or an object serial or name.
    std::map<std::uint32_t, json> target_objects;
    std::map<std::uint32_t, std::uint32_t> target_nodes;
};

void read_defaults(const json& metadata, Defaults& out)
{
    if (!metadata.is_array())
        return;
    for (const auto& entry : metadata) {
        auto key = text(entry, "key").value_or("");
        // A missing subject reads as 0, which both target branches refuse, so an entry tied to no
        // stream never becomes a target.
        auto subject = number(member(entry, "subject")).value_or(0);
        auto value = value_of(entry);
        if (key == "default.audio.sink")
            out.sink = text(value, "name");
        else if (key == "default.audio.source")
            out.source = text(value, "name");
        else if (key == "target.object" && subject != 0 && !value.is_null())
            out.target_objects[subject] = value;
        else if (key == "target.node" && subject != 0)
            if (auto node = number(value))
                out.target_nodes[subject] = *node;
    }
}

// Kept for each node with an id, whatever its media class, so that a target can be matched against
// more than the sinks and sources.
struct NodeRecord {
    std::uint32_t id = 0;
    std::uint32_t serial = 0;
    std::string name;
};

void mark_default(std::vector<AudioNode>& nodes, const std::optional<std::string>& chosen)
{
    for (auto& node : nodes)
        node.is_default = chosen && node.node_name == *chosen;
    // With no usable choice the session manager falls back on a node; the
    // first stands in for it.
    if (!nodes.empty() && std::none_of(nodes.begin(), nodes.end(), [](const AudioNode& n) { return n.is_default; }))
        nodes.front().is_default = true;
}

} // namespace

vesk::Result<AudioGraph> read_dump(std::string_view text_in)
{
    auto dump = json::parse(text_in, nullptr, false);
    if (dump.is_discarded() || !dump.is_array())
        return vesk::fail("The audio graph from pw-dump is not readable");

    AudioGraph graph;
    Defaults defaults;
    std::vector<NodeRecord> nodes;
    for (const auto& object : dump) {
        auto type = text(object, "type").value_or("");
        auto id = number(member(object, "id"));
        // Entries that are not JSON objects end here too, since member gives null for them.
        if (!id)
            continue;
        const auto& info = member(object, "info");
        if (type == "PipeWire:Interface:Metadata") {
            // A metadata object has its props and entries at its top level, not under info as
            // devices and nodes do. Stores with another name are ignored.
            if (text(member(object, "props"), "metadata.name") == "default")
                read_defaults(member(object, "metadata"), defaults);
            continue;
        }
        const auto& props = member(info, "props");
        auto media_class = text(props, "media.class").value_or("");
        if (type == "PipeWire:Interface:Device" && media_class == "Audio/Device") {
            AudioCard card;
            card.id = *id;
            for (auto key : {"device.description", "device.nick", "device.name"})
                if (auto value = text(props, key); value && card.name.empty())
                    card.name = *value;
            if (const auto& list = member(member(info, "params"), "EnumProfile"); list.is_array()) {
                for (const auto& profile : list) {
                    // The index is what a profile is later selected by, so a profile without a
                    // readable one is dropped.
                    auto index = number(member(profile, "index"));
                    if (!index)
                        continue;
                    auto name = text(profile, "description").value_or(text(profile, "name").value_or(""));
                    // "unknown" is what most usable profiles say.
                    bool available = text(profile, "available").value_or("unknown") != "no";
                    card.profiles.push_back(AudioProfile{name, *index, available});
                }
            }
            card.active_profile = number(member(param(info, "Profile"), "index"));
            graph.devices.push_back(std::move(card));
            continue;
        }
        if (type != "PipeWire:Interface:Node")
            continue;
        // The serial falls back to the id when object.serial is absent or unreadable.
        nodes.push_back(NodeRecord{*id, number(member(props, "object.serial")).value_or(*id),
                                   text(props, "node.name").value_or("")});
        const auto& volumes = param(info, "Props");
        if (media_class == "Audio/Sink" || media_class == "Audio/Source" || media_class == "Audio/Source/Virtual") {
            AudioNode node;
            node.id = *id;
            node.node_name = text(props, "node.name").value_or("");
            node.name = node_label(props);
            node.codec = text(props, "api.bluez5.codec");
            const auto& channel_volumes = member(volumes, "channelVolumes");
            if (auto channels = number(member(props, "audio.channels")))
                node.channels = *channels;
            else if (channel_volumes.is_array() && !channel_volumes.empty())
                node.channels = static_cast<std::uint32_t>(channel_volumes.size());
            // The record at the back is the one pushed for this same node. A node with id 40 and
            // serial 57 gets route target 57, the number that resolve later turns back into 40.
            node.route_target = nodes.back().serial;
            (media_class == "Audio/Sink" ? graph.sinks : graph.sources).push_back(std::move(node));
        } else if (media_class == "Stream/Output/Audio" || media_class == "Stream/Input/Audio") {
            AudioStream stream;
            stream.id = *id;
            stream.playback = media_class == "Stream/Output/Audio";
            stream.app = text(props, "application.name").value_or(node_label(props));
            stream.detail = text(props, "media.name");
            const auto& channel_volumes = member(volumes, "channelVolumes");
            if (channel_volumes.is_array() && !channel_volumes.empty()) {
                // The mean is taken over the linear gains before the cube root: 0.1 and 0.028
                // average 0.064, which becomes 0.4. An entry that is not a number adds nothing to
                // the sum but still counts in the divisor.
                double sum = 0;
                for (const auto& v : channel_volumes)
                    sum += v.is_number() ? v.get<double>() : 0.0;
                // PipeWire keeps linear gains; people (and wpctl) use the
                // cubic scale.
                stream.volume = static_cast<float>(std::cbrt(sum / static_cast<double>(channel_volumes.size())));
            }
            stream.muted = member(volumes, "mute").is_boolean() && member(volumes, "mute").get<bool>();
            (stream.playback ? graph.playback_streams : graph.recording_streams).push_back(std::move(stream));
        }
    }

    // A stream's target names a node by serial or by name, or (older
    // sessions) by id.
    auto resolve = [&](const json& target) -> std::optional<std::uint32_t> {
        // A target that reads as a number is compared with serials only, and other text with names
        // only. With a node of id 40 and serial 57, both 57 and "57" give 40; a target that
        // matches no node gives nothing.
        auto serial = number(target);
        for (const auto& node : nodes) {
            if (serial && node.serial == *serial)
                return node.id;
            if (!serial && target.is_string() && node.name == target.get<std::string>())
                return node.id;
        }
        return std::nullopt;
    };
    for (auto* streams : {&graph.playback_streams, &graph.recording_streams}) {
        for (auto& stream : *streams) {
            // An entry in target_objects wins even when it resolves to no node; target_nodes is
            // consulted only for streams without one. The latter already holds node ids, so it
            // needs no lookup.
            if (auto object = defaults.target_objects.find(stream.id); object != defaults.target_objects.end())
                stream.target = resolve(object->second);
            else if (auto node = defaults.target_nodes.find(stream.id); node != defaults.target_nodes.end())
                stream.target = node->second;
        }
    }
    mark_default(graph.sinks, defaults.sink);
    mark_default(graph.sources, defaults.source);
    return graph;
}

} // namespace media_pipewire::detail
