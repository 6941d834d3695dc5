#include "system_backend/services.hpp"

#include "media/services.hpp"
#include "system_backend/unavailable.hpp"

namespace system_backend {

os_actions::Services system_services(SystemOptions)
{
    using namespace os_actions;
    Services services;
    services.bluez = std::make_shared<UnavailableBluez>();
    services.network = std::make_shared<UnavailableNetwork>();
    services.modem = std::make_shared<UnavailableModem>();
    services.display = std::make_shared<UnavailableDisplay>();
    services.audio = std::make_shared<UnavailableAudio>();
    services.power = std::make_shared<UnavailablePower>();
    services.battery = std::make_shared<UnavailableBattery>();
    services.battery_history = std::make_shared<EmptyBatteryHistory>();
    services.printing = std::make_shared<UnavailablePrinting>();
    services.time = std::make_shared<UnavailableTime>();
    services.users = std::make_shared<UnavailableUsers>();
    services.firmware = std::make_shared<UnavailableFirmware>();
    services.privacy = std::make_shared<UnavailablePrivacy>();
    services.tools = std::make_shared<UnavailableToolOpener>();
    services.dispatcher =
        std::make_shared<RealDispatcher>(services.display, services.audio, services.network, services.power);

    auto media = std::make_shared<media::Services>();
    media->enumerator = std::make_shared<EmptyAudioEnumerator>();
    media->graph_control = std::make_shared<UnavailableGraphControl>();
    media->runtime = std::make_shared<UnavailableAudioRuntime>();
    media->notification_sound = std::make_shared<NoNotificationSound>();
    services.media = std::move(media);
    return services;
}

} // namespace system_backend
