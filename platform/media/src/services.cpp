/*
 * Puts an enumerator, a graph control, a runtime and a notification sound into one bundle, each
 * handed the same shared machine.
 */
#include "media/services.hpp"

namespace media {

Services Services::over(std::shared_ptr<sim::Machine> machine)
{
    Services services;
    services.enumerator = std::make_shared<audio::RealEnumerator>(machine);
    services.graph_control = std::make_shared<audio::RealGraphControl>(machine);
    services.runtime = std::make_shared<audio::RealAudioRuntime>(machine);
    services.notification_sound = std::make_shared<notification_sound::RealNotificationSound>(machine);
    return services;
}

} // namespace media
