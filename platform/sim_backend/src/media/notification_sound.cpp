/*
 * Maps the notification backend named in the machine's audio section to a SoundBackend value. The
 * name is compared exactly.
 */
#include "sim_backend/media_notification_sound.hpp"

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace media::notification_sound {

SimNotificationSound::SimNotificationSound(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

SoundBackend SimNotificationSound::sound_backend()
{
    auto backend = machine_->query<SoundBackend>(
        "media.sound_backend", [](const sim::Json& state) -> vesk::Result<SoundBackend> {
            auto audio = VESK_TRY(sim::member(state, "audio", "no audio"));
            auto name = sim::text(*audio, "notification_backend");
            if (name == "session_theme")
                return SoundBackend::SessionTheme;
            if (name == "pipewire")
                return SoundBackend::PipeWireRoute;
            // An unknown name is a successful answer of Unavailable, while a missing audio section
            // makes the query fail; the fallback below gives callers the same value for both.
            return SoundBackend::Unavailable;
        });
    return backend ? *backend : SoundBackend::Unavailable;
}

} // namespace media::notification_sound
