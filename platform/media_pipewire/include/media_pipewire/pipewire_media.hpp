#pragma once

#include <chrono>
#include <memory>

#include "media/audio.hpp"
#include "media/notification_sound.hpp"
#include "os_actions/audio.hpp"

// The audio graph of the session's PipeWire, through its command-line tools.
// The tools find the session's PipeWire as every client does
// (PIPEWIRE_REMOTE, XDG_RUNTIME_DIR).
namespace media_pipewire {

struct PipeWireOptions {
    // Every tool run is bounded, so a hung audio server never holds a caller.
    std::chrono::milliseconds command_limit{5000};
};

std::shared_ptr<media::audio::AudioEnumerator> make_enumerator(PipeWireOptions options = {});
std::shared_ptr<media::audio::GraphControl> make_graph_control(PipeWireOptions options = {});
std::shared_ptr<media::audio::AudioRuntimeControl> make_runtime(PipeWireOptions options = {});
std::shared_ptr<media::notification_sound::NotificationSound> make_notification_sound();
// The volume and mute of the session's default output.
std::shared_ptr<os_actions::audio::Audio> make_output_volume(PipeWireOptions options = {});
// The same for the session's default input.
std::shared_ptr<os_actions::audio::Audio> make_input_volume(PipeWireOptions options = {});

} // namespace media_pipewire
