#include "media_pipewire/pipewire_media.hpp"
#include "pipewire_tools.hpp"

namespace media_pipewire {

namespace {

// Event sounds go through the session's sound theme player when one is
// installed, else straight to PipeWire.
class ToolNotificationSound final : public media::notification_sound::NotificationSound {
public:
    media::notification_sound::SoundBackend sound_backend() override
    {
        using media::notification_sound::SoundBackend;
        if (detail::on_path("canberra-gtk-play"))
            return SoundBackend::SessionTheme;
        if (detail::on_path("pw-play"))
            return SoundBackend::PipeWireRoute;
        return SoundBackend::Unavailable;
    }
};

} // namespace

std::shared_ptr<media::notification_sound::NotificationSound> make_notification_sound()
{
    return std::make_shared<ToolNotificationSound>();
}

} // namespace media_pipewire
