// The stream route, volume and mute handlers and the device profile
// handler of the Sound pane.
#include <algorithm>
#include <cmath>

#include "base/log.hpp"
#include "panes/sound/sound_form.hpp"
#include "panes/sound/sound_model.hpp"
#include "panes/sound/sound_texts.hpp"

namespace settings::panes::sound {

namespace {

using Op = actions::AudioOperation;

constexpr std::string_view no_graph_control = "The audio graph is not available.";

void warn(std::string message, std::string_view op, std::optional<std::uint32_t> stream, const std::string& error)
{
    vesk::log::Event event{.message = std::move(message), .error = error, .op = std::string(op)};
    if (stream)
        event.stream = std::to_string(*stream);
    vesk::log::warn(event);
}

} // namespace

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

bool SoundModel::apply_stream_route(FormWrites& form, const FrameCells& cells, const media::audio::AudioStream& stream)
{
    const std::string key = keys::stream_sink(stream.id);
    auto text = form.text(key);
    auto applied = stream_routes_.find(stream.id);
    if (!text || (applied != stream_routes_.end() && applied->second == *text))
        return true;
    const auto write_back = [&] {
        if (applied != stream_routes_.end())
            form.put_text(key, applied->second);
    };
    std::optional<std::uint32_t> target;
    if (*text != default_route) {
        const DeviceEntry* entry =
            find_by_label(stream.playback ? DeviceDirection::Output : DeviceDirection::Input, *text);
        // A device that went away is not swapped for the default one: the
        // stream stays where it is.
        if (entry == nullptr) {
            write_back();
            return true;
        }
        target = entry->id;
    }
    Op operation{Op::RouteStream{stream.id, stream.playback, target}};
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
    if (!gate(cells, operation, same_request)) {
        write_back();
        return false;
    }
    vesk::Status done;
    if (!backends_.graph) {
        done = vesk::fail(std::string(no_graph_control));
    } else if (!target) {
        done = backends_.graph->unroute_stream(stream.id);
    } else if (const auto* node = node_by_id(stream.playback, *target)) {
        done = backends_.graph->route_stream(stream.id, node->route_target);
    } else {
        done = vesk::fail("audio route is no longer available");
    }
    if (!done) {
        write_back();
        warn("audio pane stream route failed", "route_stream", stream.id, done.error().text);
        report(cells, operation, Outcome::failure("Audio stream route could not be changed: " + done.error().text),
               same_request);
        return true;
    }
    stream_routes_[stream.id] = *text;
    report(cells, operation, Outcome::success("Audio stream route changed."), same_request);
    return true;
}

bool SoundModel::apply_stream_volume(FormWrites& form, const FrameCells& cells,
                                     const media::audio::AudioStream& stream)
{
    const std::string key = keys::stream_volume(stream.id);
    auto value = form.number(key);
    auto applied = stream_volumes_.find(stream.id);
    if (!value || applied == stream_volumes_.end() ||
        std::fabs(static_cast<float>(*value) - applied->second) <= 0.001f)
        return true;
    Op operation{Op::SetStreamVolume{stream.id, *value}};
    if (!gate(cells, operation)) {
        form.put_number(key, applied->second);
        return false;
    }
    const float narrowed = static_cast<float>(*value);
    auto done = backends_.graph ? backends_.graph->set_node_volume(stream.id, std::clamp(narrowed, 0.0f, 1.0f))
                                : vesk::Status(vesk::fail(std::string(no_graph_control)));
    if (!done) {
        form.put_number(key, applied->second);
        warn("audio pane stream volume failed", "stream_volume", stream.id, done.error().text);
        report(cells, operation, Outcome::failure("Audio stream volume could not be changed: " + done.error().text));
        return true;
    }
    applied->second = narrowed;
    report(cells, operation, Outcome::success("Audio stream volume changed."));
    return true;
}

void SoundModel::apply_stream_mute(FormWrites& form, const FrameCells& cells, const media::audio::AudioStream& stream)
{
    const std::string key = keys::stream_muted(stream.id);
    auto value = form.flag(key);
    auto applied = stream_mutes_.find(stream.id);
    if (!value || applied == stream_mutes_.end() || applied->second == *value)
        return;
    Op operation{Op::SetStreamMuted{stream.id, *value}};
    if (!gate(cells, operation)) {
        form.put_flag(key, applied->second);
        return;
    }
    auto done = backends_.graph ? backends_.graph->set_node_mute(stream.id, *value)
                                : vesk::Status(vesk::fail(std::string(no_graph_control)));
    if (!done) {
        form.put_flag(key, applied->second);
        warn("audio pane stream mute failed", "stream_mute", stream.id, done.error().text);
        report(cells, operation, Outcome::failure("Audio stream mute could not be changed: " + done.error().text));
        return;
    }
    applied->second = *value;
    report(cells, operation, Outcome::success("Audio stream mute changed."));
}

void SoundModel::apply_profiles(FormWrites& form, const FrameCells& cells)
{
    for (auto& card : graph_.devices) {
        const std::string key = keys::device_profile(card.id);
        auto text = form.text(key);
        auto applied = device_profiles_.find(card.id);
        if (!text || (applied != device_profiles_.end() && applied->second == *text))
            continue;
        // The request's own index wins when two profiles share the name.
        std::optional<std::uint32_t> requested;
        if (taken_)
            if (const auto* op = std::get_if<Op::SetDeviceProfile>(&taken_->value); op && op->device_id == card.id)
                requested = op->profile_index;
        auto profile = std::ranges::find_if(card.profiles, [&](const media::audio::AudioProfile& p) {
            return p.available && p.name == *text && (!requested || p.index == *requested);
        });
        if (profile == card.profiles.end())
            continue;
        Op operation{Op::SetDeviceProfile{card.id, profile->index}};
        const auto write_back = [&] {
            if (applied != device_profiles_.end())
                form.put_text(key, applied->second);
        };
        if (!gate(cells, operation)) {
            write_back();
            continue;
        }
        auto done = backends_.graph ? backends_.graph->set_device_profile(card.id, profile->index)
                                    : vesk::Status(vesk::fail(std::string(no_graph_control)));
        if (!done) {
            write_back();
            set_status("Device profile could not be changed: " + done.error().text);
            warn("audio profile change failed", "set_device_profile", std::nullopt, done.error().text);
            report(cells, operation, Outcome::failure("Audio device profile could not be changed: " + done.error().text));
            continue;
        }
        device_profiles_[card.id] = profile->name;
        card.active_profile = profile->index;
        report(cells, operation, Outcome::success("Audio device profile changed."));
    }
}

} // namespace settings::panes::sound
