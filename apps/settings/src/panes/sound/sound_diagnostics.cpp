// The speaker test and the microphone meter of the Sound pane.
#include <cmath>
#include <string>
#include <utility>

#include "panes/sound/sound_form.hpp"
#include "panes/sound/sound_model.hpp"
#include "areas/sound/sound_texts.hpp"

namespace settings::panes::sound {

using areas::sound::failure_text;

namespace {

using Op = actions::AudioOperation;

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
    // One of the page's own changes at a time: a press meanwhile stays in
    // the form for the synchronisation after the answer.
    if (!own_change_request_ && take(form, keys::advanced)) {
        Op operation{Op::ToggleDiagnostics{}};
        // Shown or hidden when the toggle's job answers, in order behind
        // the changes asked before it.
        if (gate(cells, operation)) {
            own_change_request_ = operation;
            prefs_worker_.post([model = this, operation](const JobScope& job) -> decltype(prefs_worker_)::Finish {
                return [model, operation, job](FormWrites&, const FrameCells& cells) {
                    model->own_change_request_.reset();
                    model->diagnostics_shown_ = !model->diagnostics_shown_;
                    if (!model->diagnostics_shown_)
                        model->speaker_test_.reset();
                    model->rebuild_ = true;
                    model->report(cells, operation,
                                  job.done(model->diagnostics_shown_ ? "Speaker diagnostics shown."
                                                                     : "Speaker diagnostics hidden."));
                };
            });
        }
    }

    // One start at a time with the worker: a request that comes meanwhile
    // stays in the form for the synchronisation after the answer.
    for (bool left : {true, false}) {
        if (speaker_test_request_ || !take(form, left ? keys::test_left : keys::test_right))
            continue;
        Op operation{Op::TestChannel{left}};
        if (!gate(cells, operation))
            continue;
        const std::string side = left ? "left" : "right";
        speaker_test_.reset();
        const auto* sink = graph_.default_sink();
        if (sink == nullptr || sink->channels != 2) {
            std::string message =
                "Could not test the " + side + " speaker: Speaker test requires a stereo PipeWire sink";
            set_failure(message);
            report(cells, operation, Outcome::failure(std::move(message)));
            continue;
        }
        speaker_test_request_ = operation;
        worker_->send(StartChannelTest{sink->node_name, left});
    }

    if (meter_request_ || own_change_request_ || !take(form, keys::mic_test))
        return;
    Op operation{Op::ToggleMicrophoneMeter{}};
    if (!gate(cells, operation))
        return;
    if (meter_) {
        // The meter is stopped by a job: stopping may wait on the audio
        // system, and the job that stops it says so.
        own_change_request_ = operation;
        prefs_worker_.post([model = this, operation, meter = std::exchange(meter_, nullptr)](
                               const JobScope& job) mutable -> decltype(prefs_worker_)::Finish {
            meter.reset();
            return [model, operation, job](FormWrites&, const FrameCells& cells) {
                model->own_change_request_.reset();
                std::string message = "Microphone test stopped; no audio was saved.";
                model->set_status(message);
                model->report(cells, operation, job.done(std::move(message)));
            };
        });
        return;
    }
    const auto* source = graph_.default_source();
    if (source == nullptr) {
        std::string message = "Could not test the microphone: No PipeWire microphone is available";
        set_failure(message);
        report(cells, operation, Outcome::failure(std::move(message)));
        return;
    }
    meter_request_ = operation;
    worker_->send(StartMeter{source->node_name});
}

void SoundModel::receive_channel_test(const FrameCells& cells, ChannelTestStarted& started, const vesk::Status& result, const JobScope& job)
{
    if (!speaker_test_request_)
        return;
    const Op operation = *std::exchange(speaker_test_request_, std::nullopt);
    const std::string side = started.request.left ? "left" : "right";
    if (!result || !started.handle) {
        const vesk::Error error = result ? vesk::Error("the tone did not start") : result.error();
        std::string message = failure_text("Could not test the " + side + " speaker: ", error);
        if (!note_timed_out(result))
            set_failure(message);
        report(cells, operation, Outcome::failure(std::move(message)));
        return;
    }
    speaker_test_ = std::move(started.handle);
    set_progress("Playing a short " + side + "-channel tone\u2026");
    report(cells, operation, job.done(side + " speaker test started."));
}

void SoundModel::receive_meter(const FrameCells& cells, MeterStarted& started, const vesk::Status& result,
                               const JobScope& job)
{
    if (!meter_request_)
        return;
    const Op operation = *std::exchange(meter_request_, std::nullopt);
    if (!result || !started.handle) {
        const vesk::Error error = result ? vesk::Error("the meter did not start") : result.error();
        std::string message = failure_text("Could not test the microphone: ", error);
        if (!note_timed_out(result))
            set_failure(message);
        report(cells, operation, Outcome::failure(std::move(message)));
        return;
    }
    meter_ = std::move(started.handle);
    meter_level_shown_ = 0.0f;
    std::string message = "Microphone level test started for eight seconds.";
    set_progress(message);
    report(cells, operation, job.done(std::move(message)));
}

} // namespace settings::panes::sound
