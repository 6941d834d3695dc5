#pragma once

#include <memory>

#include "media/audio.hpp"
#include "media/notification_sound.hpp"

namespace media {

// The audio graph's services as one bundle, built by a back end beside the
// rest of the service layer (see os_actions::Services).
struct Services {
    std::shared_ptr<audio::AudioEnumerator> enumerator;
    std::shared_ptr<audio::GraphControl> graph_control;
    std::shared_ptr<audio::AudioRuntimeControl> runtime;
    std::shared_ptr<notification_sound::NotificationSound> notification_sound;
};

} // namespace media
