/*
 * Turns a sound back end into a fixed English sentence.
 */
#include "media/notification_sound.hpp"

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
    // Also reached by a value outside the enumerators, so there is text for every input.
    return "Unavailable: install libcanberra or PipeWire sound tools";
}

} // namespace media::notification_sound
