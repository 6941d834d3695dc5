/*
 * Runs simulated channel tests and microphone meters that exist only as a clock and an end time.
 * Starting one checks the machine state for the capability and the named node, then hands the
 * caller a handle. No thread or timer is involved: the handle reads the clock whenever it is
 * asked, so it ends by itself. Nothing is written to the state, and a handle does not refer back
 * to the machine.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "graph_state.hpp"
#include "sim_backend/media_audio.hpp"
#include "sim/machine.hpp"

namespace media::audio {

namespace {

using detail::Json;
using TimePoint = std::chrono::steady_clock::time_point;

class TimedHandle final : public RunningHandle {
public:
    TimedHandle(Clock clock, TimePoint until) : clock_(std::move(clock)), until_(until) {}
    // The end is exclusive: at exactly `until_` the tone is over.
    bool is_running() const override { return clock_() < until_; }

private:
    Clock clock_;
    TimePoint until_;
};

// The meter follows the source's level in the machine state, with the
// movement of someone speaking laid over it.
class SimulatedMeter final : public MeterHandle {
public:
    SimulatedMeter(Clock clock, TimePoint start, TimePoint until, float base)
        : clock_(std::move(clock)), start_(start), until_(until), base_(base)
    {
    }
    bool is_running() const override { return clock_() < until_; }
    float level() const override
    {
        // A finished meter reads zero instead of its last level.
        if (!is_running())
            return 0.0f;
        double t = std::chrono::duration<double>(clock_() - start_).count();
        // The sine's absolute value runs from 0 to 1, so the swing runs from 0.6 to 1.0. A base of
        // 0.3 therefore moves between 0.18 and 0.30, starting at 0.18 when t is 0.
        double swing = 0.6 + 0.4 * std::fabs(std::sin(t * 2.7));
        // The base comes from the state unchecked, so the clamp keeps an entry above 1 or below 0
        // within the meter's range.
        return static_cast<float>(std::clamp(base_ * swing, 0.0, 1.0));
    }

private:
    Clock clock_;
    TimePoint start_;
    TimePoint until_;
    double base_;
};

} // namespace

SimAudioRuntime::SimAudioRuntime(std::shared_ptr<sim::Machine> machine, Clock clock)
    : machine_(std::move(machine)), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

RuntimeCapabilities SimAudioRuntime::capabilities()
{
    auto caps = machine_->query<RuntimeCapabilities>(
        "media.capabilities", [](const Json& state) -> vesk::Result<RuntimeCapabilities> {
            auto audio = VESK_TRY(detail::section(state));
            auto runtime = audio->find("runtime");
            // A machine without a runtime object still answers, with default capabilities, while a
            // missing audio section fails the query; both give the caller the same value.
            if (runtime == audio->end() || !runtime->is_object())
                return RuntimeCapabilities{};
            return RuntimeCapabilities{sim::flag(*runtime, "balance"), sim::flag(*runtime, "mono"),
                                       sim::flag(*runtime, "channel_test"), sim::flag(*runtime, "mic_meter")};
        });
    return caps ? *caps : RuntimeCapabilities{};
}

vesk::Result<std::unique_ptr<RunningHandle>> SimAudioRuntime::start_channel_test(const std::string& sink_node,
                                                                                  bool left)
{
    (void)left;  // both channels take the same time
    // Only checks that the test could run. A failure inside the callback is returned from here,
    // before a handle exists.
    VESK_TRY_VOID(machine_->read("media.start_channel_test", [&](const Json& state) -> vesk::Status {
        auto audio = VESK_TRY(detail::section(state));
        auto runtime = audio->find("runtime");
        if (runtime == audio->end() || !sim::flag(*runtime, "channel_test"))
            return vesk::fail("The audio runtime cannot play test tones");
        const Json* sink = detail::node_by_name(*audio, "sinks", sink_node);
        if (sink == nullptr)
            return vesk::fail(fmt::format("No audio output named {}", sink_node));
        // A missing channel count is taken as stereo, as in to_node; a mono or surround output is
        // refused.
        if (detail::id_of(*sink, "channels").value_or(2) != 2)
            return vesk::fail("The output is not stereo");
        return {};
    }));
    // The clock is read after the checks have passed, so the time they take does not shorten the
    // tone.
    return std::unique_ptr<RunningHandle>(new TimedHandle(clock_, clock_() + channel_test_length));
}

vesk::Result<std::unique_ptr<MeterHandle>> SimAudioRuntime::start_microphone_meter(const std::string& source_node,
                                                                                    std::uint32_t seconds,
                                                                                    std::uint32_t flags)
{
    if (flags != 0)
        return vesk::fail("Unsupported microphone meter flags");
    // Both ends are allowed, so 1 and 60 pass. Flags and duration are refused before the machine
    // is read.
    if (seconds == 0 || seconds > 60)
        return vesk::fail("A microphone meter runs for 1 to 60 seconds");
    double base = 0.0;
    VESK_TRY_VOID(machine_->read("media.start_microphone_meter", [&](const Json& state) -> vesk::Status {
        auto audio = VESK_TRY(detail::section(state));
        auto runtime = audio->find("runtime");
        if (runtime == audio->end() || !sim::flag(*runtime, "mic_meter"))
            return vesk::fail("The audio runtime cannot meter microphones");
        const Json* source = detail::node_by_name(*audio, "sources", source_node);
        if (source == nullptr)
            return vesk::fail(fmt::format("No audio input named {}", source_node));
        // Taken once, at the start: muting the source or changing its level later does not reach a
        // meter already running. A muted source gives a base of 0, so its meter runs for the full
        // time but stays at zero; a source without a level uses 0.3.
        base = sim::flag(*source, "muted") ? 0.0 : sim::number(*source, "level", 0.3);
        return {};
    }));
    // One reading serves as both start and end base, so the meter spans exactly the requested
    // seconds.
    auto now = clock_();
    return std::unique_ptr<MeterHandle>(
        new SimulatedMeter(clock_, now, now + std::chrono::seconds(seconds), static_cast<float>(base)));
}

} // namespace media::audio
