// The stream route, volume and mute handlers and the device profile
// handler of the Sound pane.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/log.hpp"
#include "panes/sound/sound_form.hpp"
#include "panes/sound/sound_model.hpp"
#include "areas/sound/sound_texts.hpp"

namespace settings::panes::sound {

using areas::sound::default_route;
using areas::sound::failure_text;

namespace {

using Op = actions::AudioOperation;

// The stream number goes into the event only when the caller has one; receive_profile_answer
// passes none, because its failure concerns a card and not a stream.
void warn(std::string message, std::string_view op, std::optional<std::uint32_t> stream, const std::string& error)
{
    vesk::log::Event event{.message = std::move(message), .error = error, .op = std::string(op)};
    if (stream)
        event.stream = std::to_string(*stream);
    vesk::log::warn(event);
}

} // namespace

// Takes the playing streams, then the recording ones, each in the order route, volume, mute. The
// first two steps return false only when the gate refuses; nothing to do and a request still in
// flight both count as true, so a pending route does not hold up the volume. A refusal ends the
// pass for that one stream, and the next stream is still looked at.
void SoundModel::apply_streams(FormWrites& form, const FrameCells& cells)
{
    for (const auto* streams : {&graph_.playback_streams, &graph_.recording_streams})
        for (const auto& stream : *streams) {
            // A refused change leaves the rest of that stream for later.
            if (!apply_stream_route(form, cells, stream))
                continue;
            if (!apply_stream_volume(form, cells, stream))
                continue;
            apply_stream_mute(form, cells, stream);
        }
}

// Turns the route label in the form into a job for the worker. A label without a device and a
// device without a node both return true, so the stream's volume and mute are still handled in the
// same pass.
bool SoundModel::apply_stream_route(FormWrites& form, const FrameCells& cells, const media::audio::AudioStream& stream)
{
    // One change of a stream's route at a time; the next is looked at
    // after the answer.
    if (route_requests_.contains(stream.id))
        return true;
    const std::string key = keys::stream_sink(stream.id);
    auto text = form.text(key);
    if (!text)
        return true;
    auto applied = stream_routes_.find(stream.id);
    const bool shown = applied != stream_routes_.end() && applied->second == *text;
    // Puts the route in force back into the form. A stream with no recorded route has nothing to
    // go back to, so its text stays as it is.
    const auto write_back = [&] {
        if (applied != stream_routes_.end())
            form.put_text(key, applied->second);
    };
    // Stays empty for the default route. It then reaches the worker as an empty route target,
    // which releases the stream instead of pinning it to a device.
    std::optional<std::uint32_t> target;
    if (*text != default_route) {
        // Playing streams are matched against outputs and recording streams against inputs, so a
        // label found only on the other side counts as unknown.
        const DeviceEntry* entry =
            find_by_label(stream.playback ? DeviceDirection::Output : DeviceDirection::Input, *text);
        // A device that went away is not swapped for the default one: the
        // stream stays where it is.
        if (entry == nullptr) {
            if (!shown)
                write_back();
            return true;
        }
        target = entry->id;
    }
    Op operation{Op::RouteStream{stream.id, stream.playback, target}};
    // A taken request can be a RoutePlayback or RouteRecording, while the operation built above is
    // a RouteStream, so the two are compared by content. For stream 40 and target 7, a taken
    // RoutePlayback of 40 to 7 is the same request, and one to 8 is not.
    const bool same_request =
        taken_ && std::visit(
                      [&](const auto& op) {
                          using V = std::decay_t<decltype(op)>;
                          if constexpr (std::is_same_v<V, Op::RoutePlayback> || std::is_same_v<V, Op::RouteRecording>)
                              return op.stream_id == stream.id && target == op.device_id;
                          else
                              return false;
                      },
                      taken_->value);
    // A form that already shows the route in force sends nothing by itself. When the route was
    // asked for just now, it goes on to the worker even if unchanged, so that the request gets an
    // answer.
    if (shown && !asked_now(operation, same_request))
        return true;
    if (!gate(cells, operation, same_request)) {
        write_back();
        return false;
    }
    // The request in the form it was taken is kept beside the operation, so that report_both has
    // both of them when the outcome is known.
    std::optional<Op> also;
    if (same_request)
        also = taken_;
    // The operation names the device by its node id, but the worker pins a stream by the node's
    // route_target. With node 7 whose route_target is 91, the operation carries 7 and the job
    // carries 91.
    std::optional<std::uint32_t> route_target;
    if (target) {
        const auto* node = node_by_id(stream.playback, *target);
        // The device is listed but the graph has no node for it. The failure is reported here,
        // before anything enters route_requests_, so the stream is free for another change.
        if (node == nullptr) {
            write_back();
            const std::string error = "audio route is no longer available";
            warn("audio pane stream route failed", "route_stream", stream.id, error);
            report_both(cells, operation, also, Outcome::failure("Audio stream route could not be changed: " + error));
            return true;
        }
        route_target = node->route_target;
    }
    // Until the worker answers, the route in force shows.
    write_back();
    // This entry blocks further route changes of the stream until receive_route_answer removes it.
    // It keeps the label asked for, because the form has just been set back and no longer holds
    // it.
    route_requests_[stream.id] = ItemRequest<std::string>{operation, also, *text};
    // The worker fills the empty third text: with the first one when it made the change, with the
    // second when the route was in force already.
    worker_->send(RouteStreamTo{stream.id, route_target, false,
                                {"Audio stream route changed.", fmt::format("The stream already uses {}.", *text), {}}});
    return true;
}

// Ends the request that apply_stream_route began; an answer with no entry is dropped. A failure
// leaves the form alone, since the route in force was written back before sending.
void SoundModel::receive_route_answer(FormWrites& form, const FrameCells& cells, const RouteStreamTo& answered,
                                      const vesk::Status& result, const JobScope& job)
{
    auto found = route_requests_.find(answered.stream);
    if (found == route_requests_.end())
        return;
    // The request is moved out first because erasing invalidates the iterator. Erasing before the
    // result is looked at frees the stream for its next change on success and failure alike.
    auto request = std::move(found->second);
    route_requests_.erase(found);
    const std::string key = keys::stream_sink(answered.stream);
    if (!result) {
        note_timed_out(result);
        warn("audio pane stream route failed", "route_stream", answered.stream, result.error().text);
        report_both(cells, request.operation, request.also,
                    Outcome::failure(failure_text("Audio stream route could not be changed: ", result.error())));
        return;
    }
    // A stream that ended meanwhile has nothing left to show.
    if (stream_by_id(answered.stream) != nullptr) {
        stream_routes_[answered.stream] = request.value;
        form.put_text(key, request.value);
    }
    // Reported even when the stream has ended, so the request does not stay without an outcome.
    report_both(cells, request.operation, request.also,
                job.done(answered.words.said));
}

bool SoundModel::apply_stream_volume(FormWrites& form, const FrameCells& cells,
                                     const media::audio::AudioStream& stream)
{
    if (stream_volume_requests_.contains(stream.id))
        return true;
    const std::string key = keys::stream_volume(stream.id);
    auto value = form.number(key);
    auto applied = stream_volumes_.find(stream.id);
    // Without a recorded level there is nothing to compare with or to return to, so nothing is
    // sent.
    if (!value || applied == stream_volumes_.end())
        return true;
    Op operation{Op::SetStreamVolume{stream.id, *value}};
    // Levels are fractions, so the tolerance is a tenth of a percent: with 0.5 applied, 0.5005
    // sends nothing and 0.52 is sent. The worker compares with the same tolerance.
    if (std::fabs(static_cast<float>(*value) - applied->second) <= 0.001f && !asked_now(operation))
        return true;
    if (!gate(cells, operation)) {
        form.put_number(key, applied->second);
        return false;
    }
    // The slider keeps the level asked for while the worker carries it
    // out, as the output's does: a drag goes on from there, and the latest
    // level is sent once this answer is in.
    const float narrowed = static_cast<float>(*value);
    stream_volume_requests_[stream.id] = ItemRequest<float>{operation, std::nullopt, narrowed};
    worker_->send(SetStreamVolume{stream.id, std::clamp(narrowed, 0.0f, 1.0f), false,
                                  {"Audio stream volume changed.",
                                   fmt::format("Audio stream volume is already {}%.", areas::sound::percent_of(narrowed)),
                                   {}}});
    return true;
}

// Success moves only the applied level and leaves the slider alone. If 0.5 was applied, 0.6 sent
// and the slider is now at 0.7, the applied level becomes 0.6 and the next apply_stream_volume
// sees 0.7 as a new change. A failure puts the slider back to 0.5.
void SoundModel::receive_stream_volume_answer(FormWrites& form, const FrameCells& cells,
                                              const SetStreamVolume& answered, const vesk::Status& result, const JobScope& job)
{
    auto found = stream_volume_requests_.find(answered.stream);
    if (found == stream_volume_requests_.end())
        return;
    auto request = std::move(found->second);
    stream_volume_requests_.erase(found);
    auto applied = stream_volumes_.find(answered.stream);
    if (!result) {
        note_timed_out(result);
        if (applied != stream_volumes_.end())
            form.put_number(keys::stream_volume(answered.stream), applied->second);
        warn("audio pane stream volume failed", "stream_volume", answered.stream, result.error().text);
        report(cells, request.operation,
               Outcome::failure(failure_text("Audio stream volume could not be changed: ", result.error())));
        return;
    }
    if (applied != stream_volumes_.end())
        applied->second = request.value;
    report(cells, request.operation,
           job.done(answered.words.said));
}

// The last step for a stream, so it has no result to pass on.
void SoundModel::apply_stream_mute(FormWrites& form, const FrameCells& cells, const media::audio::AudioStream& stream)
{
    if (stream_mute_requests_.contains(stream.id))
        return;
    const std::string key = keys::stream_muted(stream.id);
    auto value = form.flag(key);
    auto applied = stream_mutes_.find(stream.id);
    if (!value || applied == stream_mutes_.end())
        return;
    Op operation{Op::SetStreamMuted{stream.id, *value}};
    if (applied->second == *value && !asked_now(operation))
        return;
    // Set back before the gate is asked, so the switch shows the flag in force both when refused
    // and while the worker is busy. The flag asked for lives on in value and then in the request.
    form.put_flag(key, applied->second);
    if (!gate(cells, operation))
        return;
    stream_mute_requests_[stream.id] = ItemRequest<bool>{operation, std::nullopt, *value};
    worker_->send(SetStreamMute{stream.id, *value, false,
                                {"Audio stream mute changed.",
                                 *value ? "Audio stream is already muted." : "Audio stream is already unmuted.", {}}});
}

void SoundModel::receive_stream_mute_answer(FormWrites& form, const FrameCells& cells, const SetStreamMute& answered,
                                            const vesk::Status& result, const JobScope& job)
{
    auto found = stream_mute_requests_.find(answered.stream);
    if (found == stream_mute_requests_.end())
        return;
    auto request = std::move(found->second);
    stream_mute_requests_.erase(found);
    if (!result) {
        note_timed_out(result);
        warn("audio pane stream mute failed", "stream_mute", answered.stream, result.error().text);
        report(cells, request.operation,
               Outcome::failure(failure_text("Audio stream mute could not be changed: ", result.error())));
        return;
    }
    // Only here does the switch take the new flag; after a failure it already shows the old one.
    if (auto applied = stream_mutes_.find(answered.stream); applied != stream_mutes_.end()) {
        applied->second = request.value;
        form.put_flag(keys::stream_muted(answered.stream), request.value);
    }
    report(cells, request.operation, job.done(answered.words.said));
}

// Each card has its own pending entry, so several cards can change in one pass, and a refusal only
// skips to the next card.
void SoundModel::apply_profiles(FormWrites& form, const FrameCells& cells)
{
    for (auto& card : graph_.devices) {
        if (profile_requests_.contains(card.id))
            continue;
        const std::string key = keys::device_profile(card.id);
        auto text = form.text(key);
        if (!text)
            continue;
        auto applied = device_profiles_.find(card.id);
        const bool shown = applied != device_profiles_.end() && applied->second == *text;
        // The request's own index wins when two profiles share the name.
        std::optional<std::uint32_t> requested;
        // Counts only when the request is for this card. If profiles 1 and 4 are both available
        // under the name in the form, a request for 4 picks 4, and without a request the first in
        // the list wins. A requested index whose name differs from the form's text matches
        // nothing.
        if (taken_)
            if (const auto* op = std::get_if<Op::SetDeviceProfile>(&taken_->value); op && op->device_id == card.id)
                requested = op->profile_index;
        auto profile = std::ranges::find_if(card.profiles, [&](const media::audio::AudioProfile& p) {
            return p.available && p.name == *text && (!requested || p.index == *requested);
        });
        if (profile == card.profiles.end())
            continue;
        Op operation{Op::SetDeviceProfile{card.id, profile->index}};
        if (shown && !asked_now(operation))
            continue;
        // Until the worker answers (or when refused), the profile in force
        // shows.
        if (applied != device_profiles_.end())
            form.put_text(key, applied->second);
        if (!gate(cells, operation))
            continue;
        profile_requests_[card.id] = ItemRequest<std::string>{operation, std::nullopt, profile->name};
        worker_->send(SetCardProfile{card.id, profile->index, false,
                                     {"Audio device profile changed.",
                                      fmt::format("{} already uses the {} profile.", card.name, profile->name), {}}});
    }
}

void SoundModel::receive_profile_answer(FormWrites& form, const FrameCells& cells, const SetCardProfile& answered,
                                        const vesk::Status& result, const JobScope& job)
{
    auto found = profile_requests_.find(answered.card);
    if (found == profile_requests_.end())
        return;
    auto request = std::move(found->second);
    profile_requests_.erase(found);
    if (!result) {
        // A failure line is set only when note_timed_out returns false. The stream handlers ignore
        // that result and set no such line.
        if (!note_timed_out(result))
            set_failure("Device profile could not be changed: " + result.error().text);
        warn("audio profile change failed", "set_device_profile", std::nullopt, result.error().text);
        report(cells, request.operation,
               Outcome::failure(failure_text("Audio device profile could not be changed: ", result.error())));
        return;
    }
    device_profiles_[answered.card] = request.value;
    form.put_text(keys::device_profile(answered.card), request.value);
    // The graph held by the model is brought up to date too, because capabilities_card takes its
    // placeholder from active_profile.
    for (auto& card : graph_.devices)
        if (card.id == answered.card)
            card.active_profile = answered.index;
    report(cells, request.operation, job.done(answered.words.said));
}

} // namespace settings::panes::sound
