// Reading the audio server's control tool: its status tree as the real tool
// prints it, its volume line, and how its failures become sentences.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "panes/sound/wpctl.hpp"
#include "sound_fixture.hpp"

namespace {

using settings::panes::sound::input_level_argument;
using settings::panes::sound::parse_input_level;
using settings::panes::sound::parse_status;
using settings::panes::sound::Wpctl;
using settings::panes::sound::WpctlDevice;
using settings::panes::sound::WpctlDevices;

std::string fixture_text(std::string_view name)
{
    std::ifstream in(sound_fixture::fixtures() / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WpctlStatus, ReadsTheAudioDevicesOfCapturedOutputs)
{
    struct Case {
        std::string_view fixture;
        WpctlDevices expected;
    };
    const Case cases[] = {
        // Tree glyphs, "*" defaults, a bracket inside a name, the filters and
        // streams left out, and the camera under Video not taken for a
        // microphone.
        {"status_laptop.txt",
         {{{"Built-in Audio Analog Stereo", 48, true}, {"HDMI", 50, false}, {"Travel Headset [LDAC]", 77, false}},
          {{"Built-in Audio Analog Stereo", 49, false}, {"USB Desk Microphone", 57, true}}}},
        // Two outputs of one name stay two entries with their own ids.
        {"status_same_names.txt",
         {{{"USB Audio Speakers", 52, true}, {"USB Audio Speakers", 53, false}}, {{"USB Audio Microphone", 54, true}}}},
    };
    for (const auto& [fixture, expected] : cases)
        EXPECT_EQ(parse_status(fixture_text(fixture)), expected) << fixture;
}

TEST(WpctlStatus, SkipsLinesThatNameNoDevice)
{
    const std::string text = "Audio\n"
                             " \u251c\u2500 Sinks:\n"
                             " \u2502  *   48. Built-in Audio Analog Stereo [vol: 0.40]\n"
                             " \u2502      x. Not a number [vol: 1.00]\n"
                             " \u2502      no dot at all\n"
                             " \u2502      51.    [vol: 0.30]\n"
                             " \u2502      50. HDMI                         [vol: 1.00]\n"
                             " \u251c\u2500 Filters:\n"
                             " \u2502      61. echo-cancel-sink            [Audio/Sink]\n";
    WpctlDevices expected{{{"Built-in Audio Analog Stereo", 48, true}, {"HDMI", 50, false}}, {}};
    EXPECT_EQ(parse_status(text), expected);
    EXPECT_EQ(parse_status(""), WpctlDevices{});
    EXPECT_EQ(parse_status("\xff\xfe garbage\n\n"), WpctlDevices{});
}

TEST(WpctlVolume, ReadsTheFirstLineOrFallsBack)
{
    struct Case {
        std::string_view output;
        std::optional<float> level;  // none: no level is made up
    };
    const Case cases[] = {
        {"Volume: 0.40 [MUTED]\n", 0.40f},
        {"Volume: 0.62\nsecond line: 0.1\n", 0.62f},
        {"Volume: 1.35\n", 1.0f},
        {"Volume: -0.2\n", 0.0f},
        {"Volume:\n", std::nullopt},
        {"Volume: loud\n", std::nullopt},
        {"no colon here\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, level] : cases)
        EXPECT_EQ(parse_input_level(output), level) << output;
}

TEST(WpctlVolume, FormatsThePercentageAsATwoDecimalFraction)
{
    struct Case {
        float percent;
        std::string_view text;
    };
    const Case cases[] = {{75.0f, "0.75"}, {5.0f, "0.05"}, {100.0f, "1.00"}, {250.0f, "1.00"}, {-4.0f, "0.00"}};
    for (const auto& [percent, text] : cases)
        EXPECT_EQ(input_level_argument(percent), text) << percent;
}

TEST(WpctlRuns, ChangesReachTheProgramAsSeparateArguments)
{
    sound_fixture::FakeWpctl fake;
    Wpctl wpctl;
    EXPECT_TRUE(wpctl.set_default(48));
    EXPECT_TRUE(wpctl.set_input_level(57, 75.0f));
    EXPECT_TRUE(wpctl.set_input_level(std::nullopt, 75.0f));
    // The stand-in keeps the level a change left, as the server does.
    EXPECT_EQ(wpctl.read_input_level(57), vesk::Result<float>(0.75f));
    EXPECT_EQ(wpctl.read_input_level(std::nullopt), vesk::Result<float>(0.75f));
    EXPECT_EQ(wpctl.read_status().sinks.size(), 3u);
    EXPECT_EQ(fake.runs(),
              (std::vector<std::string>{"set-default 48", "set-volume 57 0.75",
                                        "set-volume @DEFAULT_AUDIO_SOURCE@ 0.75", "get-volume 57",
                                        "get-volume @DEFAULT_AUDIO_SOURCE@", "status"}));
}

TEST(WpctlRuns, FailuresBecomeSentences)
{
    {
        sound_fixture::FakeWpctl fake;
        fake.fail_changes_with("  Could not set default: node 99 not found\t\x01 ");
        auto done = Wpctl().set_default(99);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().text, "Could not set default: node 99 not found");
    }
    {
        // No program at all: the reads fall back, a change says why.
        vesk::testing::ScopedEnv path("PATH", "/nonexistent");
        Wpctl wpctl;
        EXPECT_FALSE(wpctl.read_input_level(57));
        EXPECT_EQ(wpctl.read_status(), WpctlDevices{});
        auto done = wpctl.set_default(48);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().text, "wpctl control failed: program not found: wpctl");
    }
    {
        // A run past its time limit is the audio system not answering, said
        // as every audio call says it; the output cap is passed on as it
        // stands.
        Wpctl stuck([](const std::vector<std::string>&) -> vesk::Result<bounded_command::Output> {
            return vesk::fail(vesk::ErrorKind::TimedOut, "wpctl did not finish within 5 seconds");
        });
        EXPECT_EQ(stuck.set_default(48).error().text, "The sound service did not answer in time");
        EXPECT_EQ(stuck.read_input_level(57).error().text, "The sound service did not answer in time");
        Wpctl flooding([](const std::vector<std::string>&) -> vesk::Result<bounded_command::Output> {
            return vesk::fail("wpctl wrote more than 1048576 bytes to standard output");
        });
        EXPECT_EQ(flooding.set_default(48).error().text, "wpctl wrote more than 1048576 bytes to standard output");
    }
    {
        // A failure without a word still says what happened.
        Wpctl silent([](const std::vector<std::string>&) -> vesk::Result<bounded_command::Output> {
            return bounded_command::Output{"", " \n", 3};
        });
        EXPECT_EQ(silent.set_input_level(57, 50.0f).error().text, "wpctl exited with status 3");
    }
}

} // namespace
