// The default output's (or input's) volume and mute through wpctl, which
// follows the session manager's choice of default.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "media_pipewire/pipewire_media.hpp"
#include "pipewire_tools.hpp"

namespace media_pipewire {

namespace {

// "Volume: 0.40" or "Volume: 0.40 [MUTED]"; none when it does not read.
std::optional<os_actions::audio::VolumeState> parse_volume(std::string_view text)
{
    constexpr std::string_view prefix = "Volume: ";
    // The prefix may stand anywhere in the output, so text before it does no harm.
    auto at = text.find(prefix);
    if (at == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(at + prefix.size());
    float volume = 0.0f;
    // std::from_chars ignores the locale, so the point is read as a decimal point everywhere. It
    // stops at the first character outside the number: for "Volume: 0.40 [MUTED]" it yields 0.40
    // and leaves end at the space before the bracket.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), volume);
    // from_chars also accepts "inf" and "nan", hence the finite test.
    if (error != std::errc() || !std::isfinite(volume) || volume < 0.0f)
        return std::nullopt;
    os_actions::audio::VolumeState out;
    // Above 100% is shown as full.
    out.volume = std::min(volume, 1.0f);
    // Only the text after the number is searched for the mark.
    out.muted = std::string_view(end, text.data() + text.size()).find("[MUTED]") != std::string_view::npos;
    return out;
}

// Controls the default output or input, and through the _of methods a node given by id. Callers
// set volume in percent from 0 to 100, while VolumeState and wpctl work with fractions from 0 to
// 1. Setters read the state first and run nothing if it already matches.
class DefaultNodeVolume final : public os_actions::audio::Audio {
public:
    DefaultNodeVolume(PipeWireOptions options, bool output)
        : options_(options), output_(output), node_(output ? "@DEFAULT_AUDIO_SINK@" : "@DEFAULT_AUDIO_SOURCE@")
    {
    }

    vesk::Result<os_actions::audio::VolumeState> get_volume_state() override
    {
        // wpctl resolves the default's placeholder name on each run, so a changed default is
        // followed without any id being stored here.
        auto said = detail::run_tool_output("wpctl", {"get-volume", node_}, options_.command_limit);
        if (!said)
            return std::unexpected(explain(said.error()));
        auto state = parse_volume(*said);
        if (!state)
            return vesk::fail(fmt::format("wpctl gave no volume for the default {}", output_ ? "output" : "input"));
        return *state;
    }

    vesk::Result<os_actions::audio::VolumeState> get_volume_state_of(std::uint32_t node_id) override
    {
        auto said = detail::run_tool_output("wpctl", {"get-volume", std::to_string(node_id)}, options_.command_limit);
        // The error is passed on as it is; explain speaks of the default device and would not fit
        // a node chosen by id.
        if (!said)
            return std::unexpected(said.error());
        auto state = parse_volume(*said);
        if (!state)
            return vesk::fail(fmt::format("wpctl gave no volume for audio device {}", node_id));
        return *state;
    }

    vesk::Status set_mute(bool muted) override
    {
        // The read comes through get_volume_state, so a missing default device is reported in the
        // words explain gives it.
        auto state = VESK_TRY(get_volume_state());
        if (state.muted == muted)
            return {};
        return detail::run_tool("wpctl", {"set-mute", node_, muted ? "1" : "0"}, options_.command_limit);
    }

    vesk::Status set_volume(float percent) override
    {
        // NaN fails neither range comparison, so the finite test is what rejects it.
        if (!std::isfinite(percent) || percent < 0.0f || percent > 100.0f)
            return vesk::fail("Volume must be between 0 and 100 percent");
        auto state = VESK_TRY(get_volume_state());
        // From here on the value is a fraction: 40 percent becomes 0.4, is compared with the
        // state's fraction and is sent as "0.4000".
        float volume = percent / 100.0f;
        if (std::fabs(state.volume - volume) < detail::volume_tolerance)
            return {};
        return detail::run_tool("wpctl", {"set-volume", node_, fmt::format("{:.4f}", volume)},
                                options_.command_limit);
    }

    vesk::Status set_mute_of(std::uint32_t node_id, bool muted) override
    {
        auto state = VESK_TRY(get_volume_state_of(node_id));
        if (state.muted == muted)
            return {};
        return detail::run_tool("wpctl", {"set-mute", std::to_string(node_id), muted ? "1" : "0"},
                                options_.command_limit);
    }

    vesk::Status set_volume_of(std::uint32_t node_id, float percent) override
    {
        if (!std::isfinite(percent) || percent < 0.0f || percent > 100.0f)
            return vesk::fail("Volume must be between 0 and 100 percent");
        // A node for which wpctl gives no readable volume fails here, before anything is changed.
        auto state = VESK_TRY(get_volume_state_of(node_id));
        float volume = percent / 100.0f;
        if (std::fabs(state.volume - volume) < detail::volume_tolerance)
            return {};
        return detail::run_tool("wpctl", {"set-volume", std::to_string(node_id), fmt::format("{:.4f}", volume)},
                                options_.command_limit);
    }

private:
    // wpctl's own words for a missing default output are about an object
    // it cannot find; the graph tells whether there is an output at all.
    vesk::Error explain(vesk::Error error) const
    {
        // Asking a stuck or absent audio system again tells nothing more.
        if (error.unreachable())
            return error;
        // This second read happens only after a failure, so normal calls do not pay for it. If the
        // graph cannot be read either, the first error is returned.
        auto graph = detail::read_graph(options_.command_limit);
        if (graph && (output_ ? graph->default_sink() : graph->default_source()) == nullptr)
            return vesk::Error{output_ ? "No audio output is available" : "No audio input is available"};
        return error;
    }

    PipeWireOptions options_;
    // Selects the wording of messages and which default explain looks for; the commands themselves
    // use node_.
    bool output_;
    // Fixed at construction and passed to wpctl wherever the default device is meant.
    std::string node_;
};

} // namespace

// Output and input share one class; the flag alone decides which default it acts on.
std::shared_ptr<os_actions::audio::Audio> make_output_volume(PipeWireOptions options)
{
    return std::make_shared<DefaultNodeVolume>(options, true);
}

std::shared_ptr<os_actions::audio::Audio> make_input_volume(PipeWireOptions options)
{
    return std::make_shared<DefaultNodeVolume>(options, false);
}

} // namespace media_pipewire
