/*
 * Builds the display hardware report from the state's "display" section. Each output entry is read
 * into a descriptor, with its modes and color profiles checked one by one, and the descriptors are
 * gathered under a single card. Unusable parts are dropped at the smallest level possible: a bad
 * mode costs only that mode, while a missing connector costs the whole output.
 */
#include "display_snapshot.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "sim/state_json.hpp"

namespace sim {

namespace hw = settings_store::hardware;

namespace {

std::optional<std::uint32_t> dimension(const Json& object, std::string_view key)
{
    auto value = optional_int(object, key);
    // The range is checked before narrowing: 4294967295 passes, while 4294967296 would wrap to 0.
    // Zero and negative values are refused too.
    if (!value || *value <= 0 || *value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<hw::OutputMode> mode_of(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto width = dimension(value, "width");
    auto height = dimension(value, "height");
    auto refresh = dimension(value, "refresh_mhz");
    if (!width || !height || !refresh)
        return std::nullopt;
    return hw::OutputMode{*width, *height, *refresh};
}

// HDR and VRR as {"capable", "supported", "note"}: what the display reports,
// whether the compositor drives it, and why not.
void read_feature(const Json& output, std::string_view key, bool& capable, bool& supported,
                  std::optional<std::string>& note)
{
    // When the feature is absent, the caller's fields keep the values they came with.
    auto it = output.find(key);
    if (it == output.end() || !it->is_object())
        return;
    capable = flag(*it, "capable");
    supported = flag(*it, "supported");
    note = optional_text(*it, "note");
}

std::optional<hw::OutputDescriptor> output_of(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    hw::OutputDescriptor out;
    out.connector = text(value, "connector");
    // The connector is the key by which outputs are told apart, so an entry without one cannot be
    // reported.
    if (out.connector.empty())
        return std::nullopt;
    out.description = text(value, "name");
    out.built_in = flag(value, "builtin");
    // A mode that does not read leaves the current mode empty, but the output is still reported.
    if (auto found = value.find("mode"); found != value.end())
        out.current_mode = mode_of(*found);
    // Repeats are dropped and the order kept, so A, B, A gives A, B. A current mode C missing from
    // the list is then put first: C, A, B.
    for (const auto& m : list_at(value, "modes"))
        if (auto mode = mode_of(m); mode && std::find(out.modes.begin(), out.modes.end(), *mode) == out.modes.end())
            out.modes.push_back(*mode);
    // The mode in use is always one the output offers.
    if (out.current_mode && std::find(out.modes.begin(), out.modes.end(), *out.current_mode) == out.modes.end())
        out.modes.insert(out.modes.begin(), *out.current_mode);
    for (const auto& p : list_at(value, "color_profiles")) {
        if (!p.is_object())
            continue;
        auto id = text(p, "id");
        // The first entry with an id wins. The name map doubles as the record of ids seen, so the
        // list and the map hold the same ids.
        if (id.empty() || out.color_profile_names.contains(id))
            continue;
        out.color_profiles.push_back(id);
        // The id serves as the name when the entry has none.
        out.color_profile_names.emplace(id, text(p, "name", id));
    }
    read_feature(value, "hdr", out.hdr_capable, out.hdr_supported, out.hdr_note);
    read_feature(value, "vrr", out.vrr_capable, out.vrr_supported, out.vrr_note);
    return out;
}

} // namespace

hw::DisplayHardwareSnapshot display_snapshot_of(const Json& state)
{
    hw::GraphicsCard card{.name = "card0", .outputs = {}};
    // Without a display section the report still holds the card, with no outputs.
    if (auto display = state.find("display"); display != state.end() && display->is_object())
        for (const auto& value : list_at(*display, "outputs"))
            if (auto output = output_of(value)) {
                // A connector names one output; a second entry under the same
                // name is a damaged state, not a second screen.
                bool seen = std::any_of(card.outputs.begin(), card.outputs.end(),
                                        [&](const hw::OutputDescriptor& o) { return o.connector == output->connector; });
                // The move comes after the search, which still reads the new output's connector.
                if (!seen)
                    card.outputs.push_back(std::move(*output));
            }
    hw::DisplayHardwareSnapshot snapshot;
    snapshot.cards.push_back(std::move(card));
    return snapshot;
}

} // namespace sim
