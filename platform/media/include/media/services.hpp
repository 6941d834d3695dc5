#pragma once

#include <memory>

#include "media/audio.hpp"
#include "media/notification_sound.hpp"

namespace sim {
class Machine;
}

namespace media {

// The audio graph's services as one bundle, built over the machine the
// application opened (see os_actions::Services).
struct Services {
    std::shared_ptr<audio::AudioEnumerator> enumerator;
    std::shared_ptr<audio::GraphControl> graph_control;
    std::shared_ptr<audio::AudioRuntimeControl> runtime;
    std::shared_ptr<notification_sound::NotificationSound> notification_sound;

    static Services over(std::shared_ptr<sim::Machine> machine);
};

} // namespace media
