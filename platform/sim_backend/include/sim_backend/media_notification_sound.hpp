/*
 * Tells which backend plays notification sounds on a simulated machine, read from its state at
 * each call and not cached here.
 */
#pragma once

#include <memory>

#include "media/notification_sound.hpp"

namespace sim {
class Machine;
}

namespace media::notification_sound {

class SimNotificationSound final : public NotificationSound {
public:
    explicit SimNotificationSound(std::shared_ptr<sim::Machine> machine);
    SoundBackend sound_backend() override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace media::notification_sound
