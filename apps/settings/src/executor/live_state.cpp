#include "executor/live_state.hpp"

#include "areas/users/local_users.hpp"

#include <nlohmann/json.hpp>

#include "base/service_failure.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"

namespace settings::executor {

namespace {

// Without the service the state cannot be read: said as the panes say it.
std::unexpected<vesk::Error> absent(const vesk::ServiceNames& names)
{
    return std::unexpected(vesk::unreachable_error(names, vesk::ErrorKind::Absent));
}

} // namespace

ServicesLiveState::ServicesLiveState(LiveSources sources) : sources_(std::move(sources)) {}

vesk::Result<std::optional<os_actions::network::WiredState>> ServicesLiveState::wired()
{
    if (!sources_.services || !sources_.services->network)
        return absent(vesk::services::networking);
    return sources_.services->network->get_wired();
}

vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> ServicesLiveState::bluetooth_devices()
{
    if (!sources_.services || !sources_.services->bluez)
        return absent(vesk::services::bluetooth);
    return sources_.services->bluez->devices();
}

vesk::Result<bool> ServicesLiveState::bluetooth_powered()
{
    if (!sources_.services || !sources_.services->bluez)
        return absent(vesk::services::bluetooth);
    return sources_.services->bluez->is_powered();
}

vesk::Result<std::optional<os_actions::battery::ChargeCapability>> ServicesLiveState::charge_capability()
{
    if (!sources_.services || !sources_.services->battery)
        return absent(vesk::services::battery);
    return sources_.services->battery->charge_capability();
}

vesk::Result<std::vector<os_actions::printing::PrintQueue>> ServicesLiveState::print_queues()
{
    if (!sources_.services || !sources_.services->printing)
        return absent(vesk::services::printing);
    return sources_.services->printing->queues();
}

vesk::Result<std::vector<os_actions::printing::PrintJob>> ServicesLiveState::print_jobs()
{
    if (!sources_.services || !sources_.services->printing)
        return absent(vesk::services::printing);
    return sources_.services->printing->jobs();
}

vesk::Result<media::audio::AudioGraph> ServicesLiveState::audio_graph()
{
    if (!sources_.audio)
        return media::audio::AudioGraph{};
    return sources_.audio->read();
}

std::optional<settings_store::hardware::DisplayHardwareSnapshot> ServicesLiveState::display_snapshot()
{
    if (sources_.display_snapshot)
        return sources_.display_snapshot();
    return settings_store::hardware::DisplayHardwareSnapshot::load();
}

vesk::Result<LocalUsers> ServicesLiveState::local_users()
{
    if (!sources_.local_users)
        return vesk::fail("the list of users cannot be read");
    return sources_.local_users();
}

vesk::Result<bool> ServicesLiveState::automatic_login(const std::string& username)
{
    if (!sources_.services || !sources_.services->users)
        return absent(vesk::services::accounts);
    return sources_.services->users->automatic_login(username);
}

vesk::Error UnreadState::unread()
{
    asked_ = true;
    return vesk::Error{"the device state has not been read"};
}

vesk::Result<std::optional<os_actions::network::WiredState>> UnreadState::wired() { return std::unexpected(unread()); }

vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> UnreadState::bluetooth_devices()
{
    return std::unexpected(unread());
}

vesk::Result<bool> UnreadState::bluetooth_powered() { return std::unexpected(unread()); }

vesk::Result<std::optional<os_actions::battery::ChargeCapability>> UnreadState::charge_capability()
{
    return std::unexpected(unread());
}

vesk::Result<std::vector<os_actions::printing::PrintQueue>> UnreadState::print_queues()
{
    return std::unexpected(unread());
}

vesk::Result<std::vector<os_actions::printing::PrintJob>> UnreadState::print_jobs() { return std::unexpected(unread()); }

vesk::Result<media::audio::AudioGraph> UnreadState::audio_graph() { return std::unexpected(unread()); }

std::optional<settings_store::hardware::DisplayHardwareSnapshot> UnreadState::display_snapshot()
{
    (void)unread();
    return std::nullopt;
}

vesk::Result<LocalUsers> UnreadState::local_users() { return std::unexpected(unread()); }

vesk::Result<bool> UnreadState::automatic_login(const std::string&) { return std::unexpected(unread()); }

vesk::Result<LocalUsers> local_users_of()
{
    LocalUsers out;
    // Who exists and who is signed in are in the account files: the
    // accounts service is not asked.
    auto sources = areas::users::LocalUserSources::from_environment(nullptr);
    auto list = areas::users::read_local_users(sources);
    if (!list)
        return vesk::fail(areas::users::unreadable_accounts_text(list.error().text));
    for (const auto& user : list->users) {
        out.users.push_back({user.username, user.uid});
        if (user.current)
            out.session_user = user.username;
    }
    return out;
}

LiveSources live_sources_of(std::shared_ptr<const os_actions::Services> services)
{
    LiveSources sources;
    sources.services = std::move(services);
    if (sources.services) {
        if (sources.services->media)
            sources.audio = sources.services->media->enumerator;
        sources.local_users = [] { return local_users_of(); };
    }
    return sources;
}

} // namespace settings::executor
