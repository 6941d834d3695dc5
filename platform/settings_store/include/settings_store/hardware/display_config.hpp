#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "settings_store/hardware/display.hpp"

// The output layout: per connector, how the output is used.
namespace settings_store::hardware {

struct OutputConfig {
    std::optional<std::string> mirror_target; // connector this output mirrors
    std::optional<std::string> color_profile; // profile id; none: system default
    std::optional<OutputMode> mode;           // none: the output's preferred mode
    double scale = 1.0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool enabled = true;
    bool primary = false;
    bool hdr = false;
    bool vrr = false;
    OutputTransform transform = OutputTransform::Normal;

    friend bool operator==(const OutputConfig&, const OutputConfig&) = default;
};

// Why a layout cannot be driven on the connected outputs.
struct DisplayValidationError {
    enum class Kind {
        NoEnabledOutput,
        MultiplePrimary,
        UnknownMirrorTarget,
        MirrorCycle,
        IncompatibleMirrorModes,
        UnsupportedMode,
        InvalidScale,
        UnsupportedHdr,
        UnsupportedVrr,
        UnsupportedColorProfile,
    };
    Kind kind;
    std::string output; // empty for the two layout-wide kinds
    std::string target; // the mirror target, for the two mirror kinds

    // "output HDMI-A-1 mirrors DP-9, which is not connected"
    std::string display() const;

    friend bool operator==(const DisplayValidationError&, const DisplayValidationError&) = default;
};

std::string_view kind_name(DisplayValidationError::Kind kind);

// Scales an output may be driven at.
inline constexpr double min_output_scale = 0.5;
inline constexpr double max_output_scale = 4.0;

struct DisplayConfig {
    std::map<std::string, OutputConfig> outputs; // by connector

    // The entry of a connector, inserting `initial` when there is none.
    OutputConfig& entry_or_insert(const std::string& connector, const OutputConfig& initial);
    const OutputConfig* find(std::string_view connector) const;

    // Checks the entries of the connected outputs (entries of outputs that
    // are not connected are kept but not judged).
    std::expected<void, DisplayValidationError> validate_for(std::span<const OutputDescriptor> connected) const;

    // "display-config.json" in the configuration root.
    static std::optional<std::filesystem::path> path();

    // The layout in force. A display change whose confirmation window has
    // passed is reverted first, so a layout nobody confirmed is never taken
    // as the one in force. Missing or unreadable: the empty layout.
    static DisplayConfig load();

    static vesk::Result<DisplayConfig> load_at(const std::filesystem::path& file);

    // The one way the layout file is changed (stored_file.hpp): under its
    // lock, `decide` gets the layout as stored and changes it; only entries
    // that then differ are written, each keeping the members other programs
    // keep in it, and members beside "outputs" stay as they are. A file
    // that does not read refuses the change and is left as it is.
    static vesk::Status change_at(const std::filesystem::path& file,
                                  const std::function<vesk::Status(DisplayConfig& stored)>& decide);
    // Makes the file hold this layout, on that same path.
    vesk::Status save_at(const std::filesystem::path& file) const;

    // `stored` with the changes that lead from `base` to `wanted` made to it:
    // an entry the person added or removed, and each member they changed;
    // an entry of `wanted` that `stored` lacks is added whole; all else as
    // `stored` holds it. Equal to `wanted` when `stored` is `base`, or
    // `base` less some entries `wanted` keeps.
    static DisplayConfig with_changes(const DisplayConfig& stored, const DisplayConfig& base,
                                      const DisplayConfig& wanted);

    friend bool operator==(const DisplayConfig&, const DisplayConfig&) = default;
};

nlohmann::ordered_json to_ordered_json(const DisplayConfig& config);
vesk::Result<DisplayConfig> display_config_from_json(const nlohmann::ordered_json& value);

} // namespace settings_store::hardware
