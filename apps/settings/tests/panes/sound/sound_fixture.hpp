#pragma once

// What the Sound pane's tests share: a small machine with the audio graph
// they need, and the stand-in "wpctl" of fixtures/bin put first on PATH.

#include "vesk_test_source_dir.hpp"
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/scoped_env.hpp"
#include "sim/testing.hpp"

namespace sound_fixture {

// The test target names the folder of its CMake list; the fixtures sit
// beside these tests.
inline std::filesystem::path fixtures()
{
    return std::filesystem::path(vesk_test_source_dir()) / "../../tests/panes/sound/fixtures";
}

// Two cards, four outputs (two of them named alike), two inputs, two
// playing streams (one pinned to the headphones) and one recording.
constexpr std::string_view machine_text = R"({
  "audio": {
    "default_sink": 48,
    "default_source": 57,
    "sinks": [
      {"id": 48, "serial": 2148, "node_name": "alsa_output.analog-stereo", "name": "Speakers", "channels": 2,
       "volume": 0.62, "muted": false},
      {"id": 51, "serial": 2151, "node_name": "alsa_output.headphones", "name": "Headphones", "channels": 2,
       "volume": 0.45, "muted": false, "codec": "PCM"},
      {"id": 53, "serial": 2153, "node_name": "usb_output.a", "name": "USB Audio", "channels": 2, "volume": 0.3},
      {"id": 54, "serial": 2154, "node_name": "usb_output.b", "name": "USB Audio", "channels": 1, "volume": 0.3}
    ],
    "sources": [
      {"id": 57, "serial": 2157, "node_name": "usb_input.desk", "name": "Desk Microphone", "channels": 2,
       "volume": 0.8, "level": 0.34},
      {"id": 49, "serial": 2149, "node_name": "alsa_input.internal", "name": "Internal Microphone", "channels": 2,
       "volume": 0.7, "level": 0.18}
    ],
    "streams": [
      {"id": 90, "playback": true, "app": "Firefox", "detail": "Weekly sync", "target": null, "volume": 0.9},
      {"id": 93, "playback": true, "app": "Music", "target": 51, "volume": 0.55},
      {"id": 96, "playback": false, "app": "Recorder", "target": null}
    ],
    "cards": [
      {"id": 42, "name": "Built-in Audio", "active_profile": 1, "profiles": [
        {"name": "Off", "index": 0, "available": true},
        {"name": "Analog Stereo Duplex", "index": 1, "available": true},
        {"name": "Analog Stereo Output", "index": 2, "available": true},
        {"name": "HDMI Stereo Output", "index": 3, "available": false}]}
    ],
    "runtime": {"balance": true, "mono": true, "channel_test": true, "mic_meter": true}
  }
})";

// The same machine whose runtime offers none of its optional abilities.
inline std::string machine_without_runtime()
{
    std::string text(machine_text);
    const std::string all = R"("balance": true, "mono": true, "channel_test": true, "mic_meter": true)";
    text.replace(text.find(all), all.size(),
                 R"("balance": false, "mono": false, "channel_test": false, "mic_meter": false)");
    return text;
}

// The stand-in "wpctl" first on PATH, logging each run to a file of its own.
class FakeWpctl {
public:
    explicit FakeWpctl(std::string status_fixture = "status_laptop.txt")
        : path_("PATH", copied_stand_in() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")),
          log_("FAKE_WPCTL_LOG", (dir_.path() / "runs.log").string()),
          status_("FAKE_WPCTL_STATUS", (fixtures() / status_fixture).string()),
          volume_("FAKE_WPCTL_VOLUME", "Volume: 0.40 [MUTED]"), error_(std::in_place, "FAKE_WPCTL_ERROR", nullptr),
          hold_(std::in_place, "FAKE_WPCTL_HOLD", nullptr)
    {
    }

    // Every run so far, one line of arguments each.
    std::vector<std::string> runs() const
    {
        std::vector<std::string> lines;
        std::ifstream in(dir_.path() / "runs.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The changes among them (the reads at opening left out).
    std::vector<std::string> changes() const
    {
        std::vector<std::string> out;
        for (auto& line : runs())
            if (line.starts_with("set-"))
                out.push_back(line);
        return out;
    }
    void fail_changes_with(const char* text) { error_.emplace("FAKE_WPCTL_ERROR", text); }
    // Changes wait for a line on this pipe (see Hold).
    void hold_changes_on(const std::filesystem::path& fifo) { hold_.emplace("FAKE_WPCTL_HOLD", fifo.c_str()); }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    // The stand-in runs from the test's own folder, as tests run no program
    // from elsewhere.
    std::string copied_stand_in() const
    {
        const auto bin = dir_.path() / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(fixtures() / "bin" / "wpctl", bin / "wpctl");
        return bin.string();
    }

    sim::testing::TempDir dir_;
    vesk::testing::ScopedEnv path_;
    vesk::testing::ScopedEnv log_;
    vesk::testing::ScopedEnv status_;
    vesk::testing::ScopedEnv volume_;
    std::optional<vesk::testing::ScopedEnv> error_;
    std::optional<vesk::testing::ScopedEnv> hold_;
};

} // namespace sound_fixture
