#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

// What the display hardware offers: the connected outputs per graphics card,
// as the compositor (on this system the simulated machine) last reported them
// in the display snapshot file.
namespace settings_store::hardware {

struct OutputMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_mhz = 0;

    // "1920 × 1080 @ 60 Hz"; a fractional rate keeps up to three decimals
    // ("59.94 Hz").
    std::string label() const;

    friend bool operator==(const OutputMode&, const OutputMode&) = default;
};

enum class OutputTransform : std::uint8_t { Normal, Rotate90, Rotate180, Rotate270 };

// "normal", "rotate90", "rotate180", "rotate270".
std::string_view transform_name(OutputTransform transform);
std::optional<OutputTransform> parse_transform(std::string_view name);

struct OutputDescriptor {
    std::string connector; // "eDP-1", "HDMI-A-1"; the output's key everywhere
    std::string description;
    bool built_in = false;
    std::vector<OutputMode> modes;
    std::optional<OutputMode> current_mode;
    std::vector<std::string> color_profiles;                 // profile ids, in order
    std::map<std::string, std::string> color_profile_names;  // id -> name
    std::optional<std::string> hdr_note;                     // why HDR is unavailable
    std::optional<std::string> vrr_note;
    bool hdr_supported = false; // the compositor can drive it on this output
    bool vrr_supported = false;
    bool hdr_capable = false;   // the display itself reports it
    bool vrr_capable = false;
    // The card the output hangs off; only named when the machine has more
    // than one card, where the same connector name can occur twice.
    std::optional<std::string> card;

    // Tells outputs of different cards apart ("card1"); none on a one-card
    // machine.
    std::optional<std::string> card_qualifier() const { return card; }

    friend bool operator==(const OutputDescriptor&, const OutputDescriptor&) = default;
};

struct GraphicsCard {
    std::string name; // "card0"
    std::vector<OutputDescriptor> outputs;

    friend bool operator==(const GraphicsCard&, const GraphicsCard&) = default;
};

// $XDG_STATE_HOME/vesk, else $HOME/.local/state/vesk.
std::optional<std::filesystem::path> state_root();

// "display-hardware.json" in the state root: written by whoever drives the
// outputs, read by Settings (which watches its modification time).
std::optional<std::filesystem::path> display_snapshot_path();

struct DisplayHardwareSnapshot {
    std::vector<GraphicsCard> cards;

    // Every output of every card, in card order.
    std::vector<OutputDescriptor> outputs() const;

    // The snapshot at display_snapshot_path(); none when there is no path or
    // the file cannot be read.
    static std::optional<DisplayHardwareSnapshot> load();
    static vesk::Result<DisplayHardwareSnapshot> load_at(const std::filesystem::path& file);
    static vesk::Result<DisplayHardwareSnapshot> parse(std::string_view text);
    vesk::Status save_at(const std::filesystem::path& file) const;

    friend bool operator==(const DisplayHardwareSnapshot&, const DisplayHardwareSnapshot&) = default;
};

// JSON forms: a mode is {"width","height","refresh_mhz"} with all three
// required; a transform is its name.
nlohmann::ordered_json to_ordered_json(const OutputMode& mode);
vesk::Result<OutputMode> output_mode_from_json(const nlohmann::ordered_json& value);

} // namespace settings_store::hardware
