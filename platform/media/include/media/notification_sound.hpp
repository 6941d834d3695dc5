#pragma once

#include <memory>
#include <string_view>

namespace sim {
class Machine;
}

// Which way event sounds reach the speakers.
namespace media::notification_sound {

enum class SoundBackend {
    SessionTheme,
    PipeWireRoute,
    Unavailable,
};

// "Available through the session sound theme", ...
std::string_view describe(SoundBackend backend);

class NotificationSound {
public:
    virtual ~NotificationSound() = default;
    virtual SoundBackend sound_backend() = 0;
};

class RealNotificationSound final : public NotificationSound {
public:
    explicit RealNotificationSound(std::shared_ptr<sim::Machine> machine);
    SoundBackend sound_backend() override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace media::notification_sound
