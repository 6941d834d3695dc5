#pragma once

// The audio server's command-line control tool "wpctl", for what the audio
// graph library does not give the Sound pane: the level of an input, a
// fallback device list, setting an input's level and choosing the default
// device. Every run goes through bounded_command with no standard
// input, a 1 MiB output cap and a 5 s limit. These calls block: the pane
// makes them on its worker thread (sound_worker.hpp), never on the
// user-interface thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "bounded_command/bounded_command.hpp"

namespace settings::panes::sound {

// One device line of "wpctl status".
struct WpctlDevice {
    std::string name;
    std::uint32_t id = 0;
    bool is_default = false;

    friend bool operator==(const WpctlDevice&, const WpctlDevice&) = default;
};

// The sinks (outputs) and sources (inputs) of the audio section, in the
// order of the output.
struct WpctlDevices {
    std::vector<WpctlDevice> sinks;
    std::vector<WpctlDevice> sources;

    friend bool operator==(const WpctlDevices&, const WpctlDevices&) = default;
};

inline constexpr std::chrono::seconds wpctl_time_limit{5};

// The level in the first line of "wpctl get-volume" ("Volume: 0.40 [MUTED]"),
// clamped into [0, 1]; none when it does not read.
std::optional<float> parse_input_level(std::string_view output);

// The audio sinks and sources of "wpctl status": the tree glyphs are
// trimmed, "*" marks the default, a trailing bracketed volume note is
// dropped from the name.
WpctlDevices parse_status(std::string_view output);

// The fraction "wpctl set-volume" takes for a percentage: two decimals,
// clamped ("0.75" for 75).
std::string input_level_argument(float percent);

class Wpctl {
public:
    // Runs a command line of the tool; bounded_command::run by default.
    using Runner = std::function<vesk::Result<bounded_command::Output>(const std::vector<std::string>& args)>;

    // The program "wpctl" found on PATH.
    Wpctl();
    explicit Wpctl(Runner runner);

    // The level of the input with that number (none: the default input),
    // or why it cannot be read; a run past the time limit fails with
    // media::audio::timed_out, as every change does.
    vesk::Result<float> read_input_level(std::optional<std::uint32_t> node) const;
    // Empty lists when the tool cannot be used.
    WpctlDevices read_status() const;
    // Success or the sentence to show.
    vesk::Status set_input_level(std::optional<std::uint32_t> node, float percent) const;
    vesk::Status set_default(std::uint32_t node_id) const;

private:
    vesk::Status run_change(const std::vector<std::string>& args) const;

    Runner runner_;
};

} // namespace settings::panes::sound
