/*
 * Builds the full set of services for a simulated machine. Each simulated service is given the
 * same machine, so what one changes in its state the others can see. services_over makes the
 * operating system services, joins some of them in a dispatcher, and adds the media set from
 * media_services_over.
 */
#include "sim_backend/services.hpp"

#include "base/system_paths.hpp"
#include "sim_backend/audio.hpp"
#include "sim_backend/battery.hpp"
#include "sim_backend/bluez.hpp"
#include "sim_backend/display.hpp"
#include "sim_backend/firmware.hpp"
#include "sim_backend/media_audio.hpp"
#include "sim_backend/media_notification_sound.hpp"
#include "sim_backend/modem.hpp"
#include "sim_backend/network.hpp"
#include "sim_backend/power.hpp"
#include "sim_backend/power_history.hpp"
#include "sim_backend/printing.hpp"
#include "sim_backend/privacy.hpp"
#include "sim_backend/time.hpp"
#include "sim_backend/tool_intent.hpp"
#include "sim_backend/users.hpp"

namespace sim_backend {

media::Services media_services_over(std::shared_ptr<sim::Machine> machine)
{
    media::Services services;
    // The pointer is copied into each service and not moved, because the lines after still need
    // it; a move here would leave the next service with a null machine.
    services.enumerator = std::make_shared<media::audio::SimEnumerator>(machine);
    services.graph_control = std::make_shared<media::audio::SimGraphControl>(machine);
    services.runtime = std::make_shared<media::audio::SimAudioRuntime>(machine);
    services.notification_sound = std::make_shared<media::notification_sound::SimNotificationSound>(machine);
    return services;
}

os_actions::Services services_over(std::shared_ptr<sim::Machine> machine)
{
    using namespace os_actions;
    Services services;
    services.bluez = std::make_shared<bluez::SimBluez>(machine);
    services.network = std::make_shared<network::SimNetwork>(machine);
    services.modem = std::make_shared<modem::SimModem>(machine);
    services.display = std::make_shared<display::SimDisplay>(machine);
    services.audio = std::make_shared<audio::SimAudio>(machine);
    services.power = std::make_shared<power::SimPower>(machine);
    services.battery = std::make_shared<battery::SimBattery>(machine);
    services.battery_history = std::make_shared<vesk_power_mgmt::history::SimBatteryHistory>(machine);
    services.printing = std::make_shared<printing::SimPrinting>(machine);
    // Unlike its neighbours, this service also takes system paths, which it uses for zone data
    // when the state lists no zones.
    services.time = std::make_shared<time::SimTime>(machine, vesk::SystemPaths::from_environment());
    services.users = std::make_shared<users::SimUsers>(machine);
    services.firmware = std::make_shared<firmware::SimFirmware>(machine);
    services.privacy = std::make_shared<privacy::SimPrivacy>(machine);
    services.tools = std::make_shared<tool_intent::SimToolOpener>(machine);
    // Must follow the display, audio, network and power lines: it is handed those very objects,
    // and before they are made the pointers would be null.
    services.dispatcher =
        std::make_shared<RealDispatcher>(services.display, services.audio, services.network, services.power);
    // Made from the same machine, so the media services and services.audio work on one state. The
    // const stops holders from swapping a service in the shared set, but the services themselves
    // can still be called to make changes.
    services.media = std::make_shared<const media::Services>(media_services_over(machine));
    return services;
}

} // namespace sim_backend
