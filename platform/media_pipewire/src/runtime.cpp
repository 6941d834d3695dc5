/*
 * Plays a short test tone on one side of a chosen stereo output through pw-play, and turns down
 * every request for a microphone meter. A tone test reads the graph with pw-dump, looks the output
 * up there, then starts pw-play with a generated WAV as its input and returns a handle over that
 * process. The runtime keeps nothing between calls but its options.
 */
#include <fmt/format.h>

#include "bounded_command/bounded_command.hpp"
#include "media_pipewire/pipewire_media.hpp"
#include "pipewire_tools.hpp"
#include "test_tone.hpp"

namespace media_pipewire {

namespace {

using media::audio::MeterHandle;
using media::audio::RunningHandle;
using media::audio::RuntimeCapabilities;

// Time pw-play gets beyond the tone itself to connect and drain.
constexpr std::chrono::seconds player_grace{5};

// The tone plays as long as its player runs; dropping the handle ends the
// player.
class PlayingTone final : public RunningHandle {
public:
    explicit PlayingTone(bounded_command::AsyncCommand player) : player_(std::move(player)) {}
    bool is_running() const override
    {
        // try_wait holds no value while the player runs and one once it has ended. A failed wait
        // counts as not running, so a caller polling for the end is not left waiting.
        auto state = player_.try_wait();
        return state && !state->has_value();
    }

private:
    mutable bounded_command::AsyncCommand player_;
};

class PipeWireRuntime final : public media::audio::AudioRuntimeControl {
public:
    explicit PipeWireRuntime(PipeWireOptions options) : options_(options) {}

    RuntimeCapabilities capabilities() override
    {
        // Balance, mono and the meter need a stream of their own inside
        // PipeWire, which its command-line tools do not offer.
        return RuntimeCapabilities{false, false, detail::on_path("pw-play"), false};
    }

    vesk::Result<std::unique_ptr<RunningHandle>> start_channel_test(const std::string& sink_node, bool left) override
    {
        if (!detail::on_path("pw-play"))
            return vesk::fail("The audio runtime cannot play test tones");
        // Waits for pw-dump up to command_limit and passes its error on, so an absent or silent
        // PipeWire is reported before a player starts.
        auto graph = VESK_TRY(detail::read_graph(options_.command_limit));
        const media::audio::AudioNode* sink = nullptr;
        for (const auto& node : graph.sinks)
            if (node.node_name == sink_node)
                sink = &node;
        if (sink == nullptr)
            return vesk::fail(fmt::format("No audio output named {}", sink_node));
        // The tone has exactly two channels, so a mono or four-channel output is refused.
        if (sink->channels != 2)
            return vesk::fail("The output is not stereo");
        // The lone "-" makes pw-play read the WAV from its standard input.
        bounded_command::PreparedCommand play{"pw-play", {"--target", sink_node, "--media-role", "Test", "-"}};
        auto player = VESK_TRY(bounded_command::spawn_prepared(
            play, detail::stereo_test_tone(left, media::audio::channel_test_length), bounded_command::default_output_cap,
            std::chrono::duration_cast<std::chrono::milliseconds>(media::audio::channel_test_length + player_grace)));
        return std::unique_ptr<RunningHandle>(new PlayingTone(std::move(player)));
    }

    // Fails on every path, checking the arguments first: flags 1 is refused for the flags, 61
    // seconds for the range, and a valid request because meters are not offered.
    vesk::Result<std::unique_ptr<MeterHandle>> start_microphone_meter(const std::string&, std::uint32_t seconds,
                                                                      std::uint32_t flags) override
    {
        if (flags != 0)
            return vesk::fail("Unsupported microphone meter flags");
        if (seconds == 0 || seconds > 60)
            return vesk::fail("A microphone meter runs for 1 to 60 seconds");
        return vesk::fail("The audio runtime cannot meter microphones");
    }

private:
    PipeWireOptions options_;
};

} // namespace

std::shared_ptr<media::audio::AudioRuntimeControl> make_runtime(PipeWireOptions options)
{
    return std::make_shared<PipeWireRuntime>(options);
}

} // namespace media_pipewire
