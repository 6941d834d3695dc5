// The Sound pane on the whole road: operations started through the
// application's action host are checked by its executor, taken by the pane,
// carried out on the simulated machine (or by the stand-in "wpctl"), shown
// in the pane and polled to their outcome.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <cmath>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pictures.hpp"
#include "actions/operation_encoding.hpp"
#include "pane_id.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "panes/sound/audio_pane.hpp"
#include "prefs/prefs.hpp"
#include "sound_fixture.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "sim_backend/media_audio.hpp"
#include "sim_backend/services.hpp"

namespace {

using settings::panes::AudioPane;
using vesk_ui::PollOutcome;
using namespace std::chrono_literals;

constexpr std::uint8_t effect = 1;

// "ok: <message>" or "failed: <message>", or "pending".
using settings::testing::said;

// A clock only the test moves, for tones and meters that would otherwise
// end on the wall clock while a busy machine is still checking them.
class ToneClock {
public:
    std::chrono::steady_clock::time_point now() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns_.load()));
    }
    void advance(std::chrono::nanoseconds by) { ns_ += by.count(); }

private:
    std::atomic<std::int64_t> ns_{std::chrono::hours(1) / std::chrono::nanoseconds(1)};
};

class SoundEndToEnd : public ::testing::Test {
protected:
    explicit SoundEndToEnd(std::string text = std::string(sound_fixture::machine_text), bool on_test_clock = false)
        : machine(sim::testing::machine_from(text)),
          harness(
              [this, on_test_clock]() -> vesk_ui::WidgetBox {
                  auto made = on_test_clock ? settings::SettingsApp::create_with(services_on_test_clock())
                                            : settings::SettingsApp::create_over(machine);
                  app = made.get();
                  made->select_pane(settings::sections::sound);
                  return made;
              },
              options())
    {
        settle();
    }

    // The machine's services with the audio runtime on `clock`.
    std::shared_ptr<const os_actions::Services> services_on_test_clock()
    {
        auto over = sim_backend::services_over(machine);
        auto audio = std::make_shared<media::Services>(*over.media);
        audio->runtime = std::make_shared<media::audio::SimAudioRuntime>(machine, [c = clock] { return c->now(); });
        over.media = std::move(audio);
        return std::make_shared<const os_actions::Services>(std::move(over));
    }

    // Tall enough that every card is on screen, for clicks and the picture.
    static vesk_ui::testing::HarnessOptions options()
    {
        auto options = settings::testing::AppHarness::default_options();
        options.viewport.height = 1500.0;
        return options;
    }

    AudioPane& pane()
    {
        auto found = harness.find_by_type("AudioPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<AudioPane*>(found.at(0));
    }
    // Frames until the pane's "wpctl" calls have answered and the tree is
    // still. A control naming a stream or a device reaches the pane once the
    // executor's check against the graph has answered.
    void settle()
    {
        ASSERT_TRUE(settings::testing::settle_executor(harness, *app));
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(pane().wait_for_worker(10s));
            harness.run_until_settled(20);
        }
    }
    vesk_ui::OperationHandle start(std::string_view payload)
    {
        auto started = harness.start_operation(effect, settings::actions::audio_operation_id, payload);
        EXPECT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Started>(started.outcome.value)) << payload;
        // A request naming a device or a stream is checked against the
        // audio graph off the interface thread before the pane has it.
        EXPECT_TRUE(settings::testing::settle_executor(harness, *app));
        return started.handle;
    }
    // Polls, with a frame between polls, until the operation ends; waits for
    // the pane's worker rather than for time.
    std::string finish(vesk_ui::OperationHandle handle)
    {
        for (int round = 0; round < 200; ++round) {
            auto outcome = harness.poll(handle);
            if (!outcome.is_none())
                return said(outcome);
            (void)pane().wait_for_worker(10s);
            harness.frame();
        }
        return "pending";
    }
    // Polls the operation to its end, then lets what follows it (the device
    // remembered in the preference document) come in.
    std::string run(std::string_view payload)
    {
        std::string said = finish(start(payload));
        settle();
        return said;
    }
    bool shows(std::string_view text) { return settings::testing::shows_text(harness, text); }
    template <typename W>
    W& widget(std::string_view id)
    {
        auto* found = dynamic_cast<W*>(harness.find_by_id(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    media::audio::AudioGraph graph() { return media.enumerator->enumerate(); }
    // What a change could touch: the graph's shape and every level in it.
    std::string machine_state()
    {
        auto g = graph();
        std::string state = g.topology_signature();
        auto volume = services.audio->get_volume_state();
        state += fmt::format("|{}|{}", volume->volume, volume->muted);
        for (const auto* list : {&g.playback_streams, &g.recording_streams})
            for (const auto& s : *list)
                state += fmt::format("|{}:{}:{}", s.id, s.volume.value_or(-1.0f), s.muted);
        return state;
    }
    const media::audio::AudioStream& stream(const media::audio::AudioGraph& g, std::uint32_t id)
    {
        for (const auto* list : {&g.playback_streams, &g.recording_streams})
            for (const auto& s : *list)
                if (s.id == id)
                    return s;
        throw std::runtime_error("no stream");
    }

    settings::testing::IsolatedHome home;
    sound_fixture::FakeWpctl wpctl;
    std::shared_ptr<sim::Machine> machine;
    // Second views of the same machine, to see what the application did.
    os_actions::Services services = sim_backend::services_over(machine);
    media::Services media = sim_backend::media_services_over(machine);
    settings::SettingsApp* app = nullptr;
    std::shared_ptr<ToneClock> clock = std::make_shared<ToneClock>();
    vesk_ui::testing::Harness harness;
};

TEST_F(SoundEndToEnd, EachChangeReachesTheMachineAndThePaneShowsIt)
{
    EXPECT_EQ(run(R"({"SetOutputVolume":{"value":0.3}})"), "ok: Output volume set to 30%.");
    EXPECT_NEAR(services.audio->get_volume_state()->volume, 0.3, 1e-6);
    EXPECT_NEAR(widget<vesk_ui::Slider>("audio.volume").value(), 0.3, 1e-9);
    // Each slider says its level beside it, in the words of its sentences.
    EXPECT_EQ(widget<vesk_ui::Slider>("audio.volume").value_text(), "30%");
    EXPECT_EQ(widget<vesk_ui::Slider>("audio.volume").accessibility()->description, "30%");

    EXPECT_EQ(run(R"({"SetOutputMuted":{"muted":true}})"), "ok: Output muted.");
    EXPECT_TRUE(services.audio->get_volume_state()->muted);
    EXPECT_TRUE(widget<vesk_ui::Toggle>("audio.mute").value());

    EXPECT_EQ(run(R"({"SetBalance":{"value":0.25}})"), "ok: Output balance set to 25%.");
    EXPECT_FLOAT_EQ(settings::prefs::load().audio.balance, 0.25f);
    EXPECT_NEAR(widget<vesk_ui::Slider>("audio.balance").value(), 0.25, 1e-9);
    EXPECT_EQ(widget<vesk_ui::Slider>("audio.balance").value_text(), "25%");

    // The default device goes through the tool; the pane names it after.
    EXPECT_EQ(run(R"({"SelectOutput":{"device_id":51}})"), "ok: Audio output device changed.");
    EXPECT_EQ(wpctl.changes(), std::vector<std::string>{"set-default 51"});
    EXPECT_EQ(settings::prefs::load().audio.output_device, "Headphones");
    auto& output = widget<vesk_ui::Dropdown>("audio.output_device");
    EXPECT_EQ(output.options().at(output.selected()), "Headphones");

    EXPECT_EQ(run(R"({"RouteStream":{"stream_id":90,"playback":true,"device_id":51}})"),
              "ok: Audio stream route changed.");
    EXPECT_EQ(stream(graph(), 90).target, 51u);
    auto& route = widget<vesk_ui::Dropdown>("audio.stream.90.sink.dd");
    EXPECT_EQ(route.options().at(route.selected()), "Headphones");

    EXPECT_EQ(run(R"({"SetDeviceProfile":{"device_id":42,"profile_index":2}})"), "ok: Audio device profile changed.");
    EXPECT_EQ(graph().devices.at(0).active_profile, 2u);
    auto& profile = widget<vesk_ui::Dropdown>("audio.profile.42");
    EXPECT_EQ(profile.options().at(profile.selected()), "Analog Stereo Output");

    EXPECT_EQ(run(R"({"SetInputVolume":{"value":0.55}})"), "ok: Input level set to 55%.");
    // On the input in force, by its number.
    EXPECT_EQ(wpctl.changes().back(), "set-volume 57 0.55");
    EXPECT_NEAR(widget<vesk_ui::Slider>("audio.input_volume").value(), 0.55, 1e-6);
    EXPECT_EQ(widget<vesk_ui::Slider>("audio.input_volume").value_text(), "55%");
}

TEST_F(SoundEndToEnd, TheOtherVariantsReachTheMachineToo)
{
    EXPECT_EQ(run(R"({"SetMono":{"enabled":true}})"), "ok: Mono output enabled.");
    EXPECT_TRUE(settings::prefs::load().audio.mono_output);
    EXPECT_EQ(pane().model().status_line(), "Mono output is active for this desktop session.");

    EXPECT_EQ(run(R"({"SetStreamVolume":{"stream_id":93,"value":0.2}})"), "ok: Audio stream volume changed.");
    EXPECT_NEAR(*stream(graph(), 93).volume, 0.2, 1e-6);
    EXPECT_EQ(run(R"({"SetStreamMuted":{"stream_id":90,"muted":true}})"), "ok: Audio stream mute changed.");
    EXPECT_TRUE(stream(graph(), 90).muted);
    EXPECT_EQ(run(R"({"RouteRecording":{"stream_id":96,"device_id":49}})"), "ok: Audio stream route changed.");
    EXPECT_EQ(stream(graph(), 96).target, 49u);
    EXPECT_EQ(run(R"({"RouteStream":{"stream_id":93,"playback":true,"device_id":null}})"),
              "ok: Audio stream route changed.");
    EXPECT_EQ(stream(graph(), 93).target, std::nullopt);

    EXPECT_EQ(run(R"({"SelectInput":{"device_id":49}})"), "ok: Audio input device changed.");
    EXPECT_EQ(wpctl.changes(), std::vector<std::string>{"set-default 49"});
    EXPECT_EQ(settings::prefs::load().audio.input_device, "Internal Microphone");
    settle();
    auto& input = widget<vesk_ui::Dropdown>("audio.input_device");
    EXPECT_EQ(input.options().at(input.selected()), "Internal Microphone");
}

TEST_F(SoundEndToEnd, RequestsForTheValueInForceOrForWhatIsGoneEndAtOnce)
{
    struct Case {
        std::string_view payload;
        std::string_view outcome;
    };
    // The machine starts at volume 0.62, unmuted, balance 0.5, Speakers out,
    // stream 93 on the headphones, card 42 on its duplex profile.
    const Case cases[] = {
        {R"({"SetOutputVolume":{"value":0.6204}})", "ok: Output volume is already 62%."},
        {R"({"SetOutputMuted":{"muted":false}})", "ok: Output is already unmuted."},
        {R"({"SetBalance":{"value":0.5}})", "ok: Output balance is already 50%."},
        {R"({"SetMono":{"enabled":false}})", "ok: Mono output is already off."},
        {R"({"SelectOutput":{"device_id":48}})", "ok: Speakers is already the output device."},
        {R"({"SelectInput":{"device_id":57}})", "ok: Desk Microphone is already the input device."},
        {R"({"RouteStream":{"stream_id":93,"playback":true,"device_id":51}})",
         "ok: The stream already uses Headphones."},
        {R"({"RoutePlayback":{"stream_id":90,"device_id":51}})", "ok: Audio stream route changed."},
        {R"({"SetStreamMuted":{"stream_id":96,"muted":false}})", "ok: Audio stream is already unmuted."},
        {R"({"SetDeviceProfile":{"device_id":42,"profile_index":1}})",
         "ok: Built-in Audio already uses the Analog Stereo Duplex profile."},
    };
    for (const auto& [payload, outcome] : cases)
        EXPECT_EQ(run(payload), outcome) << payload;
    // Only the one real change reached the machine, and no "wpctl" change ran.
    EXPECT_EQ(stream(graph(), 90).target, 51u);
    EXPECT_TRUE(wpctl.changes().empty());
}

TEST_F(SoundEndToEnd, BadRequestsAreRefusedAndChangeNothing)
{
    struct Case {
        std::string_view payload;
        std::string_view refusal;
    };
    const Case cases[] = {
        {R"({"SetOutputVolume":{"value":1.5}})", "output volume must be between 0 and 1"},
        {R"({"SetBalance":{"value":-0.1}})", "output balance must be between 0 and 1"},
        {R"({"SelectOutput":{"device_id":999}})", "audio output device is no longer available"},
        {R"({"RoutePlayback":{"stream_id":90,"device_id":57}})", "audio output device is no longer available"},
        {R"({"RouteStream":{"stream_id":12,"playback":true,"device_id":null}})", "audio stream is no longer available"},
        {R"({"SetDeviceProfile":{"device_id":42,"profile_index":3}})", "audio profile is no longer available"},
        {R"({"SetOutputVolume":{"value":"loud"}})", ""},
    };
    const auto before = machine_state();
    for (const auto& [payload, refusal] : cases) {
        // A request naming a device or a stream is checked against the
        // audio graph off the interface thread: its refusal comes with the
        // poll.
        auto started = harness.start_operation(effect, settings::actions::audio_operation_id, payload);
        const auto failed = settings::testing::refusal_of(harness, started);
        ASSERT_TRUE(failed.has_value()) << payload;
        if (!refusal.empty()) {
            EXPECT_NE(failed->find(refusal), std::string::npos) << payload << ": " << *failed;
        }
        harness.frame();
    }
    EXPECT_EQ(machine_state(), before);
    EXPECT_TRUE(wpctl.changes().empty());
}

TEST_F(SoundEndToEnd, TheSecondOfTwoSameNamedOutputsCanBeChosen)
{
    auto& output = widget<vesk_ui::Dropdown>("audio.output_device");
    EXPECT_EQ(output.options(),
              (std::vector<std::string>{"Speakers", "Headphones", "USB Audio (53)", "USB Audio (54)"}));
    // Chosen the way a person does: the dropdown's bound action.
    ASSERT_TRUE(output.select(3));
    harness.frame();
    for (int round = 0; round < 50 && wpctl.changes().empty(); ++round) {
        (void)pane().wait_for_worker(10s);
        harness.frame();
    }
    settle();
    EXPECT_EQ(wpctl.changes(), std::vector<std::string>{"set-default 54"});
    EXPECT_EQ(pane().model().current_output_label(), "USB Audio (54)");
}

TEST_F(SoundEndToEnd, ControlsInvokeTheirActions)
{
    ASSERT_TRUE(harness.click_id("audio.mute"));
    settle();
    EXPECT_TRUE(services.audio->get_volume_state()->muted);
    EXPECT_TRUE(widget<vesk_ui::Toggle>("audio.mute").value());

    ASSERT_TRUE(harness.click_id("audio.stream.96.muted.tg"));
    settle();
    EXPECT_TRUE(stream(graph(), 96).muted);
}

TEST_F(SoundEndToEnd, FailuresOfTheToolAreShownAndReported)
{
    wpctl.fail_changes_with("Could not set default: no such node");
    EXPECT_EQ(run(R"({"SelectOutput":{"device_id":51}})"),
              "failed: Output device could not be changed: Could not set default: no such node");
    settle();
    EXPECT_TRUE(shows("Output device could not be changed: Could not set default: no such node"));
    auto& output = widget<vesk_ui::Dropdown>("audio.output_device");
    EXPECT_EQ(output.options().at(output.selected()), "Speakers");
    EXPECT_EQ(settings::prefs::load().audio.output_device, std::nullopt);
}

// A change through the tool runs on the pane's worker: while the tool has
// not answered, frames keep coming and the pane shows the device in force.
TEST_F(SoundEndToEnd, TheWindowKeepsDrawingWhileTheToolRuns)
{
    const auto fifo = wpctl.dir() / "hold";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    wpctl.hold_changes_on(fifo);
    auto handle = start(R"({"SelectOutput":{"device_id":51}})");
    for (int i = 0; i < 5; ++i) {
        harness.frame();
        EXPECT_EQ(said(harness.poll(handle)), "pending");
    }
    EXPECT_EQ(pane().model().current_output_label(), "Speakers");
    auto& output = widget<vesk_ui::Dropdown>("audio.output_device");
    EXPECT_EQ(output.options().at(output.selected()), "Speakers");
    // Release the tool: opening the pipe waits until it reads.
    int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
    EXPECT_EQ(finish(handle), "ok: Audio output device changed.");
    EXPECT_EQ(pane().model().current_output_label(), "Headphones");
}

class SoundEndToEndOnTestClock : public SoundEndToEnd {
protected:
    SoundEndToEndOnTestClock() : SoundEndToEnd(std::string(sound_fixture::machine_text), true) {}
};

TEST_F(SoundEndToEndOnTestClock, SpeakerTestPlaysEachSideAndTheMeterMovesWhileThePaneDraws)
{
    EXPECT_EQ(run(R"("ToggleDiagnostics")"), "ok: Speaker diagnostics shown.");
    settle();
    EXPECT_NE(harness.find_by_id("settings.audio.test.left"), nullptr);

    EXPECT_EQ(run(R"({"TestChannel":{"left":true}})"), "ok: left speaker test started.");
    EXPECT_TRUE(pane().model().speaker_test_running());
    EXPECT_EQ(run(R"({"TestChannel":{"left":false}})"), "ok: right speaker test started.");
    settle();
    EXPECT_TRUE(shows("Playing a short right-channel tone\u2026"));

    EXPECT_EQ(run(R"("ToggleMicrophoneMeter")"), "ok: Microphone level test started for eight seconds.");
    // The meter follows the microphone as time goes on: frames keep
    // arriving and the activity text moves, until it has changed twice,
    // well before the eight seconds are over.
    std::set<std::string> seen;
    int frames = 0;
    for (auto elapsed = 0ms; seen.size() < 3 && elapsed < 6s; elapsed += 100ms) {
        clock->advance(100ms);
        if (harness.frame().drawn)
            ++frames;
        for (auto* text : harness.find_by_type("Text"))
            if (auto& t = dynamic_cast<vesk_ui::Text*>(text)->text; t.starts_with("Input activity: "))
                seen.insert(t);
    }
    EXPECT_GE(seen.size(), 3u);
    EXPECT_GE(frames, 3);
    EXPECT_EQ(run(R"("ToggleMicrophoneMeter")"), "ok: Microphone test stopped; no audio was saved.");
    EXPECT_EQ(run(R"("ToggleDiagnostics")"), "ok: Speaker diagnostics hidden.");
    EXPECT_FALSE(pane().model().speaker_test_running());
}

class SoundWithoutRuntime : public SoundEndToEnd {
protected:
    SoundWithoutRuntime() : SoundEndToEnd(sound_fixture::machine_without_runtime()) {}
};

// No audio service: the output's level cannot be read.
class SoundWithoutAudio : public SoundEndToEnd {
protected:
    SoundWithoutAudio() : SoundEndToEnd(R"({"power": {}})") {}
};

TEST_F(SoundWithoutAudio, OneBannerSaysSoAndTheLevelsClaimNoValue)
{
    EXPECT_TRUE(shows("Sound is unavailable on this device"));
    EXPECT_EQ(harness.find_by_type("StatusBanner").size(), 1u);
    // The levels nobody read are drawn as no control at all.
    for (const char* id : {"audio.volume", "audio.mute"}) {
        EXPECT_EQ(harness.find_by_id(id), nullptr) << id;
        EXPECT_NE(harness.find_by_id(std::string(id) + ".unknown"), nullptr) << id;
    }
    // Nor does the page claim that no application plays or records.
    EXPECT_FALSE(shows("No applications are playing audio."));
    EXPECT_FALSE(shows("No applications are recording."));
    EXPECT_EQ(run(R"({"SetOutputVolume":{"value":0.5}})"), "failed: Sound is unavailable on this device.");
}

TEST_F(SoundWithoutRuntime, MonoIsNotClaimedWhereNothingCombinesTheChannels)
{
    EXPECT_EQ(run(R"({"SetMono":{"enabled":true}})"),
              "failed: Mono output is not available: the audio system of this device cannot combine the channels.");
    EXPECT_FALSE(settings::prefs::load().audio.mono_output);
    EXPECT_EQ(harness.find_by_id("audio.mono"), nullptr);
    EXPECT_EQ(harness.find_by_id("audio.balance"), nullptr);
    EXPECT_EQ(harness.find_by_id("settings.audio.advanced"), nullptr);
}

TEST_F(SoundEndToEnd, EveryControlHasAReadableName)
{
    auto dump = harness.accessibility_json();
    for (std::string_view name : {"Output volume", "Mute output", "Balance", "Mono audio", "Output device",
                                  "Input level", "Input device", "Route for Firefox \u00b7 Weekly sync",
                                  "Volume for Music", "Mute Recorder", "Built-in Audio profile"})
        EXPECT_NE(dump.find(std::string("\"") + std::string(name) + "\""), std::string::npos) << name;
}

// docs/panes/sound.png, on the fixture machine.
TEST_F(SoundEndToEnd, Picture)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    settle();
    settings::testing::pane_pictures("sound", settings::testing::PictureSet::Light).front().write(harness);
}

} // namespace
