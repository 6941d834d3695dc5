// The Sound pane's model over a fixture machine, with the application's
// cells: what opening the pane reads (and leaves alone), and how the speaker
// test and the microphone meter follow the runtime.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "panes/sound/sound_form.hpp"
#include "panes/sound/sound_model.hpp"
#include "prefs/prefs.hpp"
#include "prefs/seed_document.hpp"
#include "held_audio.hpp"
#include "sound_fixture.hpp"
#include "test_support.hpp"
#include "sim_backend/media_audio.hpp"
#include "sim_backend/services.hpp"

namespace {

using settings::DeviceLocalCommand;
using settings::OperationStatus;
using settings::actions::AudioOperation;
using settings::panes::FrameCells;
using settings::panes::sound::SoundBackends;
using settings::panes::sound::SoundModel;
using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

std::string key_of(const AudioOperation& operation)
{
    return settings::actions::operation_key(settings::actions::audio_operation_id, operation);
}

struct ModelFixture {
    explicit ModelFixture(std::string_view text = sound_fixture::machine_text)
        : machine(sim::testing::machine_from(text))
    {
        cells.attach_command_cell(commands);
        cells.attach_status_cell(status);
    }

    SoundBackends backends()
    {
        auto services = sim_backend::services_over(machine);
        auto media = sim_backend::media_services_over(machine);
        SoundBackends out;
        out.volume = services.audio;
        out.enumerator = media.enumerator;
        out.graph = media.graph_control;
        out.runtime = std::make_shared<media::audio::SimAudioRuntime>(machine, [this] { return clock; });
        return out;
    }
    // Hands the pane a request as the application does, and answers the
    // status it ends with.
    OperationStatus request(SoundModel& model, const AudioOperation& operation)
    {
        (void)status.publish(OperationStatus::pending(key_of(operation)));
        (void)commands.publish(DeviceLocalCommand{operation});
        (void)model.sync(form, cells, clock);
        // Changes of the levels are answered by the pane's worker.
        for (int round = 0; round < 5 && status.get().is_pending_with(key_of(operation)); ++round) {
            EXPECT_TRUE(model.wait_for_worker(10s));
            (void)model.sync(form, cells, clock);
        }
        return status.get();
    }

    settings::testing::IsolatedHome home;
    sound_fixture::FakeWpctl wpctl;
    std::shared_ptr<sim::Machine> machine;
    settings::CommandCell commands{DeviceLocalCommand::none()};
    settings::StatusCell status{OperationStatus::idle()};
    FrameCells cells;
    collab_doc::Document form;
    TimePoint clock = TimePoint{} + 1000s;
};

TEST(SoundModelOpening, LeavesTheDefaultsAsTheyAre)
{
    ModelFixture fixture;
    settings::prefs::SettingsPrefs saved;
    saved.audio.output_device = "Headphones";
    saved.audio.input_device = "Internal Microphone";
    ASSERT_TRUE(settings::prefs::seed::save(saved));

    SoundModel model(fixture.backends());
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    auto graph = sim_backend::media_services_over(fixture.machine).enumerator->enumerate();
    EXPECT_EQ(graph.default_sink()->id, 48u);
    EXPECT_EQ(graph.default_source()->id, 57u);
    EXPECT_EQ(model.current_output_label(), "Speakers");
    EXPECT_EQ(model.current_input_label(), "Desk Microphone");
    ASSERT_TRUE(model.wait_for_worker(10s));
    EXPECT_TRUE(fixture.wpctl.changes().empty());
}

TEST(SoundModelOpening, FallsBackOnTheToolsListAndTheSavedChoice)
{
    // The graph library sees nothing; the tool's list, whose inputs name no
    // default here, stands in, and the saved input is the one in force.
    ModelFixture fixture(R"({"audio": {}})");
    settings::prefs::SettingsPrefs saved;
    saved.audio.input_device = "Built-in Audio Analog Stereo";
    ASSERT_TRUE(settings::prefs::seed::save(saved));
    sound_fixture::FakeWpctl wpctl("status_no_default_source.txt");

    SoundModel model(fixture.backends());
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    ASSERT_EQ(model.outputs().size(), 3u);
    EXPECT_EQ(model.outputs().at(2).name, "Travel Headset [LDAC]");
    EXPECT_EQ(model.current_output_label(), "Built-in Audio Analog Stereo");
    EXPECT_EQ(model.current_input_label(), "Built-in Audio Analog Stereo");
    EXPECT_FLOAT_EQ(model.applied_input_level(), 0.40f);
}

// Between the executor's check and the pane's turn a device or stream may
// go; the request then ends with a sentence and nothing moves.
TEST(SoundModelRequests, WhatIsGoneEndsWithASentenceAndMovesNothing)
{
    ModelFixture fixture;
    SoundModel model(fixture.backends());
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    ASSERT_TRUE(fixture.machine->remove_entry("sink", "51"));
    ASSERT_TRUE(fixture.machine->remove_entry("stream", "93"));
    fixture.clock += 1600ms;
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    // The graph is read on the worker; its answer is taken at the next sync.
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);

    struct Case {
        AudioOperation operation;
        std::string_view sentence;
    };
    const Case cases[] = {
        {AudioOperation::SelectOutput{51}, "That output device is no longer available."},
        {AudioOperation::RouteStream{90, true, 51},
         "That audio device is no longer available; the stream stays where it was."},
        {AudioOperation::RoutePlayback{90, 51},
         "That audio device is no longer available; the stream stays where it was."},
        {AudioOperation::SetStreamVolume{93, 0.2}, "That audio stream has ended."},
        {AudioOperation::RouteStream{96, true, std::nullopt}, "That audio stream has ended."},
        {AudioOperation::SetDeviceProfile{42, 3}, "That profile is not available on Built-in Audio."},
        {AudioOperation::SetDeviceProfile{7, 0}, "That sound card is no longer available."},
    };
    for (const auto& [operation, sentence] : cases)
        EXPECT_EQ(fixture.request(model, operation),
                  OperationStatus::failed(key_of(operation), std::string(sentence)))
            << key_of(operation);
    auto graph = sim_backend::media_services_over(fixture.machine).enumerator->enumerate();
    EXPECT_EQ(graph.playback_streams.at(0).target, std::nullopt);
    EXPECT_EQ(graph.default_sink()->id, 48u);
    EXPECT_TRUE(model.wait_for_worker(10s));
    EXPECT_TRUE(fixture.wpctl.changes().empty());
}

// The tool as the simulated machine's stand-in answers it: "set-default"
// moves the machine's default output, the input reads `input` (none: the
// tool cannot be used).
// With `default_lags`, "set-default" is accepted while the machine's default
// stays the old device, as it does for a moment after a real switch.
settings::panes::sound::Wpctl machine_wpctl(std::shared_ptr<sim::Machine> machine, std::optional<std::string> input,
                                            bool default_lags = false)
{
    using Output = bounded_command::Output;
    return settings::panes::sound::Wpctl(
        [machine, input, default_lags](const std::vector<std::string>& args) -> vesk::Result<Output> {
            if (!input)
                return vesk::fail("program not found: wpctl");
            if (args.size() == 2 && args[0] == "set-default" && default_lags)
                return Output{};
            if (args.size() == 2 && args[0] == "set-default") {
                const auto id = std::stoul(args[1]);
                auto changed = machine->change("test.set_default", [&](sim::Json& state) -> vesk::Status {
                    state["audio"]["default_sink"] = id;
                    return {};
                });
                if (!changed)
                    return std::unexpected(changed.error());
                return Output{};
            }
            if (!args.empty() && args[0] == "get-volume")
                return Output{*input, "", 0};
            return Output{};
        });
}

TEST(SoundModelLevels, FollowTheDeviceInForceAfterASwitchHereOrElsewhere)
{
    namespace keys = settings::panes::sound::keys;
    ModelFixture fixture;
    auto backends = fixture.backends();
    backends.wpctl = machine_wpctl(fixture.machine, "Volume: 0.40\n");
    SoundModel model(backends);
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    auto shown_volume = [&] { return settings::panes::sound::read_number(fixture.form, keys::volume); };
    auto shown_mute = [&] { return settings::panes::sound::read_flag(fixture.form, keys::muted); };
    auto settle = [&] {
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(model.wait_for_worker(10s));
            (void)model.sync(fixture.form, fixture.cells, fixture.clock);
        }
    };

    const AudioOperation lower{AudioOperation::SetOutputVolume{0.42}};
    const AudioOperation mute{AudioOperation::SetOutputMuted{true}};
    ASSERT_EQ(fixture.request(model, lower), OperationStatus::succeeded(key_of(lower), "Output volume set to 42%."));
    ASSERT_EQ(fixture.request(model, mute), OperationStatus::succeeded(key_of(mute), "Output muted."));

    // The headphones play at their own 45 %, unmuted.
    const AudioOperation headphones{AudioOperation::SelectOutput{51}};
    (void)fixture.request(model, headphones);
    settle();
    EXPECT_EQ(fixture.status.get(), OperationStatus::succeeded(key_of(headphones), "Audio output device changed."));
    EXPECT_NEAR(model.applied_output_volume(), 0.45f, 1e-6);
    EXPECT_FALSE(model.muted());
    EXPECT_NEAR(shown_volume().value_or(-1), 0.45, 1e-6);
    EXPECT_EQ(shown_mute(), false);
    // The next look at the graph finds the headphones in force.
    fixture.clock += settings::panes::sound::topology_poll_period;
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    settle();
    EXPECT_NEAR(model.applied_output_volume(), 0.45f, 1e-6);

    // Another program makes the speakers the default again.
    ASSERT_TRUE(fixture.machine->change("test.outside", [](sim::Json& state) -> vesk::Status {
        state["audio"]["default_sink"] = 48;
        return {};
    }));
    fixture.clock += settings::panes::sound::topology_poll_period;
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    settle();
    EXPECT_NEAR(model.applied_output_volume(), 0.42f, 1e-6);
    EXPECT_TRUE(model.muted());
    EXPECT_NEAR(shown_volume().value_or(-1), 0.42, 1e-6);
    EXPECT_EQ(shown_mute(), true);

    // Another program raises and unmutes the speakers: the graph keeps its
    // shape, and the next look reads the levels anew.
    ASSERT_TRUE(fixture.machine->change("test.outside", [](sim::Json& state) -> vesk::Status {
        state["audio"]["sinks"][0]["volume"] = 0.8;
        state["audio"]["sinks"][0]["muted"] = false;
        return {};
    }));
    fixture.clock += settings::panes::sound::topology_poll_period;
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    settle();
    EXPECT_NEAR(model.applied_output_volume(), 0.8f, 1e-6);
    EXPECT_FALSE(model.muted());
    EXPECT_NEAR(shown_volume().value_or(-1), 0.8, 1e-6);
    EXPECT_EQ(shown_mute(), false);
}

// Another program switches the card and the page's next look at the graph
// finds it: a request for the profile the form still shows goes to the card
// and ends, rather than matching the form and waiting for ever.
TEST(SoundModelRequests, AProfileThePageStillShowsIsSetAfterAnotherProgramSwitchedIt)
{
    ModelFixture fixture;
    SoundModel model(fixture.backends());
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    ASSERT_TRUE(fixture.machine->change("test.outside", [](sim::Json& state) -> vesk::Status {
        state["audio"]["cards"][0]["active_profile"] = 2;
        return {};
    }));
    fixture.clock += settings::panes::sound::topology_poll_period;
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    ASSERT_EQ(model.graph().devices.at(0).active_profile, 2u);

    const AudioOperation duplex{AudioOperation::SetDeviceProfile{42, 1}};
    EXPECT_EQ(fixture.request(model, duplex), OperationStatus::succeeded(key_of(duplex), "Audio device profile changed."));
    const auto graph = sim_backend::media_services_over(fixture.machine).enumerator->enumerate();
    EXPECT_EQ(graph.devices.at(0).active_profile, 1u);
}

TEST(SoundModelLevels, AChangeRightAfterASwitchLandsOnTheNewDevice)
{
    ModelFixture fixture;
    auto backends = fixture.backends();
    backends.wpctl = machine_wpctl(fixture.machine, "Volume: 0.40\n", true);
    SoundModel model(backends);
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);

    const AudioOperation headphones{AudioOperation::SelectOutput{51}};
    ASSERT_EQ(fixture.request(model, headphones),
              OperationStatus::succeeded(key_of(headphones), "Audio output device changed."));
    const AudioOperation lower{AudioOperation::SetOutputVolume{0.2}};
    const AudioOperation mute{AudioOperation::SetOutputMuted{true}};
    EXPECT_EQ(fixture.request(model, lower), OperationStatus::succeeded(key_of(lower), "Output volume set to 20%."));
    EXPECT_EQ(fixture.request(model, mute), OperationStatus::succeeded(key_of(mute), "Output muted."));

    // The default still names the speakers; the changes went to the
    // headphones all the same, and the speakers kept their own levels.
    auto services = sim_backend::services_over(fixture.machine);
    auto& audio = *services.audio;
    ASSERT_EQ(sim_backend::media_services_over(fixture.machine).enumerator->enumerate().default_sink()->id, 48u);
    EXPECT_NEAR(audio.get_volume_state_of(51).value().volume, 0.2f, 1e-6);
    EXPECT_TRUE(audio.get_volume_state_of(51).value().muted);
    EXPECT_NEAR(audio.get_volume_state_of(48).value().volume, 0.62f, 1e-6);
    EXPECT_FALSE(audio.get_volume_state_of(48).value().muted);
}

struct HeldFixture : ModelFixture {
    HeldFixture()
    {
        auto given = backends();
        audio = std::make_shared<sound_fixture::HeldAudio>(given.volume, gate);
        given.volume = audio;
        given.enumerator = std::make_shared<sound_fixture::HeldEnumerator>(given.enumerator, gate);
        given.graph = std::make_shared<sound_fixture::HeldGraphControl>(given.graph, gate);
        given.runtime = std::make_shared<sound_fixture::HeldRuntime>(given.runtime, gate);
        held = given;
    }
    // Hands the pane a request and runs one synchronisation.
    void ask(SoundModel& model, const AudioOperation& operation)
    {
        (void)status.publish(OperationStatus::pending(key_of(operation)));
        (void)commands.publish(DeviceLocalCommand{operation});
        (void)model.sync(form, cells, clock);
    }
    // Opens the gate and takes every answer.
    void release(SoundModel& model)
    {
        gate->open();
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(model.wait_for_worker(settings::testing::CallGate::limit));
            (void)model.sync(form, cells, clock);
        }
    }

    std::shared_ptr<settings::testing::CallGate> gate = std::make_shared<settings::testing::CallGate>();
    std::shared_ptr<sound_fixture::HeldAudio> audio;
    SoundBackends held;
};

// The audio system holds every call: opening, the look at the graph and
// each change return at once, the pane shows what is on its way, and the
// outcome comes with the answer.
TEST(SoundModelHeldService, NothingWaitsOnTheInterfaceThreadAndEachOutcomeComesWithItsAnswer)
{
    namespace keys = settings::panes::sound::keys;
    HeldFixture fixture;
    SoundModel model(fixture.held);
    ASSERT_TRUE(fixture.gate->wait_for_caller()) << "the pane read the audio system on the interface thread";
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    EXPECT_TRUE(model.reading());
    EXPECT_FALSE(model.output_known());
    EXPECT_EQ(model.unavailable_line(), std::nullopt);
    // A request waits for the first reading rather than meeting a made-up state.
    const AudioOperation early{AudioOperation::SetOutputVolume{0.62}};
    fixture.ask(model, early);
    EXPECT_TRUE(fixture.status.get().is_pending_with(key_of(early)));
    fixture.release(model);
    EXPECT_FALSE(model.reading());
    EXPECT_NEAR(model.applied_output_volume(), 0.62f, 1e-6);
    EXPECT_EQ(model.current_output_label(), "Speakers");
    // The level asked for is the one the output has: the worker says so.
    EXPECT_EQ(fixture.status.get(), OperationStatus::succeeded(key_of(early), "Output volume is already 62%."));

    struct Case {
        const char* name;
        AudioOperation operation;
        std::optional<std::string> pending_line;
        std::string outcome;
        bool output_level = false;
    };
    const Case cases[] = {
        {"volume", AudioOperation::SetOutputVolume{0.3}, std::nullopt, "Output volume set to 30%.", true},
        {"mute", AudioOperation::SetOutputMuted{true}, "Muting the output\u2026", "Output muted.", true},
        {"unmute", AudioOperation::SetOutputMuted{false}, "Unmuting the output\u2026", "Output unmuted.", true},
        {"stream route", AudioOperation::RouteStream{90, true, 53}, std::nullopt, "Audio stream route changed."},
        {"stream volume", AudioOperation::SetStreamVolume{90, 0.25}, std::nullopt, "Audio stream volume changed."},
        {"stream mute", AudioOperation::SetStreamMuted{90, true}, std::nullopt, "Audio stream mute changed."},
        {"profile", AudioOperation::SetDeviceProfile{42, 2}, std::nullopt, "Audio device profile changed."},
        {"speaker test", AudioOperation::TestChannel{false}, std::nullopt, "right speaker test started."},
        {"meter", AudioOperation::ToggleMicrophoneMeter{}, std::nullopt,
         "Microphone level test started for eight seconds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.gate->close();
        fixture.ask(model, c.operation);
        ASSERT_TRUE(fixture.gate->wait_for_caller()) << "the change was made on the interface thread";
        (void)model.sync(fixture.form, fixture.cells, fixture.clock);
        EXPECT_TRUE(fixture.status.get().is_pending_with(key_of(c.operation)));
        EXPECT_EQ(model.volume_pending() || model.mute_pending(), c.output_level);
        EXPECT_EQ(model.pending_line(), c.pending_line);
        fixture.release(model);
        EXPECT_EQ(fixture.status.get(), OperationStatus::succeeded(key_of(c.operation), c.outcome));
        EXPECT_FALSE(model.volume_pending() || model.mute_pending());
        EXPECT_EQ(model.pending_line(), std::nullopt);
    }
    EXPECT_TRUE(model.speaker_test_running());
    EXPECT_TRUE(model.meter_running());
    const auto graph = sim_backend::media_services_over(fixture.machine).enumerator->enumerate();
    EXPECT_EQ(graph.playback_streams.at(0).target, 53u);
    EXPECT_NEAR(graph.playback_streams.at(0).volume.value_or(-1), 0.25f, 1e-6);
    EXPECT_TRUE(graph.playback_streams.at(0).muted);
    EXPECT_EQ(graph.devices.at(0).active_profile, 2u);
    auto services = sim_backend::services_over(fixture.machine);
    auto& audio = *services.audio;
    EXPECT_NEAR(audio.get_volume_state_of(48).value().volume, 0.3f, 1e-6);
    EXPECT_FALSE(audio.get_volume_state_of(48).value().muted);

    // A slider's drag: while the first level is out, only the latest waits.
    fixture.gate->close();
    const int changes_before = fixture.audio->volume_changes;
    for (double level : {0.4, 0.5, 0.6, 0.7})
        fixture.ask(model, AudioOperation::SetOutputVolume{level});
    ASSERT_TRUE(fixture.gate->wait_for_caller());
    EXPECT_NEAR(settings::panes::sound::read_number(fixture.form, keys::volume).value_or(-1), 0.7, 1e-6);
    fixture.release(model);
    const AudioOperation last{AudioOperation::SetOutputVolume{0.7}};
    EXPECT_EQ(fixture.status.get(), OperationStatus::succeeded(key_of(last), "Output volume set to 70%."));
    EXPECT_EQ(fixture.audio->volume_changes - changes_before, 2);
    EXPECT_NEAR(audio.get_volume_state_of(48).value().volume, 0.7f, 1e-6);
    EXPECT_NEAR(model.applied_output_volume(), 0.7f, 1e-6);

    // The look at the graph: a stream that ended goes once the answer is in.
    fixture.gate->close();
    ASSERT_TRUE(fixture.machine->remove_entry("stream", "93"));
    fixture.clock += settings::panes::sound::topology_poll_period;
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    ASSERT_TRUE(fixture.gate->wait_for_caller()) << "the graph was read on the interface thread";
    EXPECT_EQ(model.graph().playback_streams.size(), 2u);
    fixture.release(model);
    EXPECT_EQ(model.graph().playback_streams.size(), 1u);

    EXPECT_EQ(fixture.gate->on_interface_thread(), 0);
}

// A stream's slider dragged while its first level is with the audio
// system keeps the latest level, which is sent once the answer is in.
TEST(SoundModelHeldService, AStreamSliderDragEndsAtItsLastLevel)
{
    namespace keys = settings::panes::sound::keys;
    HeldFixture fixture;
    SoundModel model(fixture.held);
    fixture.release(model);
    fixture.gate->close();
    FrameCells unattached;
    settings::panes::sound::FormWrites writes(fixture.form);
    writes.put_number(keys::stream_volume(90), 0.3);
    (void)model.sync(fixture.form, unattached, fixture.clock);
    ASSERT_TRUE(fixture.gate->wait_for_caller()) << "the stream's volume was set on the interface thread";
    writes.put_number(keys::stream_volume(90), 0.4);
    (void)model.sync(fixture.form, unattached, fixture.clock);
    EXPECT_NEAR(settings::panes::sound::read_number(fixture.form, keys::stream_volume(90)).value_or(-1), 0.4, 1e-6);
    fixture.gate->open();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(model.wait_for_worker(settings::testing::CallGate::limit));
        (void)model.sync(fixture.form, unattached, fixture.clock);
    }
    const auto graph = sim_backend::media_services_over(fixture.machine).enumerator->enumerate();
    EXPECT_NEAR(graph.playback_streams.at(0).volume.value_or(-1), 0.4f, 1e-6);
    EXPECT_NEAR(settings::panes::sound::read_number(fixture.form, keys::stream_volume(90)).value_or(-1), 0.4, 1e-6);
    EXPECT_EQ(fixture.gate->on_interface_thread(), 0);
}

// An audio service whose calls run out of time until the test lets it
// answer again; every call is counted.
class StuckAudio final : public os_actions::audio::Audio {
public:
    explicit StuckAudio(std::shared_ptr<os_actions::audio::Audio> inner) : inner_(std::move(inner)) {}
    vesk::Result<os_actions::audio::VolumeState> get_volume_state() override { return call(&Audio::get_volume_state); }
    vesk::Result<os_actions::audio::VolumeState> get_volume_state_of(std::uint32_t id) override
    {
        return call([id](Audio& audio) { return audio.get_volume_state_of(id); });
    }
    vesk::Status set_mute(bool muted) override { return call([=](Audio& a) { return a.set_mute(muted); }); }
    vesk::Status set_volume(float percent) override { return call([=](Audio& a) { return a.set_volume(percent); }); }
    vesk::Status set_mute_of(std::uint32_t id, bool muted) override
    {
        return call([=](Audio& a) { return a.set_mute_of(id, muted); });
    }
    vesk::Status set_volume_of(std::uint32_t id, float percent) override
    {
        return call([=](Audio& a) { return a.set_volume_of(id, percent); });
    }
    std::atomic<int> calls = 0;
    std::atomic<bool> stuck = true;

private:
    using Audio = os_actions::audio::Audio;
    template <typename Call>
    auto call(Call&& call) -> decltype(std::invoke(call, std::declval<Audio&>()))
    {
        ++calls;
        if (stuck)
            return std::unexpected(media::audio::timed_out());
        return std::invoke(call, *inner_);
    }
    std::shared_ptr<Audio> inner_;
};

// Counts the calls that reach the graph, its control and the runtime.
struct CountedGraph final : media::audio::AudioEnumerator, media::audio::GraphControl,
                            media::audio::AudioRuntimeControl {
    explicit CountedGraph(const SoundBackends& inner) : inner(inner) {}
    media::audio::AudioGraph enumerate() override { return (++calls, inner.enumerator->enumerate()); }
    vesk::Result<media::audio::AudioGraph> read() override { return (++calls, inner.enumerator->read()); }
    vesk::Status set_default_sink(std::uint32_t id) override { return (++calls, inner.graph->set_default_sink(id)); }
    vesk::Status set_default_source(std::uint32_t id) override
    {
        return (++calls, inner.graph->set_default_source(id));
    }
    vesk::Status route_stream(std::uint32_t s, std::uint32_t t) override
    {
        return (++calls, inner.graph->route_stream(s, t));
    }
    vesk::Status unroute_stream(std::uint32_t s) override { return (++calls, inner.graph->unroute_stream(s)); }
    vesk::Status set_node_volume(std::uint32_t s, float v) override
    {
        return (++calls, inner.graph->set_node_volume(s, v));
    }
    vesk::Status set_node_mute(std::uint32_t s, bool m) override { return (++calls, inner.graph->set_node_mute(s, m)); }
    vesk::Status set_device_profile(std::uint32_t d, std::uint32_t i) override
    {
        return (++calls, inner.graph->set_device_profile(d, i));
    }
    media::audio::RuntimeCapabilities capabilities() override { return inner.runtime->capabilities(); }
    vesk::Result<std::unique_ptr<media::audio::RunningHandle>> start_channel_test(const std::string& sink,
                                                                                  bool left) override
    {
        return (++calls, inner.runtime->start_channel_test(sink, left));
    }
    vesk::Result<std::unique_ptr<media::audio::MeterHandle>> start_microphone_meter(const std::string& source,
                                                                                    std::uint32_t seconds,
                                                                                    std::uint32_t flags) override
    {
        return (++calls, inner.runtime->start_microphone_meter(source, seconds, flags));
    }
    SoundBackends inner;
    std::atomic<int> calls = 0;
};

// The audio system did not answer the pane's first call in time: the pane
// says so at once after it, asks nothing more while reading, and every
// request for the audio system fails at once with the same sentence,
// without reaching it; what only the pane keeps is still answered. Once a
// look at the machine is answered again, the pane shows the levels.
TEST(SoundModelStuck, AServiceThatDidNotAnswerIsNamedAndAskedNothingMore)
{
    ModelFixture fixture;
    auto given = fixture.backends();
    auto audio = std::make_shared<StuckAudio>(given.volume);
    auto counted = std::make_shared<CountedGraph>(given);
    given.volume = audio;
    given.enumerator = counted;
    given.graph = counted;
    given.runtime = counted;
    SoundModel model(given);
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    const std::string sentence = "The sound service did not answer in time";
    EXPECT_FALSE(model.reading());
    EXPECT_EQ(model.unavailable_line(), sentence);
    EXPECT_FALSE(model.output_known());
    EXPECT_FALSE(model.input_known());
    EXPECT_EQ(audio->calls, 1);
    EXPECT_EQ(counted->calls, 0);
    EXPECT_TRUE(fixture.wpctl.runs().empty());

    const AudioOperation asked_of_the_audio_system[] = {
        AudioOperation::SetOutputVolume{0.3},
        AudioOperation::SetOutputMuted{true},
        AudioOperation::SetInputVolume{0.3},
        AudioOperation::SelectOutput{51},
        AudioOperation::SelectInput{49},
        AudioOperation::RouteStream{90, true, 51},
        AudioOperation::RoutePlayback{90, 51},
        AudioOperation::SetStreamVolume{90, 0.2},
        AudioOperation::SetStreamMuted{90, true},
        AudioOperation::SetDeviceProfile{42, 2},
        AudioOperation::TestChannel{true},
        AudioOperation::ToggleMicrophoneMeter{},
    };
    for (const auto& operation : asked_of_the_audio_system)
        EXPECT_EQ(fixture.request(model, operation), OperationStatus::failed(key_of(operation), sentence))
            << key_of(operation);
    // What only the pane keeps is stored, and the answer says it was not
    // applied.
    const AudioOperation balance{AudioOperation::SetBalance{0.25}};
    EXPECT_EQ(fixture.request(model, balance),
              OperationStatus::succeeded(key_of(balance),
                                         "Output balance saved as 25%; it will be applied when the sound service "
                                         "answers."));
    const AudioOperation mono{AudioOperation::SetMono{true}};
    EXPECT_EQ(fixture.request(model, mono),
              OperationStatus::succeeded(key_of(mono),
                                         "Mono output saved as on; it will be applied when the sound service answers."));
    EXPECT_EQ(audio->calls, 1);
    EXPECT_EQ(counted->calls, 0);
    EXPECT_TRUE(fixture.wpctl.runs().empty());

    // The audio system answers again: the next look at the machine reads
    // all that the first reading could not, and the pane shows it.
    audio->stuck = false;
    fixture.clock += settings::panes::sound::topology_poll_period;
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(model.wait_for_worker(10s));
        (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    }
    EXPECT_EQ(model.unavailable_line(), std::nullopt);
    EXPECT_TRUE(model.output_known());
    EXPECT_TRUE(model.input_known());
    EXPECT_NEAR(model.applied_output_volume(), 0.62f, 1e-6);
    namespace keys = settings::panes::sound::keys;
    EXPECT_NEAR(settings::panes::sound::read_number(fixture.form, keys::volume).value_or(-1), 0.62, 1e-6);
    EXPECT_TRUE(model.capabilities().channel_test);
    EXPECT_EQ(model.current_output_label(), "Speakers");
    EXPECT_EQ(model.graph().playback_streams.size(), 2u);
    const AudioOperation volume{AudioOperation::SetOutputVolume{0.3}};
    EXPECT_EQ(fixture.request(model, volume), OperationStatus::succeeded(key_of(volume), "Output volume set to 30%."));
}

// The audio system stops answering while the page is open: the change
// that finds it so ends after its one call, and the change queued behind it
// ends with the same sentence without being tried.
TEST(SoundModelStuck, AChangeQueuedBehindATimeOutIsNotTried)
{
    namespace keys = settings::panes::sound::keys;
    ModelFixture fixture;
    auto given = fixture.backends();
    auto audio = std::make_shared<StuckAudio>(given.volume);
    audio->stuck = false;
    given.volume = audio;
    SoundModel model(given);
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    ASSERT_TRUE(model.output_known());

    audio->stuck = true;
    const int before = audio->calls;
    // Without a status cell the form's changes are carried out as they come:
    // both go to the worker in one synchronisation.
    FrameCells unattached;
    settings::panes::sound::FormWrites writes(fixture.form);
    writes.put_number(keys::volume, 0.3);
    writes.put_flag(keys::muted, true);
    (void)model.sync(fixture.form, unattached, fixture.clock);
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, unattached, fixture.clock);
    EXPECT_EQ(audio->calls - before, 1);
    EXPECT_EQ(model.unavailable_line(), "The sound service did not answer in time");
    EXPECT_FALSE(model.output_known());
    EXPECT_FALSE(model.volume_pending() || model.mute_pending());
}

TEST(SoundModelLevels, LevelsThatCannotBeReadAreNotMadeUp)
{
    // No audio graph, no tool: nothing about the levels is known.
    ModelFixture fixture(R"({"power": {}})");
    auto backends = fixture.backends();
    backends.wpctl = machine_wpctl(fixture.machine, std::nullopt);
    SoundModel model(backends);
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    EXPECT_FALSE(model.output_known());
    EXPECT_FALSE(model.input_known());
    EXPECT_EQ(model.unavailable_line(), "Sound is unavailable on this device");
    namespace keys = settings::panes::sound::keys;
    EXPECT_EQ(settings::panes::sound::read_number(fixture.form, keys::volume), std::nullopt);
    EXPECT_EQ(settings::panes::sound::read_number(fixture.form, keys::input_volume), std::nullopt);

    // The values a made-up state would call "already in force" fail too.
    const AudioOperation requests[] = {
        AudioOperation::SetOutputVolume{0.5},
        AudioOperation::SetOutputMuted{false},
        AudioOperation::SetInputVolume{0.75},
    };
    for (const auto& operation : requests)
        EXPECT_EQ(fixture.request(model, operation),
                  OperationStatus::failed(key_of(operation), "Sound is unavailable on this device."))
            << key_of(operation);
}

TEST(SoundModelDiagnostics, ATopologyChangeStopsTheTestWithoutSayingItFinished)
{
    ModelFixture fixture;
    SoundModel model(fixture.backends());
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    AudioOperation left{AudioOperation::TestChannel{true}};
    EXPECT_EQ(fixture.request(model, left), OperationStatus::succeeded(key_of(left), "left speaker test started."));
    ASSERT_TRUE(model.speaker_test_running());

    ASSERT_TRUE(fixture.machine->remove_entry("stream", "90"));
    fixture.clock += 1600ms;  // the tone lasts 2.5 s: still playing
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    EXPECT_FALSE(model.speaker_test_running());
    EXPECT_EQ(model.status_line(), "Playing a short left-channel tone\u2026");
    EXPECT_TRUE(model.wait_for_worker(10s));
}

TEST(SoundModelDiagnostics, TheMeterRedrawsOnlyForMovesOfTwoHundredths)
{
    ModelFixture fixture;
    SoundModel model(fixture.backends());
    ASSERT_TRUE(model.wait_for_worker(10s));
    (void)model.sync(fixture.form, fixture.cells, fixture.clock);
    AudioOperation meter{AudioOperation::ToggleMicrophoneMeter{}};
    ASSERT_EQ(fixture.request(model, meter),
              OperationStatus::succeeded(key_of(meter), "Microphone level test started for eight seconds."));
    (void)model.take_rebuild();

    // The simulated microphone (level 0.34) swings with |sin(2.7 t)|.
    struct Case {
        std::chrono::milliseconds at;
        bool rebuilds;
    };
    const Case cases[] = {{0ms, true}, {10ms, false}, {200ms, true}, {205ms, false}, {8100ms, true}};
    const TimePoint start = fixture.clock;
    for (const auto& [at, rebuilds] : cases) {
        fixture.clock = start + at;
        (void)model.sync(fixture.form, fixture.cells, fixture.clock);
        EXPECT_EQ(model.take_rebuild(), rebuilds) << at.count();
    }
    EXPECT_FALSE(model.meter_running());
    EXPECT_EQ(model.status_line(), "Microphone test finished; no audio was saved.");
    EXPECT_TRUE(model.wait_for_worker(10s));
}

} // namespace
