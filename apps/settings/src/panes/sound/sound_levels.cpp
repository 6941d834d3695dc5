// The level, balance, mono and device handlers of the Sound pane.
#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "base/log.hpp"
#include "panes/sound/sound_form.hpp"
#include "panes/sound/sound_model.hpp"
#include "areas/sound/sound_texts.hpp"
#include "panes/shared/preference_saves.hpp"
#include "prefs/prefs.hpp"

namespace settings::panes::sound {

using areas::sound::StoredOnly;
using areas::sound::balance_stored_text;
using areas::sound::balance_text;
using areas::sound::failure_text;
using areas::sound::input_level_text;
using areas::sound::mono_stored_text;
using areas::sound::mono_unavailable;
using areas::sound::output_volume_text;
using areas::sound::sound_unavailable;

namespace {

using Op = actions::AudioOperation;

bool differs(double form_value, float applied) { return std::fabs(static_cast<float>(form_value) - applied) > 0.001f; }

void warn(std::string message, std::string_view op, const std::string& error)
{
    vesk::log::warn({.message = std::move(message), .error = error, .op = std::string(op)});
}

using AudioChanges = prefs::MemberChanges<prefs::AudioPrefs>;

} // namespace

void SoundModel::apply_output_volume(FormWrites& form, const FrameCells& cells)
{
    auto value = form.number(keys::volume);
    if (!value)
        return;
    const float target = volume_.target(output_volume_);
    // The command taken asks for this level, though it may be the one on
    // its way: it is answered with that change.
    const auto* asked = taken_ ? std::get_if<Op::SetOutputVolume>(&taken_->value) : nullptr;
    const bool commanded = asked != nullptr && !differs(asked->value, static_cast<float>(*value));
    if (output_known_ && !differs(*value, target) && !commanded)
        return;
    Op operation{Op::SetOutputVolume{*value}};
    if (!output_known_) {
        form.remove(keys::volume);
        report(cells, operation, Outcome::failure(std::string(sound_unavailable) + "."));
        return;
    }
    if (!gate(cells, operation)) {
        form.put_number(keys::volume, target);
        return;
    }
    const float narrowed = std::clamp(static_cast<float>(*value), 0.0f, 1.0f);
    // The control moved to the level it shows asks nothing; an operation is
    // decided by the worker on the level it reads then.
    if (!commanded && !volume_.busy() && !differs(narrowed, output_volume_))
        return;
    // One call at a time; while it is out, the latest level waits.
    const bool idle = !volume_.out;
    volume_.add(operation, narrowed);
    if (idle)
        send_volume();
}

void SoundModel::send_volume()
{
    // A reading asked for before the change would show the level before it.
    ++level_generation_;
    const double level = volume_.out->value;
    worker_->send(SetOutputLevel{current_output_, static_cast<float>(level) * 100.0f, false,
                                 {output_volume_text(level), areas::sound::output_volume_already_text(level), {}}});
}

void SoundModel::receive_volume_answer(FormWrites& form, const FrameCells& cells, const vesk::Status& result,
                                       const std::string& said, const JobScope& job)
{
    if (!volume_.out)
        return;
    auto change = std::move(*volume_.out);
    volume_.out.reset();
    ++level_generation_;
    if (result) {
        output_volume_ = change.value;
        for (const auto& operation : change.operations)
            report(cells, operation, job.done(said));
    } else {
        if (!note_timed_out(result))
            set_failure("Volume could not be changed: " + result.error().text);
        warn("audio pane volume change failed", "set_volume", result.error().text);
        for (const auto& operation : change.operations)
            report(cells, operation,
                   Outcome::failure(failure_text("Output volume could not be changed: ", result.error())));
    }
    // What waited goes to the worker too, also a level the control came
    // back to: whether it is in force is the worker's to say.
    if (volume_.next) {
        volume_.out = std::move(volume_.next);
        volume_.next.reset();
        send_volume();
        return;
    }
    // The control keeps the level as asked for when that is the one in force.
    if (auto shown = form.number(keys::volume); !shown || differs(*shown, output_volume_))
        form.put_number(keys::volume, output_volume_);
}

void SoundModel::apply_input_level(FormWrites& form, const FrameCells& cells)
{
    // One change at a time on the tool; the next is looked at after the answer.
    if (input_level_request_)
        return;
    auto value = form.number(keys::input_volume);
    if (!value)
        return;
    Op operation{Op::SetInputVolume{*value}};
    if (input_known_ && !differs(*value, input_level_) && !asked_now(operation))
        return;
    if (!input_known_) {
        form.remove(keys::input_volume);
        report(cells, operation, Outcome::failure(std::string(sound_unavailable) + "."));
        return;
    }
    // Until the tool answers, the control shows the level in force.
    form.put_number(keys::input_volume, input_level_);
    if (!gate(cells, operation))
        return;
    const float narrowed = static_cast<float>(*value);
    input_level_request_ = LevelRequest{operation, narrowed};
    // By its number: the default input may have changed elsewhere since.
    worker_->send(SetInputLevel{current_input_, std::clamp(narrowed, 0.0f, 1.0f) * 100.0f, false,
                                {input_level_text(narrowed), areas::sound::input_level_already_text(narrowed), {}}});
}

void SoundModel::receive_input_level_answer(FormWrites& form, const FrameCells& cells, const SetInputLevel& answered,
                                            const vesk::Status& result, const JobScope& job)
{
    if (!input_level_request_)
        return;
    auto request = std::move(*input_level_request_);
    input_level_request_.reset();
    if (result) {
        input_level_ = request.value;
        ++level_generation_;
        form.put_number(keys::input_volume, input_level_);
        report(cells, request.operation,
               job.done(answered.words.said));
        return;
    }
    form.put_number(keys::input_volume, input_level_);
    std::string message = failure_text("Input level could not be changed: ", result.error());
    if (!note_timed_out(result))
        set_failure(message);
    warn("audio pane dispatch failed", "set_input_volume", result.error().text);
    report(cells, request.operation, Outcome::failure(std::move(message)));
}

void SoundModel::apply_mute(FormWrites& form, const FrameCells& cells)
{
    auto value = form.flag(keys::muted);
    if (!value)
        return;
    const bool target = mute_.target(muted_);
    const auto* asked = taken_ ? std::get_if<Op::SetOutputMuted>(&taken_->value) : nullptr;
    const bool commanded = asked != nullptr && asked->muted == *value;
    if (output_known_ && *value == target && !commanded)
        return;
    Op operation{Op::SetOutputMuted{*value}};
    if (!output_known_) {
        form.remove(keys::muted);
        report(cells, operation, Outcome::failure(std::string(sound_unavailable) + "."));
        return;
    }
    if (!gate(cells, operation)) {
        form.put_flag(keys::muted, target);
        return;
    }
    if (!commanded && !mute_.busy() && *value == muted_)
        return;
    const bool idle = !mute_.out;
    mute_.add(operation, *value);
    if (idle)
        send_mute();
}

void SoundModel::send_mute()
{
    ++level_generation_;
    // The switch is held until the answer; the pane says what is on its way.
    rebuild_ = true;
    const bool muted = mute_.out->value;
    worker_->send(SetOutputMute{current_output_, muted, false,
                                {muted ? "Output muted." : "Output unmuted.",
                                 muted ? "Output is already muted." : "Output is already unmuted.", {}}});
}

void SoundModel::receive_mute_answer(FormWrites& form, const FrameCells& cells, const vesk::Status& result,
                                     const std::string& said, const JobScope& job)
{
    if (!mute_.out)
        return;
    auto change = std::move(*mute_.out);
    mute_.out.reset();
    ++level_generation_;
    rebuild_ = true;
    if (result) {
        muted_ = change.value;
        for (const auto& operation : change.operations)
            report(cells, operation, job.done(said));
    } else {
        if (!note_timed_out(result))
            set_failure("Mute could not be changed: " + result.error().text);
        warn("audio pane mute change failed", "set_mute", result.error().text);
        for (const auto& operation : change.operations)
            report(cells, operation,
                   Outcome::failure(failure_text("Output mute could not be changed: ", result.error())));
    }
    if (mute_.next) {
        mute_.out = std::move(mute_.next);
        mute_.next.reset();
        send_mute();
        return;
    }
    form.put_flag(keys::muted, muted_);
}

std::optional<std::string> SoundModel::pending_line() const
{
    if (!mute_.busy()) {
        if (saving(keys::balance) || saving(keys::mono))
            return std::string(saving_text);
        return std::nullopt;
    }
    return mute_.target(muted_) ? "Muting the output\u2026" : "Unmuting the output\u2026";
}

void SoundModel::apply_balance(FormWrites& form, const FrameCells& cells)
{
    auto value = form.number(keys::balance);
    if (!value || saving(keys::balance))
        return;
    // A command asks for its balance whatever this pane last read: the
    // document decides whether it is already so.
    const auto* asked = taken_ ? std::get_if<Op::SetBalance>(&taken_->value) : nullptr;
    const bool commanded = asked != nullptr && !differs(asked->value, static_cast<float>(*value));
    if (!differs(*value, balance_) && !commanded)
        return;
    const float balance = std::clamp(static_cast<float>(*value), 0.0f, 1.0f);
    Op operation{Op::SetBalance{std::clamp(*value, 0.0, 1.0)}};
    if (!gate(cells, operation)) {
        form.put_number(keys::balance, balance_);
        return;
    }
    save_audio(keys::balance, AudioChanges{}.set(&prefs::AudioPrefs::balance, balance),
               [this, operation](const JobScope& job, FormWrites& form, const FrameCells& cells,
                                 const WrittenAudio& written) {
                   if (!written) {
                       form.put_number(keys::balance, balance_);
                       warn("failed to persist audio prefs", "audio_prefs_save", written.error().text);
                       set_failure("Balance could not be changed: " + written.error().text);
                       report(cells, operation,
                              Outcome::failure("Audio preference could not be saved: " + written.error().text));
                       return;
                   }
                   adopt_stored(written->stored);
                   form.put_number(keys::balance, balance_);
                   form.put_flag(keys::mono, mono_);
                   // The document decided whether the request changed it.
                   report(cells, operation,
                          written->changed ? job.done(balance_outcome(balance_))
                                           : job.already(areas::sound::balance_already_text(balance_)));
               });
}

std::optional<StoredOnly> SoundModel::stored_only(bool offered) const
{
    if (!offered)
        return StoredOnly::NotOffered;
    if (timed_out_)
        return StoredOnly::NotAnswering;
    return std::nullopt;
}

std::string SoundModel::balance_outcome(double balance) const
{
    if (auto why = stored_only(capabilities_.balance))
        return balance_stored_text(balance, *why);
    return balance_text(balance);
}

std::string SoundModel::mono_outcome(bool mono) const
{
    // Mono off where nothing combines the channels is what the output does.
    if (auto why = stored_only(capabilities_.mono); why && (mono || *why == StoredOnly::NotAnswering))
        return mono_stored_text(mono, *why);
    return mono ? "Mono output enabled." : "Mono output disabled.";
}

void SoundModel::apply_mono(FormWrites& form, const FrameCells& cells)
{
    auto value = form.flag(keys::mono);
    if (!value || saving(keys::mono))
        return;
    const auto* asked = taken_ ? std::get_if<Op::SetMono>(&taken_->value) : nullptr;
    const bool commanded = asked != nullptr && asked->enabled == *value;
    if (*value == mono_ && !commanded)
        return;
    Op operation{Op::SetMono{*value}};
    if (!gate(cells, operation)) {
        form.put_flag(keys::mono, mono_);
        return;
    }
    // Reporting mono as active where nothing combines the channels would
    // mislead: it is refused instead.
    if (*value && !capabilities_.mono) {
        form.put_flag(keys::mono, mono_);
        set_failure(std::string(mono_unavailable));
        report(cells, operation, Outcome::failure(std::string(mono_unavailable)));
        return;
    }
    save_audio(keys::mono, AudioChanges{}.set(&prefs::AudioPrefs::mono_output, *value),
               [this, operation](const JobScope& job, FormWrites& form, const FrameCells& cells,
                                 const WrittenAudio& written) {
                   if (!written) {
                       form.put_flag(keys::mono, mono_);
                       warn("failed to persist audio prefs", "audio_prefs_save", written.error().text);
                       // Said in the pane too: a switch that went back must
                       // say why.
                       set_failure("Mono audio could not be changed: " + written.error().text);
                       report(cells, operation,
                              Outcome::failure("Audio preference could not be saved: " + written.error().text));
                       return;
                   }
                   adopt_stored(written->stored);
                   form.put_flag(keys::mono, mono_);
                   form.put_number(keys::balance, balance_);
                   if (!written->changed) {
                       std::string already = areas::sound::mono_already_text(mono_);
                       set_status(already);
                       report(cells, operation, job.already(std::move(already)));
                       return;
                   }
                   if (timed_out_)
                       set_status(mono_stored_text(mono_, StoredOnly::NotAnswering));
                   else
                       set_status(mono_ ? "Mono output is active for this desktop session."
                                        : "Mono output is off; the physical output is restored.");
                   report(cells, operation, job.done(mono_outcome(mono_)));
               });
}

void SoundModel::apply_device(FormWrites& form, const FrameCells& cells, DeviceDirection direction)
{
    const bool output = direction == DeviceDirection::Output;
    auto& request = output ? output_device_request_ : input_device_request_;
    if (request)
        return;
    const std::string_view key = output ? keys::output_device : keys::input_device;
    auto text = form.text(key);
    if (!text)
        return;
    auto& failed = output ? failed_output_label_ : failed_input_label_;
    if (failed == *text)
        return;
    failed.reset();
    const DeviceEntry* entry = find_by_label(direction, *text);
    if (entry == nullptr)
        return;
    Op operation = output ? Op{Op::SelectOutput{entry->id}} : Op{Op::SelectInput{entry->id}};
    // A choice of the device the page shows in force changes nothing the
    // page knows of; asked for through the action host, it is carried out
    // all the same.
    const auto& current = output ? current_output_ : current_input_;
    if (current == entry->id && !asked_now(operation))
        return;
    // Until the tool answers (or when refused), the choice in force shows.
    auto current_label = output ? current_output_label() : current_input_label();
    if (current_label)
        form.put_text(key, *current_label);
    if (!gate(cells, operation))
        return;
    request = DeviceRequest{operation, entry->id, entry->name};
    worker_->send(SetDefaultDevice{
        direction, entry->id, false,
        {output ? "Audio output device changed." : "Audio input device changed.",
         fmt::format("{} is already the {} device.", device_label(output ? outputs_ : inputs_, *entry),
                     output ? "output" : "input"),
         {}}});
}

void SoundModel::receive_device_answer(FormWrites& form, const FrameCells& cells, const SetDefaultDevice& answered,
                                       const vesk::Status& result, const JobScope& job)
{
    const bool output = answered.direction == DeviceDirection::Output;
    auto& slot = output ? output_device_request_ : input_device_request_;
    if (!slot)
        return;
    auto request = std::move(*slot);
    slot.reset();
    const std::string_view key = output ? keys::output_device : keys::input_device;
    if (!result) {
        if (auto label = output ? current_output_label() : current_input_label())
            form.put_text(key, *label);
        else if (const auto* entry = find_by_id(answered.direction, request.id))
            // With no device in force the choice stays in the form; it is
            // not tried again until it changes.
            (output ? failed_output_label_ : failed_input_label_) =
                device_label(output ? outputs_ : inputs_, *entry);
        std::string message = failure_text(
            output ? "Output device could not be changed: " : "Input device could not be changed: ",
            result.error());
        if (!note_timed_out(result))
            set_failure(message);
        warn("audio pane device switch failed", output ? "set_default_sink" : "set_default_source",
             result.error().text);
        report(cells, request.operation, Outcome::failure(std::move(message)));
        return;
    }
    if (answered.already) {
        // Another program chose it meanwhile: the page follows.
        (output ? current_output_ : current_input_) = request.id;
        if (auto label = output ? current_output_label() : current_input_label())
            form.put_text(key, *label);
        ++level_generation_;
        read_levels_again();
        rebuild_ = true;
        report(cells, request.operation, job.done(answered.words.said));
        return;
    }
    // The device is in force; remembering it for the next start only
    // logs a failure.
    save_audio(output ? keys::output_device : keys::input_device,
               AudioChanges{}.set(output ? &prefs::AudioPrefs::output_device : &prefs::AudioPrefs::input_device,
                                  std::optional<std::string>(request.name)),
               [](const JobScope&, FormWrites&, const FrameCells&, const WrittenAudio& written) {
                   if (!written)
                       warn("failed to persist audio prefs", "audio_prefs_save", written.error().text);
               });
    (output ? current_output_ : current_input_) = request.id;
    if (auto label = output ? current_output_label() : current_input_label())
        form.put_text(key, *label);
    // The new device has levels of its own; a reading already asked for
    // belongs to the one before.
    ++level_generation_;
    read_levels_again();
    // The view's placeholder names the device in force.
    rebuild_ = true;
    report(cells, request.operation, job.done(answered.words.said));
}

} // namespace settings::panes::sound
