#pragma once

#include <memory>
#include <string_view>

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

} // namespace media::notification_sound
