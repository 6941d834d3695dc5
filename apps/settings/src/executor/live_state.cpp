#include "executor/live_state.hpp"

#include "panes/users/local_users.hpp"

#include <nlohmann/json.hpp>

#include "media/services.hpp"
#include "os_actions/services.hpp"

namespace settings::executor {

namespace {

constexpr std::string_view no_services = "device services are unavailable";

} // namespace

ServicesLiveState::ServicesLiveState(LiveSources sources) : sources_(std::move(sources)) {}

vesk::Result<std::optional<os_actions::network::WiredState>> ServicesLiveState::wired()
{
    if (!sources_.services || !sources_.services->network)
        return vesk::fail(std::string(no_services));
    return sources_.services->network->get_wired();
}

vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> ServicesLiveState::bluetooth_devices()
{
    if (!sources_.services || !sources_.services->bluez)
        return vesk::fail(std::string(no_services));
    return sources_.services->bluez->devices();
}

vesk::Result<bool> ServicesLiveState::bluetooth_powered()
{
    if (!sources_.services || !sources_.services->bluez)
        return vesk::fail(std::string(no_services));
    return sources_.services->bluez->is_powered();
}

std::optional<os_actions::battery::ChargeCapability> ServicesLiveState::charge_capability()
{
    if (!sources_.services || !sources_.services->battery)
        return std::nullopt;
    return sources_.services->battery->charge_capability();
}

std::vector<os_actions::printing::PrintQueue> ServicesLiveState::print_queues()
{
    if (!sources_.services || !sources_.services->printing)
        return {};
    auto queues = sources_.services->printing->queues();
    return queues ? std::move(*queues) : std::vector<os_actions::printing::PrintQueue>{};
}

std::vector<os_actions::printing::PrintJob> ServicesLiveState::print_jobs()
{
    if (!sources_.services || !sources_.services->printing)
        return {};
    auto jobs = sources_.services->printing->jobs();
    return jobs ? std::move(*jobs) : std::vector<os_actions::printing::PrintJob>{};
}

media::audio::AudioGraph ServicesLiveState::audio_graph()
{
    if (!sources_.audio)
        return {};
    return sources_.audio->enumerate();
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

vesk::Result<LocalUsers> local_users_of(std::shared_ptr<os_actions::users::Users> users)
{
    LocalUsers out;
    auto sources = panes::users::LocalUserSources::from_environment(
        [users](const std::string& name) -> vesk::Result<bool> {
            if (!users)
                return false;
            return users->automatic_login(name);
        });
    auto list = panes::users::read_local_users(sources);
    if (!list)
        return vesk::fail(panes::users::unreadable_accounts_text(list.error().text));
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
        sources.local_users = [users = sources.services ? sources.services->users : nullptr] {
            return local_users_of(users);
        };
    }
    return sources;
}

} // namespace settings::executor
