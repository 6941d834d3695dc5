/*
 * Answers questions about the device's present state from one of two sources. ServicesLiveState
 * forwards each question to the matching service or callback in its LiveSources, testing for a
 * missing one first, and keeps no answer between calls. UnreadState reads nothing and records that
 * it was asked, so a check can be tried against it before any slow read. live_sources_of fills the
 * sources that ServicesLiveState later reads, with local_login_accounts supplying the user list.
 */
#include "executor/live_state.hpp"

#include "panes/users/local_users.hpp"

#include <nlohmann/json.hpp>

#include "media/services.hpp"
#include "os_actions/services.hpp"

namespace settings::executor {

namespace {

// Without the service the state cannot be read: said as the panes say it.
constexpr std::string_view no_networking = "Networking is unavailable on this device";
constexpr std::string_view no_bluetooth = "Bluetooth is unavailable on this device";
constexpr std::string_view no_printing = "Printing is unavailable on this device";

} // namespace

ServicesLiveState::ServicesLiveState(LiveSources sources) : sources_(std::move(sources)) {}

vesk::Result<std::optional<os_actions::network::WiredState>> ServicesLiveState::wired()
{
    // The bundle is tested before its member, since either pointer may be null and the second test
    // dereferences the first.
    if (!sources_.services || !sources_.services->network)
        return vesk::fail(std::string(no_networking));
    return sources_.services->network->get_wired();
}

vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> ServicesLiveState::bluetooth_devices()
{
    if (!sources_.services || !sources_.services->bluez)
        return vesk::fail(std::string(no_bluetooth));
    return sources_.services->bluez->devices();
}

vesk::Result<bool> ServicesLiveState::bluetooth_powered()
{
    if (!sources_.services || !sources_.services->bluez)
        return vesk::fail(std::string(no_bluetooth));
    return sources_.services->bluez->is_powered();
}

// A missing battery service reads as no charge control, not as a failure.
std::optional<os_actions::battery::ChargeCapability> ServicesLiveState::charge_capability()
{
    if (!sources_.services || !sources_.services->battery)
        return std::nullopt;
    return sources_.services->battery->charge_capability();
}

vesk::Result<std::vector<os_actions::printing::PrintQueue>> ServicesLiveState::print_queues()
{
    // Unlike the network and Bluetooth failures above, this one carries the Absent kind, so a
    // caller can tell a missing printing system by kind and not by text.
    if (!sources_.services || !sources_.services->printing)
        return vesk::fail(vesk::ErrorKind::Absent, std::string(no_printing));
    return sources_.services->printing->queues();
}

vesk::Result<std::vector<os_actions::printing::PrintJob>> ServicesLiveState::print_jobs()
{
    if (!sources_.services || !sources_.services->printing)
        return vesk::fail(vesk::ErrorKind::Absent, std::string(no_printing));
    return sources_.services->printing->jobs();
}

vesk::Result<media::audio::AudioGraph> ServicesLiveState::audio_graph()
{
    // Without an enumerator the answer is a successful empty graph, so a caller sees no audio
    // devices instead of an error.
    if (!sources_.audio)
        return media::audio::AudioGraph{};
    return sources_.audio->read();
}

std::optional<settings_store::hardware::DisplayHardwareSnapshot> ServicesLiveState::display_snapshot()
{
    // A supplied callback has the last word: when it returns none, the default load is not tried.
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

// Sets the flag that asked() reports. Nothing here clears it, so an instance reused for a second
// check would still report the first one's question.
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

// The return type has no room for the error, so unread() is called for its flag alone. Without
// that call, a check that needs the battery would pass as one that needs no device.
std::optional<os_actions::battery::ChargeCapability> UnreadState::charge_capability()
{
    (void)unread();
    return std::nullopt;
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

vesk::Result<LocalUsers> local_login_accounts()
{
    LocalUsers out;
    // A check needs who exists and who is signed in, never automatic login:
    // asking the accounts service for it would only make a check wait on a
    // service that may not answer.
    auto sources = panes::users::LocalUserSources::from_environment({});
    auto list = panes::users::read_local_users(sources);
    if (!list)
        return vesk::fail(panes::users::unreadable_accounts_text(list.error().text));
    // With users ann (1000) and bob (1001), bob being current, the result holds both and
    // session_user is "bob". If no entry is current, session_user stays empty.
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
    // The parameter is empty after this move, so the lines below go through sources.services.
    sources.services = std::move(services);
    if (sources.services) {
        if (sources.services->media)
            sources.audio = sources.services->media->enumerator;
        // Set only when services exist; otherwise local_users() reports that the list cannot be
        // read. The accounts are read at each call, not here.
        sources.local_users = [] { return local_login_accounts(); };
    }
    return sources;
}

} // namespace settings::executor
