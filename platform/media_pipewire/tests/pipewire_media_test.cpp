#include "media_pipewire/pipewire_media.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include <gtest/gtest.h>


#include "bounded_command/bounded_command.hpp"
#include "pipewire_peer.hpp"

namespace {

using namespace media::audio;
using namespace std::chrono_literals;
using vesk::testing::eventually;

const AudioNode* node_named(const std::vector<AudioNode>& nodes, std::string_view name)
{
    for (const auto& node : nodes)
        if (node.node_name == name)
            return &node;
    return nullptr;
}

class PipeWireMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.ready());
        // Ready when the session manager has chosen the defaults and linked
        // the loopback's two streams.
        ASSERT_TRUE(eventually([&] {
            graph = enumerator->enumerate();
            return graph.sinks.size() == 2 && graph.sources.size() == 1 && graph.playback_streams.size() == 1 &&
                   graph.recording_streams.size() == 1 && graph.default_sink() != nullptr;
        })) << "the private PipeWire did not show its nodes and streams";
    }

    // The default output's number as the graph shows it now; none while
    // there is none or the graph cannot be read (a PipeWire loaded by other
    // work can answer late, and the graph then comes back empty).
    std::optional<std::uint32_t> default_sink_now()
    {
        const auto now = enumerator->enumerate();
        const auto* sink = now.default_sink();
        return sink ? std::optional(sink->id) : std::nullopt;
    }
    // The first playback stream as the graph shows it now, when it can.
    std::optional<AudioStream> playback_stream_now()
    {
        auto now = enumerator->enumerate();
        if (now.playback_streams.empty())
            return std::nullopt;
        return now.playback_streams.front();
    }

    pipewire_testing::PipeWirePeer peer;
    std::shared_ptr<AudioEnumerator> enumerator = media_pipewire::make_enumerator();
    std::shared_ptr<GraphControl> control = media_pipewire::make_graph_control();
    AudioGraph graph;
};

TEST_F(PipeWireMediaTest, ReadsTheLiveGraph)
{
    const auto* speakers = node_named(graph.sinks, "test_sink");
    const auto* headphones = node_named(graph.sinks, "test_sink2");
    ASSERT_TRUE(speakers && headphones);
    EXPECT_EQ(speakers->name, "Test Speakers");
    EXPECT_EQ(speakers->channels, 2u);
    EXPECT_NE(speakers->route_target, headphones->route_target);
    EXPECT_EQ(graph.sources.front().name, "Test Microphone");
    EXPECT_EQ(graph.sources.front().channels, 1u);
    EXPECT_TRUE(graph.sources.front().is_default);
    EXPECT_EQ(graph.playback_streams.front().detail, "Test output");
    EXPECT_FALSE(graph.playback_streams.front().target);
    EXPECT_FALSE(graph.recording_streams.front().playback);
    EXPECT_TRUE(graph.devices.empty());
}

TEST_F(PipeWireMediaTest, ChangesDefaultsRoutesVolumeAndMute)
{
    auto other = graph.default_sink()->node_name == "test_sink" ? *node_named(graph.sinks, "test_sink2")
                                                                 : *node_named(graph.sinks, "test_sink");
    // The session manager can still be loading its default-device support
    // when the graph is already readable: the first change waits for it.
    vesk::Status first = control->set_default_sink(other.id);
    ASSERT_TRUE(eventually([&] { return static_cast<bool>(first = control->set_default_sink(other.id)); }))
        << first.error().text;
    EXPECT_TRUE(eventually([&] { return default_sink_now() == other.id; }));
    EXPECT_TRUE(control->set_default_sink(other.id));

    auto stream = graph.playback_streams.front().id;
    // Whether the stream, read now, is as `wanted` says.
    auto stream_is = [&](auto wanted) {
        auto now = playback_stream_now();
        return now && wanted(*now);
    };
    ASSERT_TRUE(control->route_stream(stream, other.route_target));
    EXPECT_TRUE(eventually([&] { return stream_is([&](const auto& s) { return s.target == other.id; }); }));
    EXPECT_TRUE(control->route_stream(stream, other.route_target));
    ASSERT_TRUE(control->unroute_stream(stream));
    EXPECT_TRUE(eventually([&] { return stream_is([](const auto& s) { return !s.target; }); }));

    ASSERT_TRUE(control->set_node_volume(stream, 0.5f));
    EXPECT_TRUE(eventually(
        [&] { return stream_is([](const auto& s) { return s.volume && std::fabs(*s.volume - 0.5f) < 0.01f; }); }));
    ASSERT_TRUE(control->set_node_mute(stream, true));
    EXPECT_TRUE(eventually([&] { return stream_is([](const auto& s) { return s.muted; }); }));
    EXPECT_TRUE(control->set_node_mute(stream, true));
    ASSERT_TRUE(control->set_node_mute(stream, false));
    EXPECT_TRUE(eventually([&] { return stream_is([](const auto& s) { return !s.muted; }); }));
}

// The quick volume control acts on whichever output is the default now.
TEST_F(PipeWireMediaTest, QuickVolumeFollowsTheDefaultOutput)
{
    auto volume = media_pipewire::make_output_volume();
    auto near = [&](float wanted) {
        auto state = volume->get_volume_state();
        return state && std::fabs(state->volume - wanted) < 0.01f;
    };
    auto first = graph.default_sink()->id;
    // wpctl answers for the default output a moment after the graph shows
    // it (under load, the first call can come before the session manager
    // has resolved the default).
    ASSERT_TRUE(eventually([&] { return volume->get_volume_state().has_value(); }));
    auto set = volume->set_volume(40.0f);
    ASSERT_TRUE(set) << set.error().text;
    EXPECT_TRUE(eventually([&] { return near(0.40f); }));
    ASSERT_TRUE(volume->set_mute(true));
    EXPECT_TRUE(eventually([&] { return volume->get_volume_state() && volume->get_volume_state()->muted; }));
    // Already muted: nothing to change.
    EXPECT_TRUE(volume->set_mute(true));

    auto other = graph.default_sink()->node_name == "test_sink" ? *node_named(graph.sinks, "test_sink2")
                                                                 : *node_named(graph.sinks, "test_sink");
    ASSERT_TRUE(control->set_default_sink(other.id));
    ASSERT_TRUE(eventually([&] { return default_sink_now() == other.id; }));
    ASSERT_TRUE(eventually([&] { return volume->get_volume_state() && !volume->get_volume_state()->muted; }));
    ASSERT_TRUE(volume->set_volume(70.0f));
    EXPECT_TRUE(eventually([&] { return near(0.70f); }));
    // The first output kept its own volume.
    auto said = bounded_command::run("wpctl", {"get-volume", std::to_string(first)}, std::nullopt,
                                     bounded_command::default_output_cap, std::chrono::milliseconds(5000));
    ASSERT_TRUE(said);
    EXPECT_NE(said->stdout_bytes.find("0.40"), std::string::npos) << said->stdout_bytes;
    // Read by its number, each output answers for itself.
    auto kept = volume->get_volume_state_of(first);
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_NEAR(kept->volume, 0.40f, 0.01f);
    EXPECT_TRUE(kept->muted);
    EXPECT_FALSE(volume->get_volume_state_of(999999));
    // Changed by its number, the first output moves and the default stays.
    ASSERT_TRUE(volume->set_volume_of(first, 25.0f));
    ASSERT_TRUE(volume->set_mute_of(first, false));
    EXPECT_TRUE(eventually([&] {
        auto state = volume->get_volume_state_of(first);
        return state && std::fabs(state->volume - 0.25f) < 0.01f && !state->muted;
    }));
    EXPECT_TRUE(near(0.70f));
    EXPECT_FALSE(volume->set_volume_of(999999, 10.0f));
    EXPECT_EQ(volume->set_volume_of(first, -1.0f).error().text, "Volume must be between 0 and 100 percent");

    EXPECT_EQ(volume->set_volume(150.0f).error().text, "Volume must be between 0 and 100 percent");
}

TEST_F(PipeWireMediaTest, RefusesWhatTheGraphDoesNotHold)
{
    auto source = graph.sources.front();
    auto stream = graph.playback_streams.front().id;
    struct Case {
        vesk::Status result;
        std::string error;
    };
    const Case cases[] = {
        {control->set_default_sink(source.id), fmt::format("No audio output {}", source.id)},
        {control->set_default_source(999999), "No audio input 999999"},
        {control->route_stream(999999, source.route_target), "No audio stream 999999"},
        // A playback stream cannot go to an input.
        {control->route_stream(stream, source.route_target),
         fmt::format("No audio device with route target {} for stream {}", source.route_target, stream)},
        {control->set_node_volume(stream, 1.5f), "Stream volume must be between 0 and 1"},
        {control->set_node_mute(source.id, true), fmt::format("No audio stream {}", source.id)},
        {control->set_device_profile(12345, 0), "No sound card 12345"},
    };
    for (const auto& [result, error] : cases) {
        ASSERT_FALSE(result) << error;
        EXPECT_EQ(result.error().text, error);
    }
}

TEST_F(PipeWireMediaTest, PlaysAChannelTestToItsEnd)
{
    auto runtime = media_pipewire::make_runtime();
    ASSERT_TRUE(runtime->capabilities().channel_test);
    EXPECT_FALSE(runtime->capabilities().mic_meter);
    auto tone = runtime->start_channel_test("test_sink", true);
    ASSERT_TRUE(tone) << tone.error().text;
    EXPECT_TRUE(eventually([&] { return !(*tone)->is_running(); }, 20s));
    EXPECT_EQ(runtime->start_channel_test("test_source", true).error().text, "No audio output named test_source");
    EXPECT_EQ(runtime->start_microphone_meter("test_source", 5, 0).error().text,
              "The audio runtime cannot meter microphones");
    EXPECT_EQ(runtime->start_microphone_meter("test_source", 5, 1).error().text, "Unsupported microphone meter flags");
}

// A stopped PipeWire accepts and never answers: each read and change ends
// at the tool's limit with one sentence, which tells it from an absent
// PipeWire, and what was asked while it was stopped is not carried out
// once it goes on.
TEST_F(PipeWireMediaTest, AStoppedPipeWireDidNotAnswerInTime)
{
    const media_pipewire::PipeWireOptions quick{500ms};
    const auto& stream = graph.playback_streams.front();
    const auto* speakers = node_named(graph.sinks, "test_sink");
    ASSERT_TRUE(speakers);
    peer.pause();
    const std::string sentence = media::audio::timed_out().text;
    EXPECT_EQ(media_pipewire::make_enumerator(quick)->read().error().text, sentence);
    EXPECT_TRUE(media_pipewire::make_enumerator(quick)->enumerate().sinks.empty());
    auto volume = media_pipewire::make_output_volume(quick);
    EXPECT_EQ(volume->get_volume_state().error().text, sentence);
    EXPECT_EQ(volume->set_volume_of(speakers->id, 13.0f).error().text, sentence);
    auto stopped_control = media_pipewire::make_graph_control(quick);
    EXPECT_EQ(stopped_control->set_node_mute(stream.id, !stream.muted).error().text, sentence);
    EXPECT_EQ(stopped_control->set_default_sink(speakers->id).error().text, sentence);
    EXPECT_EQ(media_pipewire::make_runtime(quick)->start_channel_test("test_sink", true).error().text, sentence);
    peer.resume();

    auto after = enumerator->read();
    ASSERT_TRUE(after) << after.error().text;
    const auto* again = node_named(after->sinks, "test_sink");
    ASSERT_TRUE(again);
    EXPECT_EQ(after->playback_streams.front().muted, stream.muted);
    EXPECT_EQ(after->default_sink()->id, graph.default_sink()->id);
    auto level = media_pipewire::make_output_volume()->get_volume_state_of(speakers->id);
    ASSERT_TRUE(level) << level.error().text;
    EXPECT_GT(level->volume, 0.14f);
}

TEST(PipeWireAbsent, GraphIsEmptyAndChangesSaySo)
{
    vesk::testing::TempDir empty;
    vesk::testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", empty.path().c_str());
    vesk::testing::ScopedEnv remote("PIPEWIRE_REMOTE", nullptr);
    // The PipeWire tools look for their daemon in this empty folder of the
    // test's, and find none there.
    pipewire_testing::PipeWireTools tools;
    auto graph = media_pipewire::make_enumerator()->enumerate();
    EXPECT_TRUE(graph.sinks.empty() && graph.playback_streams.empty());
    auto control = media_pipewire::make_graph_control();
    EXPECT_EQ(control->set_default_sink(30).error().text, "Sound is unavailable on this device");
    EXPECT_EQ(control->set_node_mute(30, true).error().text, "Sound is unavailable on this device");
    EXPECT_EQ(media_pipewire::make_runtime()->start_channel_test("test_sink", false).error().text,
              "Sound is unavailable on this device");
    EXPECT_EQ(media_pipewire::make_output_volume()->get_volume_state().error().text, "Sound is unavailable on this device");
}

// A tool that fails finds PipeWire absent only when nothing listens on its
// socket, whatever the tool's words; with PipeWire listening, the tool's
// own line says what went wrong.
TEST(PipeWireUnanswered, ToolsThatCannotConnectSayWhetherItListens)
{
    vesk::testing::TempDir bin;
    for (const char* program : {"wpctl", "pw-dump", "pw-cli", "pw-metadata"}) {
        std::ofstream(bin.path() / program) << "#!/bin/sh\necho \"Could not connect to PipeWire\" >&2\nexit 1\n";
        ::chmod((bin.path() / program).c_str(), 0755);
    }
    vesk::testing::ScopedEnv path("PATH", bin.path().c_str());
    vesk::testing::ScopedEnv remote("PIPEWIRE_REMOTE", nullptr);
    for (const bool listening : {false, true}) {
        vesk::testing::TempDir runtime;
        vesk::testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path().c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (listening) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const auto socket_path = (runtime.path() / "pipewire-0").string();
            socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(fd, 4), 0);
        }
        const auto said = media_pipewire::make_graph_control()->set_default_sink(30);
        ASSERT_FALSE(said);
        if (listening) {
            EXPECT_EQ(said.error().kind, vesk::ErrorKind::Other);
            EXPECT_NE(said.error().text.find("Could not connect to PipeWire"), std::string::npos) << said.error().text;
        } else {
            EXPECT_EQ(said.error().kind, vesk::ErrorKind::Absent);
            EXPECT_EQ(said.error().text, "Sound is unavailable on this device");
        }
        ::close(fd);
    }
}

// Which way event sounds go follows the players that are installed.
TEST(NotificationSound, FollowsTheInstalledPlayers)
{
    using media::notification_sound::SoundBackend;
    struct Case {
        std::vector<std::string> programs;
        SoundBackend backend;
    };
    const Case cases[] = {
        {{}, SoundBackend::Unavailable},
        {{"pw-play"}, SoundBackend::PipeWireRoute},
        {{"pw-play", "canberra-gtk-play"}, SoundBackend::SessionTheme},
    };
    for (const auto& [programs, backend] : cases) {
        vesk::testing::TempDir bin;
        for (const auto& program : programs) {
            std::ofstream(bin.path() / program) << "#!/bin/sh\n";
            ::chmod((bin.path() / program).c_str(), 0755);
        }
        vesk::testing::ScopedEnv path("PATH", bin.path().c_str());
        EXPECT_EQ(media_pipewire::make_notification_sound()->sound_backend(), backend) << programs.size();
    }
}

} // namespace
