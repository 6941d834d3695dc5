// The speaker test and the microphone meter of the Sound pane.
#include <cmath>
#include <string>

#include "panes/sound/sound_form.hpp"
#include "panes/sound/sound_model.hpp"

namespace settings::panes::sound {

namespace {

using Op = actions::AudioOperation;

constexpr std::string_view no_runtime = "The audio runtime is not available";

// Takes a momentary key: always written back to false before anything is
// asked, so a refused or failed request does not repeat.
bool take(FormWrites& form, std::string_view key)
{
    if (form.flag(key) != true)
        return false;
    form.put_flag(key, false);
    return true;
}

} // namespace

void SoundModel::poll_diagnostics()
{
    if (speaker_test_ && !speaker_test_->is_running()) {
        speaker_test_.reset();
        set_status("Speaker test finished.");
    }
    if (meter_) {
        float level = meter_->level();
        if (std::fabs(level - meter_level_shown_) >= meter_redraw_step) {
            meter_level_shown_ = level;
            rebuild_ = true;
        }
        if (!meter_->is_running()) {
            meter_.reset();
            set_status("Microphone test finished; no audio was saved.");
        }
    }
}

void SoundModel::apply_diagnostics(FormWrites& form, const FrameCells& cells)
{
    if (take(form, keys::advanced)) {
        Op operation{Op::ToggleDiagnostics{}};
        if (gate(cells, operation)) {
            diagnostics_shown_ = !diagnostics_shown_;
            if (!diagnostics_shown_)
                speaker_test_.reset();
            rebuild_ = true;
            report(cells, operation,
                   Outcome::success(diagnostics_shown_ ? "Speaker diagnostics shown." : "Speaker diagnostics hidden."));
        }
    }

    for (bool left : {true, false}) {
        if (!take(form, left ? keys::test_left : keys::test_right))
            continue;
        Op operation{Op::TestChannel{left}};
        if (!gate(cells, operation))
            continue;
        const std::string side = left ? "left" : "right";
        speaker_test_.reset();
        const auto* sink = graph_.default_sink();
        vesk::Result<std::unique_ptr<media::audio::RunningHandle>> started =
            vesk::fail("Speaker test requires a stereo PipeWire sink");
        if (sink != nullptr && sink->channels == 2)
            started = backends_.runtime ? backends_.runtime->start_channel_test(sink->node_name, left)
                                        : vesk::fail(std::string(no_runtime));
        if (started) {
            speaker_test_ = std::move(*started);
            set_status("Playing a short " + side + "-channel tone\u2026");
            report(cells, operation, Outcome::success(side + " speaker test started."));
        } else {
            std::string message = "Could not test the " + side + " speaker: " + started.error().text;
            set_status(message);
            report(cells, operation, Outcome::failure(std::move(message)));
        }
    }

    if (take(form, keys::mic_test)) {
        Op operation{Op::ToggleMicrophoneMeter{}};
        if (!gate(cells, operation))
            return;
        if (meter_) {
            meter_.reset();
            std::string message = "Microphone test stopped; no audio was saved.";
            set_status(message);
            report(cells, operation, Outcome::success(std::move(message)));
            return;
        }
        const auto* source = graph_.default_source();
        vesk::Result<std::unique_ptr<media::audio::MeterHandle>> started =
            vesk::fail("No PipeWire microphone is available");
        if (source != nullptr)
            started = backends_.runtime ? backends_.runtime->start_microphone_meter(source->node_name, 8, 0)
                                        : vesk::fail(std::string(no_runtime));
        if (!started) {
            std::string message = "Could not test the microphone: " + started.error().text;
            set_status(message);
            report(cells, operation, Outcome::failure(std::move(message)));
            return;
        }
        meter_ = std::move(*started);
        meter_level_shown_ = 0.0f;
        std::string message = "Microphone level test started for eight seconds.";
        set_status(message);
        report(cells, operation, Outcome::success(std::move(message)));
    }
}

} // namespace settings::panes::sound
