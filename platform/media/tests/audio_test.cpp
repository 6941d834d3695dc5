/*
 * Runs the audio services against a simulated machine described by a JSON text, whose ids, serials
 * and profiles are the numbers used throughout. The graph tests act through graph_control or
 * change the machine's state directly, then enumerate again, because a graph is a value that does
 * not follow later changes. The runtime test moves its own clock by hand instead of waiting. The
 * last test reopens a state file to see that a choice was kept.
 */
#include "media/audio.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "media/notification_sound.hpp"
#include "media/services.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/media_audio.hpp"
#include "sim_backend/media_notification_sound.hpp"
#include "sim_backend/services.hpp"

namespace {

using namespace media::audio;

// Nodes carry two numbers: "id" is what defaults and a stream's "target" refer to, and "serial"
// comes back as route_target, which route_stream takes. Headphones need profile 1 of card 42,
// while Speakers work with 1 or 2. The headset depends on a Bluetooth device that starts out
// disconnected, and Mono Speaker depends on neither.
constexpr std::string_view fixture = R"({
  "bluetooth": {"adapter": {"powered": true},
                "devices": [{"path": "/org/bluez/hci0/dev_HEADSET", "paired": true, "connected": false}]},
  "audio": {
    "default_sink": 48, "default_source": 55,
    "sinks": [
      {"id": 48, "serial": 1048, "node_name": "alsa_output.speakers", "name": "Speakers", "card": 42,
       "profiles": [1, 2], "channels": 2, "volume": 0.6},
      {"id": 51, "serial": 1051, "node_name": "alsa_output.headphones", "name": "Headphones", "card": 42,
       "profiles": [1], "channels": 2},
      {"id": 60, "serial": 1060, "node_name": "bluez_output.mono", "name": "Mono Speaker", "channels": 1,
       "codec": "SBC"},
      {"id": 70, "serial": 1070, "node_name": "bluez_output.headset", "name": "Headset", "codec": "LDAC",
       "bluetooth_device": "/org/bluez/hci0/dev_HEADSET"}
    ],
    "sources": [
      {"id": 55, "serial": 1055, "node_name": "alsa_input.usb_mic", "name": "USB Microphone", "level": 0.5},
      {"id": 49, "serial": 1049, "node_name": "alsa_input.internal", "name": "Internal Microphone", "muted": true}
    ],
    "streams": [
      {"id": 90, "playback": true, "app": "Firefox", "detail": "Video call", "volume": 0.9},
      {"id": 91, "playback": true, "app": "Music", "target": 51, "muted": true},
      {"id": 95, "playback": false, "app": "Recorder"}
    ],
    "cards": [
      {"id": 42, "name": "Built-in Audio", "active_profile": 1, "profiles": [
        {"name": "Off", "index": 0, "available": true},
        {"name": "Analog Stereo Duplex", "index": 1, "available": true},
        {"name": "Analog Stereo Output", "index": 2, "available": true},
        {"name": "HDMI Stereo Output", "index": 3, "available": false}]}
    ],
    "runtime": {"balance": true, "mono": true, "channel_test": true, "mic_meter": true},
    "notification_backend": "pipewire"
  }
})";

class AudioGraphTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(fixture);
    // Built from machine, so it has to be declared after it: members are initialised in the order
    // of declaration.
    media::Services services = sim_backend::media_services_over(machine);
    // Reads the graph anew on each call, so a test sees its latest change.
    AudioGraph graph() { return services.enumerator->enumerate(); }
};

TEST_F(AudioGraphTest, EnumeratesNodesStreamsAndCards)
{
    auto g = graph();
    // The text lists four sinks; the headset is left out while its device is disconnected.
    ASSERT_EQ(g.sinks.size(), 3u);
    ASSERT_EQ(g.sources.size(), 2u);
    ASSERT_EQ(g.playback_streams.size(), 2u);
    ASSERT_EQ(g.recording_streams.size(), 1u);
    ASSERT_EQ(g.devices.size(), 1u);
    EXPECT_EQ(g.default_sink()->name, "Speakers");
    EXPECT_EQ(g.default_source()->name, "USB Microphone");
    EXPECT_EQ(g.sink_by_id(60)->codec, "SBC");
    EXPECT_EQ(g.sink_by_id(60)->channels, 1u);
    EXPECT_EQ(g.sink_by_id(48)->route_target, 1048u);
    EXPECT_EQ(g.sink_by_id(99), nullptr);
    EXPECT_EQ(g.playback_streams[0].label(), "Firefox · Video call");
    // Music has no detail, so its label is the application's name alone.
    EXPECT_EQ(g.playback_streams[1].label(), "Music");
    EXPECT_EQ(g.playback_streams[1].target, std::optional<std::uint32_t>(51));
    EXPECT_TRUE(g.playback_streams[1].muted);
    EXPECT_EQ(g.devices[0].active_profile, std::optional<std::uint32_t>(1));
    EXPECT_FALSE(g.devices[0].profiles[3].available);
}

TEST_F(AudioGraphTest, BluetoothOutputFollowsItsConnection)
{
    EXPECT_EQ(graph().sink_by_id(70), nullptr);
    // An output that is described but not connected is refused with the same words as an unknown
    // one.
    EXPECT_EQ(services.graph_control->set_default_sink(70).error().text, "No audio output 70");
    // Edits the state directly, since the media bundle offers no call for connecting a Bluetooth
    // device.
    ASSERT_TRUE(machine->change("test.connect", [](sim::Json& state) -> vesk::Status {
        state["bluetooth"]["devices"][0]["connected"] = true;
        return {};
    }));
    ASSERT_NE(graph().sink_by_id(70), nullptr);
    EXPECT_EQ(graph().sink_by_id(70)->codec, "LDAC");
    ASSERT_TRUE(services.graph_control->set_default_sink(70));
    EXPECT_EQ(graph().default_sink()->id, 70u);
    ASSERT_TRUE(machine->change("test.disconnect", [](sim::Json& state) -> vesk::Status {
        state["bluetooth"]["devices"][0]["connected"] = false;
        return {};
    }));
    // The chosen default went away with its device, and the graph must still name one: 48 again,
    // not 70 and not nothing.
    EXPECT_EQ(graph().default_sink()->id, 48u);
}

TEST_F(AudioGraphTest, UnreadableGraphIsEmpty)
{
    // Makes the enumeration fail; enumerate() has no way to report that, so an empty graph is what
    // callers get.
    machine->fail_call("media.enumerate", "pipewire: connection refused");
    auto g = graph();
    EXPECT_TRUE(g.sinks.empty() && g.sources.empty() && g.devices.empty());
    EXPECT_EQ(g.default_sink(), nullptr);
    // A machine with no audio section at all reads as empty too.
    EXPECT_TRUE(SimEnumerator(sim::testing::machine_from("{}")).enumerate().sinks.empty());
}

TEST_F(AudioGraphTest, SignatureFollowsTopologyNotVolume)
{
    auto before = graph().topology_signature();
    // Goes from 0.9 to 0.3, which the signature leaves out.
    ASSERT_TRUE(services.graph_control->set_node_volume(90, 0.3f));
    EXPECT_EQ(graph().topology_signature(), before);
    // 1051 is the route target of Headphones, so the stream's part of the signature changes from
    // "-" to "51".
    ASSERT_TRUE(services.graph_control->route_stream(90, 1051));
    auto routed = graph().topology_signature();
    EXPECT_NE(routed, before);
    // Compared with the routed signature rather than the first one, so that the removal alone has
    // to make the difference.
    ASSERT_TRUE(machine->remove_entry("stream", "91"));
    EXPECT_NE(graph().topology_signature(), routed);
}

TEST_F(AudioGraphTest, ControlChangesTheGraph)
{
    auto& control = *services.graph_control;
    ASSERT_TRUE(control.set_default_sink(51));
    ASSERT_TRUE(control.set_default_source(49));
    // Routed by serial 1049, but the graph reports the target as node id 49, as checked below.
    ASSERT_TRUE(control.route_stream(95, 1049));
    // Stream 91 starts out pinned to 51, so an empty target afterwards shows that the pin was
    // taken off.
    ASSERT_TRUE(control.unroute_stream(91));
    ASSERT_TRUE(control.set_node_mute(90, true));
    auto g = graph();
    EXPECT_EQ(g.default_sink()->id, 51u);
    EXPECT_EQ(g.default_source()->id, 49u);
    EXPECT_EQ(g.recording_streams[0].target, std::optional<std::uint32_t>(49));
    EXPECT_FALSE(g.playback_streams[1].target.has_value());
    EXPECT_TRUE(g.playback_streams[0].muted);
}

TEST_F(AudioGraphTest, SwitchingACardProfileChangesItsNodes)
{
    // Profile 2 is output only: Speakers list it and Headphones do not.
    ASSERT_TRUE(services.graph_control->set_device_profile(42, 2));
    auto g = graph();
    EXPECT_EQ(g.sink_by_id(51), nullptr);  // headphones need the duplex profile
    EXPECT_NE(g.sink_by_id(48), nullptr);
    EXPECT_EQ(services.graph_control->set_default_sink(51).error().text, "No audio output 51");
    ASSERT_TRUE(services.graph_control->set_device_profile(42, 0));
    // Profile 0 drops both outputs of the card. What stays is Mono Speaker, which belongs to no
    // card; the headset is still disconnected.
    EXPECT_EQ(graph().sinks.size(), 1u);
}

// One request that must fail, with the full text of its error; `what` names the case when a check
// fails.
struct Refusal {
    const char* what;
    std::function<vesk::Status(GraphControl&)> call;
    std::string error;
};

TEST_F(AudioGraphTest, ControlRefusesUnknownTargetsAndValues)
{
    // Some of these numbers exist but are of the wrong sort: 48 is a sink, not a source, and 1055
    // is the route target of a microphone while stream 90 plays sound. Profile 9 does not exist
    // and profile 3 exists but is unavailable, and the two get different messages.
    const Refusal cases[] = {
        {"sink", [](GraphControl& c) { return c.set_default_sink(7); }, "No audio output 7"},
        {"source", [](GraphControl& c) { return c.set_default_source(48); }, "No audio input 48"},
        {"stream", [](GraphControl& c) { return c.route_stream(7, 1048); }, "No audio stream 7"},
        {"route to a source", [](GraphControl& c) { return c.route_stream(90, 1055); },
         "No audio device with route target 1055 for stream 90"},
        {"volume", [](GraphControl& c) { return c.set_node_volume(90, 1.5f); }, "Stream volume must be between 0 and 1"},
        {"mute", [](GraphControl& c) { return c.set_node_mute(7, true); }, "No audio stream 7"},
        {"card", [](GraphControl& c) { return c.set_device_profile(7, 1); }, "No sound card 7"},
        {"profile", [](GraphControl& c) { return c.set_device_profile(42, 9); }, "Built-in Audio has no profile 9"},
        {"unavailable", [](GraphControl& c) { return c.set_device_profile(42, 3); },
         "The profile HDMI Stereo Output is not available now"},
    };
    for (const auto& c : cases) {
        auto status = c.call(*services.graph_control);
        // Must hold before error() is read on the next line.
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error().text, c.error) << c.what;
    }
}

TEST(AudioRuntimeTest, TestToneAndMeterRunOnTheClock)
{
    auto machine = sim::testing::machine_from(fixture);
    auto now = std::chrono::steady_clock::time_point{};
    // The clock captures `now` by reference, so adding to the variable moves time for the tone and
    // the meter already running.
    SimAudioRuntime runtime(machine, [&] { return now; });
    auto caps = runtime.capabilities();
    EXPECT_TRUE(caps.balance && caps.mono && caps.channel_test && caps.mic_meter);

    auto tone = runtime.start_channel_test("alsa_output.speakers", true).value();
    EXPECT_TRUE(tone->is_running());
    // Exactly the tone's length, not a moment more: at 2500 ms the tone already counts as stopped.
    now += channel_test_length;
    EXPECT_FALSE(tone->is_running());
    // Mono Speaker has one channel, so there is no left or right to test.
    EXPECT_EQ(runtime.start_channel_test("bluez_output.mono", false).error().text, "The output is not stereo");
    EXPECT_EQ(runtime.start_channel_test("nope", false).error().text, "No audio output named nope");

    auto meter = runtime.start_microphone_meter("alsa_input.usb_mic", 8, 0).value();
    EXPECT_TRUE(meter->is_running());
    float level = meter->level();
    EXPECT_GT(level, 0.0f);
    // The fixture gives this microphone a level of 0.5, and the meter may move below it but not
    // above.
    EXPECT_LE(level, 0.5f);
    now += std::chrono::seconds(8);
    EXPECT_FALSE(meter->is_running());
    // A meter past its 8 seconds reads zero instead of holding its last level.
    EXPECT_EQ(meter->level(), 0.0f);
    // This source is muted in the fixture, so its meter starts without an error but reads zero.
    auto muted = runtime.start_microphone_meter("alsa_input.internal", 8, 0).value();
    EXPECT_EQ(muted->level(), 0.0f);
    // The flags are reserved; the same call with 0 succeeded above.
    EXPECT_EQ(runtime.start_microphone_meter("alsa_input.usb_mic", 8, 1).error().text,
              "Unsupported microphone meter flags");
}

TEST(AudioRuntimeTest, NoRuntimeMeansNoCapabilities)
{
    // There is an audio section but no "runtime" in it, and what is not stated counts as not
    // available.
    SimAudioRuntime runtime(sim::testing::machine_from(R"({"audio": {"sinks": []}})"));
    auto caps = runtime.capabilities();
    EXPECT_FALSE(caps.balance || caps.mono || caps.channel_test || caps.mic_meter);
    // No output is called "x" either, but the missing runtime is what the error tells.
    EXPECT_EQ(runtime.start_channel_test("x", true).error().text, "The audio runtime cannot play test tones");
}

TEST(NotificationSoundTest, BackendAndItsText)
{
    using media::notification_sound::SoundBackend;
    // The fixture's "pipewire" selects the route; a machine that names no back end has none.
    EXPECT_EQ(media::notification_sound::SimNotificationSound(sim::testing::machine_from(fixture)).sound_backend(),
              SoundBackend::PipeWireRoute);
    EXPECT_EQ(media::notification_sound::SimNotificationSound(sim::testing::machine_from("{}")).sound_backend(),
              SoundBackend::Unavailable);
    EXPECT_EQ(media::notification_sound::describe(SoundBackend::SessionTheme),
              "Available through the session sound theme");
    EXPECT_EQ(media::notification_sound::describe(SoundBackend::PipeWireRoute),
              "Available through the PipeWire session route");
    EXPECT_EQ(media::notification_sound::describe(SoundBackend::Unavailable),
              "Unavailable: install libcanberra or PipeWire sound tools");
}

TEST(AudioState, DefaultOutputSurvivesARestart)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    // The control is a temporary, gone at the end of this statement, so the choice can reach the
    // next lines only through the file.
    ASSERT_TRUE(SimGraphControl(sim::testing::machine_in_file(fixture, file)).set_default_sink(51));
    SimEnumerator again(sim::Machine::open(file, sim::Delays::none()).value());
    // The fixture starts with 48, so 51 can only be the stored choice.
    EXPECT_EQ(again.enumerate().default_sink()->id, 51u);
}

} // namespace
