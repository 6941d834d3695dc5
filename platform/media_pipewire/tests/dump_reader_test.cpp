/*
 * Checks how read_dump turns pw-dump's JSON into an audio graph. One test reads a captured dump
 * from the fixtures folder, one an inline dump with a sound card and other ways of naming a
 * stream's target, and one feeds it text that is no dump or holds odd entries. No PipeWire has to
 * run, since the input is plain text.
 */
#include "vesk_test_source_dir.hpp"
#include "dump_reader.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using media_pipewire::detail::read_dump;

// A file that cannot be opened gives an empty string, which read_dump refuses, so a missing
// fixture shows up as a failed read in the test that asked for it.
std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(vesk_test_source_dir()) + "/tests/fixtures/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Captured from a PipeWire 0.3.65 with WirePlumber 0.4.13: two null sinks,
// a null source and a loopback client; the loopback's output was routed to
// the second sink (target.object = its serial) and set to volume 0.5 (a
// linear gain of 0.125), and both its streams muted.
TEST(DumpReader, ReadsACapturedGraph)
{
    auto graph = read_dump(fixture("pw-dump-null-sinks.json"));
    ASSERT_TRUE(graph) << graph.error().text;
    // The size checks are ASSERTs because the lines after them index into the lists.
    ASSERT_EQ(graph->sinks.size(), 2u);
    EXPECT_EQ(graph->sinks[0].node_name, "test_sink");
    EXPECT_EQ(graph->sinks[0].name, "Test Speakers");
    EXPECT_FALSE(graph->sinks[0].is_default);
    EXPECT_EQ(graph->sinks[1].node_name, "test_sink2");
    EXPECT_TRUE(graph->sinks[1].is_default);
    // route_target is the sink's object.serial, not its id; streams are routed by the serial.
    EXPECT_EQ(graph->sinks[1].route_target, 31u);
    ASSERT_EQ(graph->sources.size(), 1u);
    EXPECT_EQ(graph->sources[0].channels, 1u);
    ASSERT_EQ(graph->playback_streams.size(), 1u);
    const auto& out = graph->playback_streams[0];
    EXPECT_EQ(out.app, "Test");
    EXPECT_EQ(out.detail, "Test output");
    // The dump names the target by serial, and the reader translates it to the sink's id.
    EXPECT_EQ(out.target, std::optional<std::uint32_t>(graph->sinks[1].id));
    ASSERT_TRUE(out.volume);
    // Volumes are the cube root of the linear gain: 0.125 reads as 0.5. The tolerance allows for
    // float rounding.
    EXPECT_NEAR(*out.volume, 0.5f, 0.001f);
    EXPECT_TRUE(out.muted);
    ASSERT_EQ(graph->recording_streams.size(), 1u);
    EXPECT_TRUE(graph->recording_streams[0].muted);
    // A stream without a routing entry has an empty target, even though it is linked to some
    // device.
    EXPECT_FALSE(graph->recording_streams[0].target);
}

// A sound card as pw-dump shows one, with its profiles; and stream targets
// given by node name and by the older node id.
TEST(DumpReader, ReadsCardsAndOtherTargetForms)
{
    // The sink's id (60) and serial (612) differ on purpose here, so mixing them up would fail the
    // checks below.
    constexpr std::string_view dump = R"([
  {"id": 45, "type": "PipeWire:Interface:Device", "version": 3, "permissions": ["r","w","x","m"],
   "info": {"change-mask": ["props","params"],
            "props": {"device.api": "alsa", "device.description": "Built-in Audio", "device.name": "alsa_card.pci-0000_00_1f.3",
                      "media.class": "Audio/Device", "object.serial": 45},
            "params": {"EnumProfile": [
                         {"index": 0, "name": "off", "description": "Off", "available": "yes", "priority": 0},
                         {"index": 1, "name": "output:analog-stereo", "description": "Analog Stereo Output", "available": "unknown", "priority": 6500},
                         {"index": 2, "name": "output:hdmi-stereo", "description": "Digital Stereo (HDMI) Output", "available": "no", "priority": 5900}],
                       "Profile": [{"index": 1, "name": "output:analog-stereo", "description": "Analog Stereo Output", "available": "unknown"}]}}},
  {"id": 46, "type": "PipeWire:Interface:Device", "info": {"props": {"media.class": "Video/Device", "device.description": "Camera"}}},
  {"id": 60, "type": "PipeWire:Interface:Node",
   "info": {"props": {"media.class": "Audio/Sink", "node.name": "bluez_output.00_11", "node.nick": "Headset",
                      "api.bluez5.codec": "aac", "object.serial": 612},
            "params": {"Props": [{"channelVolumes": [0.5, 0.5, 0.5, 0.5], "mute": false}]}}},
  {"id": 70, "type": "PipeWire:Interface:Node",
   "info": {"props": {"media.class": "Stream/Output/Audio", "application.name": "Music", "media.name": "Song", "node.name": "music"}}},
  {"id": 71, "type": "PipeWire:Interface:Node",
   "info": {"props": {"media.class": "Stream/Output/Audio", "node.name": "call"}}},
  {"id": 80, "type": "PipeWire:Interface:Metadata", "props": {"metadata.name": "default"},
   "metadata": [{"subject": 0, "key": "default.audio.sink", "type": "Spa:String:JSON", "value": "{\"name\":\"gone\"}"},
                {"subject": 70, "key": "target.object", "type": "", "value": "bluez_output.00_11"},
                {"subject": 71, "key": "target.node", "type": "", "value": "60"}]}
])";
    auto graph = read_dump(dump);
    ASSERT_TRUE(graph) << graph.error().text;
    // The camera is also a Device object, but its media.class is Video/Device, so only the card
    // remains.
    ASSERT_EQ(graph->devices.size(), 1u);
    const auto& card = graph->devices[0];
    EXPECT_EQ(card.name, "Built-in Audio");
    ASSERT_EQ(card.profiles.size(), 3u);
    EXPECT_EQ(card.profiles[1].name, "Analog Stereo Output");
    // "unknown" counts as available; the HDMI profile below says "no" and does not.
    EXPECT_TRUE(card.profiles[1].available);
    EXPECT_FALSE(card.profiles[2].available);
    // The active profile comes from the index in the "Profile" parameter, not from a position in
    // the list.
    EXPECT_EQ(card.active_profile, std::optional<std::uint32_t>(1));
    ASSERT_EQ(graph->sinks.size(), 1u);
    // With no description in the node's properties, the nick is used as the name.
    EXPECT_EQ(graph->sinks[0].name, "Headset");
    EXPECT_EQ(graph->sinks[0].codec, "aac");
    // The channel count follows the four entries of channelVolumes.
    EXPECT_EQ(graph->sinks[0].channels, 4u);
    EXPECT_EQ(graph->sinks[0].route_target, 612u);
    // The chosen default is gone; the remaining sink stands in.
    EXPECT_TRUE(graph->sinks[0].is_default);
    ASSERT_EQ(graph->playback_streams.size(), 2u);
    EXPECT_EQ(graph->playback_streams[0].label(), "Music · Song");
    // Stream 70 names its target by node name, stream 71 by the id "60" under target.node; both
    // resolve to the same sink id.
    EXPECT_EQ(graph->playback_streams[0].target, std::optional<std::uint32_t>(60));
    // Without an application.name, the node name stands in for the app.
    EXPECT_EQ(graph->playback_streams[1].app, "call");
    EXPECT_EQ(graph->playback_streams[1].target, std::optional<std::uint32_t>(60));
    // This stream has no Props, so its volume stays empty instead of reading as a made-up level.
    EXPECT_FALSE(graph->playback_streams[1].volume);
}

TEST(DumpReader, RefusesWhatIsNotADump)
{
    // {"id": 1} is valid JSON, but a dump must be an array, so it gets the same error as broken
    // text.
    for (std::string_view text : {"", "{", "{\"id\": 1}", "nonsense"})
        EXPECT_EQ(read_dump(text).error().text, "The audio graph from pw-dump is not readable") << text;
    // Inside an array, entries that are not objects, or whose id is negative or absent, do not
    // fail the read: the result is a graph without sinks.
    auto odd = read_dump(R"([1, "x", {"id": -4, "type": "PipeWire:Interface:Node"}, {"type": "PipeWire:Interface:Node"}])");
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->sinks.empty());
}

} // namespace
