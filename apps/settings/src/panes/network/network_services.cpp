#include "panes/network/network_services.hpp"

#include "base/service_failure.hpp"
#include "os_actions/services.hpp"
#include "runtime/portal.hpp"

namespace settings::panes {

namespace {

namespace net = os_actions::network;

// Without a machine there is no network service to ask.
vesk::Error unavailable() { return vesk::unreachable_error(vesk::services::networking, vesk::ErrorKind::Absent); }

// The unqualified fail() in the classes below means this one, with the networking error;
// vesk::fail takes a text instead.
vesk::Status fail() { return std::unexpected(unavailable()); }
// T appears only in the return type, so it cannot be deduced and each caller has to name it.
template <typename T>
vesk::Result<T> fail_with()
{
    return std::unexpected(unavailable());
}

// Stands in for a machine that could not be opened: every read and change
// fails, so the pane shows its fallbacks and every request ends with a
// sentence.
class UnavailableNetwork final : public net::Network {
public:
    // Reads give an error and not an empty list, so a caller can tell an absent service from one
    // that found nothing.
    vesk::Result<std::vector<net::WifiNetwork>> list_wifi_networks() override { return fail_with<std::vector<net::WifiNetwork>>(); }
    vesk::Result<bool> get_wifi() override { return fail_with<bool>(); }
    vesk::Result<std::optional<net::WiredState>> get_wired() override { return fail_with<std::optional<net::WiredState>>(); }
    vesk::Result<net::RadioState> get_radio_state() override { return fail_with<net::RadioState>(); }
    vesk::Result<std::uint8_t> get_connectivity() override { return fail_with<std::uint8_t>(); }
    // Changes ignore their arguments and keep no state, so a later read cannot seem to confirm
    // them.
    vesk::Status set_wifi(bool) override { return fail(); }
    vesk::Status set_wired(bool) override { return fail(); }
    vesk::Status set_airplane_mode(bool) override { return fail(); }
    vesk::Status set_hotspot(bool) override { return fail(); }
    vesk::Status set_mobile_broadband(bool) override { return fail(); }
    vesk::Status connect_wifi(const std::string&, const std::optional<vesk::SecretString>&) override { return fail(); }
    vesk::Result<std::vector<net::SavedProfile>> list_saved_network_profiles() override { return fail_with<std::vector<net::SavedProfile>>(); }
    vesk::Result<net::ProfileSettings> connection_profile_settings(const std::string&) override { return fail_with<net::ProfileSettings>(); }
    vesk::Status set_network_autoconnect(const std::string&, bool) override { return fail(); }
    vesk::Status forget_network_profile(const std::string&) override { return fail(); }
    vesk::Status configure_ipv4(const std::string&, bool, const std::vector<std::string>&,
                                const std::optional<std::string>&, const std::vector<std::string>&) override
    {
        return fail();
    }
    vesk::Status configure_connection_policy_patch(const std::string&, const net::PolicyPatch&) override { return fail(); }
    vesk::Result<std::vector<net::VpnConnection>> list_vpn_connections() override { return fail_with<std::vector<net::VpnConnection>>(); }
    vesk::Status set_vpn_connection(const std::string&, bool) override { return fail(); }
    vesk::Result<std::vector<net::HotspotClient>> list_hotspot_clients() override { return fail_with<std::vector<net::HotspotClient>>(); }
    vesk::Status configure_hotspot(const net::HotspotConfiguration&) override { return fail(); }
    vesk::Status create_mobile_profile(const std::string&, const std::string&) override { return fail(); }
    vesk::Status connect_enterprise_wifi(const net::EnterpriseProfile&) override { return fail(); }
    vesk::Result<net::ConnectionDiagnostics> connection_diagnostics() override { return fail_with<net::ConnectionDiagnostics>(); }
    vesk::Result<std::string> captive_portal_uri() override { return fail_with<std::string>(); }
};

// Shares the helpers above, so a missing modem is reported with the networking service's error.
class UnavailableModem final : public os_actions::modem::Modem {
public:
    vesk::Result<std::vector<os_actions::modem::MobileSim>> list_mobile_sims() override
    {
        return fail_with<std::vector<os_actions::modem::MobileSim>>();
    }
    vesk::Status unlock_mobile_sim_on(const std::string&, const vesk::SecretString&) override { return fail(); }
};

// Carries its own sentence, since the networking error would name the wrong service here.
class UnavailableTools final : public os_actions::tool_intent::ToolOpener {
public:
    vesk::Status open_tool(const os_actions::tool_intent::ToolIntent&) override
    {
        return vesk::fail("the desktop's tools are unavailable");
    }
};

} // namespace

// Accepts null, which leaves all four members to their fallbacks. Services given in part are
// completed member by member.
NetworkServices NetworkServices::over(const os_actions::Services* services)
{
    NetworkServices out;
    if (services != nullptr) {
        out.network = services->network;
        out.modem = services->modem;
        out.dispatcher = services->dispatcher;
        out.tools = services->tools;
    }
    if (!out.network)
        out.network = std::make_shared<UnavailableNetwork>();
    if (!out.modem)
        out.modem = std::make_shared<UnavailableModem>();
    if (!out.dispatcher)
        out.dispatcher = std::make_shared<os_actions::RealDispatcher>(nullptr, nullptr, out.network, nullptr);
    if (!out.tools)
        out.tools = std::make_shared<UnavailableTools>();
    // Built on the same network object as the rest of the set, and so also dependent on the
    // network fallback above.
    out.continuity = wifi_continuity::desktop_command(out.network);
    // Captures nothing, so it can outlive this call and the services passed in. Of a portal
    // failure only the text is kept, which is what a status line can show.
    out.choose_file = [](std::string_view title) -> vesk::Result<std::vector<std::filesystem::path>> {
        auto chosen = runtime_portal_xdg::FileChooser::open(title);
        if (!chosen)
            return std::unexpected(vesk::Error{chosen.error().text});
        return *chosen;
    };
    // Success is an empty status; a failure keeps the portal's text, as with the file chooser.
    out.open_uri = [](std::string_view uri) -> vesk::Status {
        auto opened = runtime_portal_xdg::OpenUri::open(uri);
        if (!opened)
            return vesk::fail(opened.error().text);
        return {};
    };
    return out;
}

} // namespace settings::panes
