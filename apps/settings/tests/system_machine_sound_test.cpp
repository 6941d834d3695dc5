// The application started for the real machine (VESK_MACHINE=system) over a
// private PipeWire with WirePlumber and two null sinks: the Sound pane's
// levels are those of the output in force, right after the pane switched
// it and after another program changed them.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/host_tools.hpp"
#include "bounded_command/bounded_command.hpp"
#include "bus_fixture.hpp"
#include "media_pipewire/pipewire_media.hpp"
#include "panes/sound/audio_pane.hpp"
#include "panes/sound/sound_model.hpp"
#include "pipewire_peer.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace settings::sound_on_pipewire {
namespace {

using namespace std::chrono_literals;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

constexpr std::uint8_t effect = 1;

// The programs the private PipeWire needs; without one of them it cannot
// start here.
std::optional<std::string> missing_program()
{
    for (std::string_view program : {"dbus-daemon", "pipewire", "wireplumber", "pw-loopback", "pw-dump", "wpctl"})
        if (!vesk::testing::host_tool(program))
            return std::string(program);
    return std::nullopt;
}

vesk::Result<std::string> wpctl(const std::vector<std::string>& args)
{
    auto said = bounded_command::run("wpctl", args, std::nullopt, bounded_command::default_output_cap, 10s);
    if (!said)
        return std::unexpected(said.error());
    if (said->exit_status != 0)
        return vesk::fail(said->stderr_bytes);
    return said->stdout_bytes;
}

// What wpctl says of one node: "Volume: 0.42 [MUTED]".
bool node_reads(std::uint32_t id, std::string_view volume, bool muted)
{
    auto said = wpctl({"get-volume", std::to_string(id)});
    return said && said->starts_with(fmt::format("Volume: {}", volume)) &&
           (said->find("[MUTED]") != std::string::npos) == muted;
}

class SoundOnPipeWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_peer();
        if (IsSkipped() || HasFatalFailure())
            return;
        open_sound();
    }

    void start_peer()
    {
        if (auto program = missing_program())
            GTEST_SKIP() << "PipeWire cannot be started here: " << *program << " is not installed (scripts/setup "
                         << "installs it).";
        peer.emplace();
        ASSERT_TRUE(peer->ready());
        // The other services of the real machine stay off the host's bus.
        bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);

        // Ready when the session manager has chosen a default output and
        // wpctl answers for it.
        auto enumerator = media_pipewire::make_enumerator();
        ASSERT_TRUE(vesk::testing::eventually([&] {
            auto graph = enumerator->enumerate();
            if (graph.sinks.size() != 2 || graph.default_sink() == nullptr)
                return false;
            first = *graph.default_sink();
            second = graph.sinks.at(graph.sinks.at(0).id == first.id ? 1 : 0);
            return wpctl({"get-volume", "@DEFAULT_AUDIO_SINK@"}).has_value();
        })) << "the private PipeWire showed no default output";
        // The second output plays at full level, unmuted.
        ASSERT_TRUE(wpctl({"set-volume", std::to_string(second.id), "1.0"}));
        ASSERT_TRUE(wpctl({"set-mute", std::to_string(second.id), "0"}));
        ASSERT_TRUE(vesk::testing::eventually([&] { return node_reads(second.id, "1.00", false); }));
    }

    // The Sound page in the application, its services bounded by `limits`;
    // with `settled`, once the pane's worker has answered its first readings.
    void open_sound(bool settled = true, system_backend::SystemOptions limits = {})
    {
        harness.emplace(
            [limits = std::move(limits)]() -> vesk_ui::WidgetBox {
                auto made = SettingsApp::create(limits);
                made->select_pane(sections::sound);
                return made;
            },
            testing::AppHarness::default_options());
        if (settled)
            settle();
    }

    panes::AudioPane& pane()
    {
        auto found = harness->find_by_type("AudioPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<panes::AudioPane*>(found.at(0));
    }
    // A few frames with the pane's worker answered between them; the
    // simulated clock moves by a frame step each, far less than the pane's
    // look at the graph.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(pane().wait_for_worker(20s));
            harness->run_until_settled(20);
        }
    }
    std::string run(std::string_view payload)
    {
        auto started = harness->start_operation(effect, actions::audio_operation_id, payload);
        EXPECT_TRUE(std::holds_alternative<StartOutcome::Started>(started.outcome.value)) << payload;
        for (int round = 0; round < 200; ++round) {
            auto outcome = harness->poll(started.handle);
            if (const auto* done = std::get_if<PollOutcome::Completed>(&outcome.value))
                return "ok: " + done->message;
            if (const auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value))
                return "failed: " + failed->message;
            (void)pane().wait_for_worker(20s);
            harness->frame();
        }
        return "pending";
    }
    // Starts an operation through the action host and answers how it ended,
    // waiting on the loop's wakes.
    std::string answer(std::string_view payload)
    {
        auto started = harness->start_operation(effect, actions::audio_operation_id, payload);
        if (const auto* refused = std::get_if<StartOutcome::Failed>(&started.outcome.value))
            return "refused: " + refused->text;
        return testing::said(testing::poll_until_answered(*harness, started.handle));
    }
public:
protected:
    bool shows(std::string_view text) { return testing::shows_text(*harness, text); }
    // Every text on the page, for a failure's message.
    std::string texts()
    {
        std::string out;
        for (auto* widget : harness->find_by_type("Text"))
            out += "\n  " + dynamic_cast<vesk_ui::Text*>(widget)->text;
        return out;
    }
    // A level that is not known is drawn as no slider at all.
    bool volume_enabled()
    {
        const auto* slider = dynamic_cast<vesk_ui::Slider*>(harness->find_by_id("audio.volume"));
        return slider != nullptr && slider->is_enabled();
    }
    double shown_volume() { return dynamic_cast<vesk_ui::Slider&>(*harness->find_by_id("audio.volume")).value(); }
    bool shown_muted() { return dynamic_cast<vesk_ui::Toggle&>(*harness->find_by_id("audio.mute")).value(); }

    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    std::optional<pipewire_testing::PipeWirePeer> peer;
    std::unique_ptr<system_backend::testing::MockBus> bus;
    media::audio::AudioNode first;
    media::audio::AudioNode second;
    std::optional<vesk_ui::testing::Harness> harness;
};

TEST_F(SoundOnPipeWire, LevelsFollowTheOutputInForceAfterASwitchAndOutsideChanges)
{
    ASSERT_EQ(pane().model().current_output_label(), first.name);
    EXPECT_EQ(run(R"({"SetOutputVolume":{"value":0.42}})"), "ok: Output volume set to 42%.");
    EXPECT_EQ(run(R"({"SetOutputMuted":{"muted":true}})"), "ok: Output muted.");
    ASSERT_TRUE(vesk::testing::eventually([&] { return node_reads(first.id, "0.42", true); }));
    settle();
    EXPECT_NEAR(shown_volume(), 0.42, 0.005);
    EXPECT_TRUE(shown_muted());

    // The switch, as a person makes it: the output choice of the pane.
    // The choice is offered once the application has read the graph the
    // action is checked against, which on a busy machine can come after
    // the pane's own reading: waited for as an event.
    ASSERT_TRUE(harness->run_until([&] {
        auto& output = dynamic_cast<vesk_ui::Dropdown&>(*harness->find_by_id("audio.output_device"));
        const auto& options = output.options();
        const auto at = std::find(options.begin(), options.end(), second.name);
        return at != options.end() && output.select(static_cast<std::size_t>(at - options.begin()));
    }, 30s)) << texts();
    // The choice is checked against the device on the executor's worker
    // before the pane takes it: frames go on, woken by either worker.
    (void)harness->run_until(
        [&] {
            EXPECT_TRUE(pane().wait_for_worker(20s));
            return pane().model().current_output_label() == second.name;
        },
        20s);
    ASSERT_EQ(pane().model().current_output_label(), second.name);
    // Right after: the levels asked for with the switch, before the pane's
    // next look at the graph.
    settle();
    EXPECT_NEAR(shown_volume(), 1.0, 0.005);
    EXPECT_FALSE(shown_muted());
    // Both outputs kept their own levels.
    EXPECT_TRUE(node_reads(first.id, "0.42", true));
    EXPECT_TRUE(node_reads(second.id, "1.00", false));

    // Another program lowers and mutes the output in force; the pane
    // follows at its next looks at the machine.
    ASSERT_TRUE(wpctl({"set-volume", std::to_string(second.id), "0.30"}));
    ASSERT_TRUE(wpctl({"set-mute", std::to_string(second.id), "1"}));
    bool followed = false;
    for (int look = 0; look < 20 && !followed; ++look) {
        harness->advance(panes::sound::topology_poll_period);
        settle();
        followed = std::fabs(shown_volume() - 0.30) < 0.005 && shown_muted();
    }
    EXPECT_TRUE(followed) << "the pane shows " << shown_volume() << (shown_muted() ? " muted" : " unmuted");
}

constexpr std::string_view not_answered = "The sound service did not answer in time";

// What the machine holds of the outputs, the input and the loopback's
// stream, to tell that nothing asked while PipeWire was stopped was carried
// out once it went on.
struct AudioSnapshot {
    std::string first_level;
    std::string second_level;
    std::string input_level;
    std::uint32_t default_sink = 0;
    std::uint32_t default_source = 0;
    std::optional<std::uint32_t> stream_target;
    std::optional<float> stream_volume;
    bool stream_muted = false;
    // Empty when the graph was read whole, else why not.
    std::string graph_unread;

    // Right after PipeWire goes on again a read can come before it answers
    // whole (pw-dump then prints no graph): the snapshot waits for a whole
    // read, and holds the last one when none comes.
    static AudioSnapshot take(const media::audio::AudioNode& first, const media::audio::AudioNode& second)
    {
        AudioSnapshot out;
        vesk::testing::eventually([&] {
            out = read(first, second);
            return out.graph_unread.empty();
        });
        return out;
    }

    static AudioSnapshot read(const media::audio::AudioNode& first, const media::audio::AudioNode& second)
    {
        AudioSnapshot out;
        out.first_level = wpctl({"get-volume", std::to_string(first.id)}).value_or("unread");
        out.second_level = wpctl({"get-volume", std::to_string(second.id)}).value_or("unread");
        out.input_level = wpctl({"get-volume", "@DEFAULT_AUDIO_SOURCE@"}).value_or("unread");
        auto graph = media_pipewire::make_enumerator()->read();
        if (!graph)
            out.graph_unread = graph.error().text;
        else if (!graph->default_sink() || !graph->default_source() || graph->playback_streams.empty())
            out.graph_unread = fmt::format("read without a default sink ({}), source ({}) or stream ({})",
                                           graph->default_sink() != nullptr, graph->default_source() != nullptr,
                                           graph->playback_streams.size());
        else {
            out.default_sink = graph->default_sink()->id;
            out.default_source = graph->default_source()->id;
            out.stream_target = graph->playback_streams.front().target;
            out.stream_volume = graph->playback_streams.front().volume;
            out.stream_muted = graph->playback_streams.front().muted;
        }
        return out;
    }
    friend bool operator==(const AudioSnapshot&, const AudioSnapshot&) = default;
    friend void PrintTo(const AudioSnapshot& s, std::ostream* out)
    {
        *out << fmt::format("{{levels \"{}\" \"{}\" \"{}\", sink {}, source {}, stream to {} at {} muted {}, graph {}}}",
                            s.first_level, s.second_level, s.input_level, s.default_sink, s.default_source,
                            s.stream_target ? std::to_string(*s.stream_target) : "-",
                            s.stream_volume ? std::to_string(*s.stream_volume) : "-", s.stream_muted,
                            s.graph_unread.empty() ? "read" : s.graph_unread);
    }
};

// PipeWire is stopped (its socket accepts, nothing answers) before the
// Sound page opens.
class SoundOnStoppedPipeWire : public SoundOnPipeWire {
protected:
    void SetUp() override { start_peer(); }
};

// The page opens at once, says it is reading, then that the sound service
// did not answer, and shows no level or stream as if it were read. Every
// request for the audio system ends with that sentence: those the
// executor checks against the graph after that one read's limit, the
// others at once. Once PipeWire goes on, the page reads it again, and
// nothing asked meanwhile was carried out.
TEST_F(SoundOnStoppedPipeWire, NamesItAndEndsEveryRequestWithThatSentence)
{
    auto graph = media_pipewire::make_enumerator()->read();
    ASSERT_TRUE(graph && !graph->playback_streams.empty());
    const auto stream = graph->playback_streams.front();
    const auto before = AudioSnapshot::take(first, second);
    peer->pause();

    const auto opened = std::chrono::steady_clock::now();
    const auto since_opened = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened).count());
    };
    // Every wait here is on the stopped PipeWire, until it goes on again
    // and is read well within the limit.
    open_sound(false, testing::stuck_limits(1s));
    harness->run_until_settled(20);
    // Figures for the record, not bounds.
    std::cout << "figure: page open after " << since_opened() << " ms\n";
    EXPECT_TRUE(shows("Reading sound devices\u2026")) << texts();
    ASSERT_TRUE(harness->run_until([&] { return shows(not_answered); }, 60s)) << texts();
    std::cout << "figure: sentence after " << since_opened() << " ms\n";
    EXPECT_FALSE(shows("Sound is unavailable on this device"));
    EXPECT_FALSE(shows("No applications are playing audio."));
    EXPECT_FALSE(volume_enabled());

    const std::string id = std::to_string(stream.id);
    const std::string requests[] = {
        R"({"SetOutputVolume":{"value":0.13}})",
        R"({"SetOutputMuted":{"muted":true}})",
        R"({"SetInputVolume":{"value":0.13}})",
        R"({"TestChannel":{"left":true}})",
        R"("ToggleMicrophoneMeter")",
        fmt::format(R"({{"SelectOutput":{{"device_id":{}}}}})", second.id),
        fmt::format(R"({{"RouteStream":{{"stream_id":{},"playback":true,"device_id":{}}}}})", id, second.id),
        fmt::format(R"({{"SetStreamVolume":{{"stream_id":{},"value":0.13}}}})", id),
        fmt::format(R"({{"SetStreamMuted":{{"stream_id":{},"muted":true}}}})", id),
    };
    for (const auto& request : requests) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(answer(request), fmt::format("failed: {}", not_answered)) << request;
        std::cout << "figure: " << request << " answered after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()
                  << " ms\n";
    }

    peer->resume();
    ASSERT_TRUE(harness->run_until([&] { return !shows(not_answered) && volume_enabled(); }, 60s))
        << "the page did not read PipeWire again";
    EXPECT_EQ(AudioSnapshot::take(first, second), before);
}

// PipeWire stops while the page is open: the change asked then ends with
// the sentence after its one call's limit, the page says so, the next
// request ends at once, and neither is carried out once PipeWire goes on.
TEST_F(SoundOnPipeWire, AChangeWhilePipeWireIsStoppedIsNeverCarriedOut)
{
    const auto before = AudioSnapshot::take(first, second);
    peer->pause();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(answer(R"({"SetOutputVolume":{"value":0.13}})"), fmt::format("failed: {}", not_answered));
    std::cout << "figure: a volume change after PipeWire stopped answered after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()
              << " ms\n";
    ASSERT_TRUE(harness->run_until([&] { return shows(not_answered); }, 60s));
    EXPECT_FALSE(volume_enabled());
    EXPECT_EQ(answer(R"({"SetOutputMuted":{"muted":true}})"), fmt::format("failed: {}", not_answered));
    peer->resume();
    ASSERT_TRUE(harness->run_until([&] { return !shows(not_answered) && volume_enabled(); }, 60s));
    EXPECT_EQ(AudioSnapshot::take(first, second), before);
}

// No PipeWire at all: the page says sound is unavailable rather than that
// it did not answer, and so do the requests, also those the executor
// checks against the graph it cannot read.
TEST(SoundWithoutPipeWire, IsUnavailableOnThisDevice)
{
    testing::IsolatedHome home;
    vesk::testing::TempDir empty;
    vesk::testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", empty.path().c_str());
    vesk::testing::ScopedEnv remote("PIPEWIRE_REMOTE", nullptr);
    // The PipeWire tools look for their daemon in this empty folder of the
    // test's, and find none there.
    pipewire_testing::PipeWireTools tools;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::sound); });
    auto& harness = program.harness;
    const auto shows = [&](std::string_view text) { return testing::shows_text(harness, text); };
    ASSERT_TRUE(harness.run_until([&] { return shows("Sound is unavailable on this device"); }, 60s));
    EXPECT_FALSE(shows(not_answered));
    for (const char* request : {R"({"SetOutputVolume":{"value":0.5}})",
                                R"({"RouteStream":{"stream_id":35,"playback":true,"device_id":null}})"}) {
        auto started = harness.start_operation(effect, actions::audio_operation_id, request);
        ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(started.outcome.value));
        EXPECT_EQ(testing::said(testing::poll_until_answered(harness, started.handle)),
                  "failed: Sound is unavailable on this device.")
            << request;
    }
}

} // namespace
} // namespace settings::sound_on_pipewire
