#include "media/notification_sound.hpp"

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace media::notification_sound {

std::string_view describe(SoundBackend backend)
{
    switch (backend) {
    case SoundBackend::SessionTheme:
        return "Available through the session sound theme";
    case SoundBackend::PipeWireRoute:
        return "Available through the PipeWire session route";
    case SoundBackend::Unavailable:
        break;
    }
    return "Unavailable: install libcanberra or PipeWire sound tools";
}

RealNotificationSound::RealNotificationSound(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

SoundBackend RealNotificationSound::sound_backend()
{
    auto backend = machine_->query<SoundBackend>(
        "media.sound_backend", [](const sim::Json& state) -> vesk::Result<SoundBackend> {
            auto audio = VESK_TRY(sim::member(state, "audio", "no audio"));
            auto name = sim::text(*audio, "notification_backend");
            if (name == "session_theme")
                return SoundBackend::SessionTheme;
            if (name == "pipewire")
                return SoundBackend::PipeWireRoute;
            return SoundBackend::Unavailable;
        });
    return backend ? *backend : SoundBackend::Unavailable;
}

} // namespace media::notification_sound
