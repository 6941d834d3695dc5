#include "system_backend/services.hpp"

#include <cstdlib>

#include "account_files.hpp"
#include "base/system_paths.hpp"
#include "bluez.hpp"
#include "bus.hpp"
#include "display.hpp"
#include "firmware.hpp"
#include "media/services.hpp"
#include "media_pipewire/pipewire_media.hpp"
#include "modem.hpp"
#include "network.hpp"
#include "power.hpp"
#include "privacy.hpp"
#include "os_actions/unavailable.hpp"
#include "time.hpp"
#include "users.hpp"

#if VESK_HAVE_CUPS
#include "printing_cups/cups_printing.hpp"
#endif

namespace system_backend {

namespace {

// The account tools live in the administrators' folders, which a user's
// PATH often leaves out.
std::string account_tools(const std::string& chosen)
{
    // A path chosen in the options is used as it is, with no folders added.
    if (!chosen.empty())
        return chosen;
    const char* path = std::getenv("PATH");
    // The extra folders go last, so the user's own come first in the search: "/usr/bin" becomes
    // "/usr/bin:/usr/sbin:/sbin". Without PATH, a usual default takes its place.
    return std::string(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin") + ":/usr/sbin:/sbin";
}

media_pipewire::PipeWireOptions sound_options(const SystemOptions& options)
{
    media_pipewire::PipeWireOptions sound;
    // Set only when given, so the sound library's own default holds otherwise.
    if (options.sound_limit)
        sound.command_limit = *options.sound_limit;
    return sound;
}

} // namespace

os_actions::Services system_services(SystemOptions options)
{
    using namespace os_actions;
    const auto sound = sound_options(options);
    // Each service below that takes the bus holds a share of it, so it lives until the last of
    // them is gone.
    auto bus = std::make_shared<detail::Bus>(options.call_timeout, options.connect_limit);
    Services services;
    services.bluez = std::make_shared<SystemBluez>(bus);
    services.network = std::make_shared<SystemNetwork>(bus, vesk::SystemPaths::from_environment());
    services.modem = std::make_shared<SystemModem>(bus);
    services.display = std::make_shared<SystemDisplay>(bus, vesk::SystemPaths::from_environment());
    services.audio = media_pipewire::make_output_volume(sound);
    services.power = std::make_shared<SystemPower>(bus);
    services.battery = std::make_shared<SystemBattery>(bus, vesk::SystemPaths::from_environment());
    services.battery_history = std::make_shared<SystemBatteryHistory>(bus);
#if VESK_HAVE_CUPS
    // libcups is loaded at first use; without it printing answers that CUPS
    // is not running.
    printing_cups::CupsOptions printing;
    if (options.printing_answer_limit)
        printing.answer_limit = *options.printing_answer_limit;
    services.printing = printing_cups::make_cups_printing(printing);
#else
    services.printing = std::make_shared<UnavailablePrinting>();
#endif
    services.time = std::make_shared<SystemTime>(bus, vesk::SystemPaths::from_environment());
    // Two sources for accounts are joined here: the one on the bus, and the account files with the
    // command-line tools.
    services.users = std::make_shared<UsersWithFallback>(
        std::make_shared<SystemUsers>(bus),
        std::make_shared<AccountFiles>(vesk::SystemPaths::from_environment(), account_tools(options.account_tool_path)));
    services.firmware = std::make_shared<SystemFirmware>(bus);
    services.tools = std::make_shared<UnavailableToolOpener>();
    // Shares the very objects stored above, so these four fields must be filled before this line.
    services.dispatcher =
        std::make_shared<RealDispatcher>(services.display, services.audio, services.network, services.power);

    auto media = std::make_shared<media::Services>();
    // The session's PipeWire; with none running the graph reads empty and
    // changes fail with a sentence.
    media->enumerator = media_pipewire::make_enumerator(sound);
    media->graph_control = media_pipewire::make_graph_control(sound);
    media->runtime = media_pipewire::make_runtime(sound);
    media->notification_sound = media_pipewire::make_notification_sound();
    // Uses the same enumerator as the media services, and must come before the move below, which
    // leaves the local pointer empty.
    services.privacy = std::make_shared<SystemPrivacy>(vesk::SystemPaths::from_environment(), media->enumerator,
                                                       media_pipewire::make_input_volume(sound));
    services.media = std::move(media);
    return services;
}

} // namespace system_backend
