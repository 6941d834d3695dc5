/*
 * Answers network queries and applies network changes on the simulated machine's JSON state,
 * covering Wi-Fi, wired, airplane mode, hotspot, mobile broadband, saved profiles and VPNs. The
 * SimNetwork methods hand lambdas to the machine, which passes them the state; they pick out the
 * network section first and fail without it. Joining Wi-Fi and creating a mobile profile check,
 * pause, and then look things up again, because the state may have moved on. The Wi-Fi link, the
 * hotspot and the radio flags depend on each other, and drop_wifi_link, join and rejoin_saved keep
 * them in step. Pointers into the network object must not be used after an insertion into it.
 */
#include "base/uuid.hpp"
#include "sim_backend/network.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "network_state.hpp"
#include "sim/machine.hpp"

namespace os_actions::network {

namespace {

using detail::Json;
using detail::section;

// A name not listed here becomes Other, which the join checks treat like a protected network: it
// needs a password or a saved secret. The names wpa and wpa2 share one kind.
std::uint8_t security_kind_named(std::string_view security)
{
    if (security == "open")
        return static_cast<std::uint8_t>(SecurityKind::Open);
    if (security == "wpa2" || security == "wpa")
        return static_cast<std::uint8_t>(SecurityKind::WpaPersonal);
    if (security == "wpa3")
        return static_cast<std::uint8_t>(SecurityKind::Wpa3Personal);
    if (security == "enterprise")
        return static_cast<std::uint8_t>(SecurityKind::Enterprise);
    return static_cast<std::uint8_t>(SecurityKind::Other);
}

// A network without a security entry counts as open. ScanFields starts from the same default, so
// the scan list and the join checks agree on it.
std::uint8_t security_kind_of(const Json& network)
{
    return security_kind_named(sim::text(network, "security", "open"));
}

// The cut-offs belong to the higher step: 74 gives 2 bars and 75 gives 3. Anything under 25 gives
// 0, negative values included.
std::uint8_t bars(std::int64_t strength)
{
    if (strength >= 75)
        return 3;
    if (strength >= 50)
        return 2;
    if (strength >= 25)
        return 1;
    return 0;
}

// The fields of a scan list entry the list shows, read in one pass over
// its members (the first of a name counts, as a look-up would find it).
struct ScanFields {
    // Borrowed from the state's JSON, so it is valid only while that state is held unchanged. It
    // stays null when the name is absent or is not a string.
    const std::string* ssid = nullptr;
    std::int64_t strength = 0;
    std::uint8_t kind = static_cast<std::uint8_t>(SecurityKind::Open);
};

// The network must be a JSON object, because get_ref throws for any other type; read_scan_list
// filters its entries for this reason.
ScanFields scan_fields(const Json& network)
{
    ScanFields out;
    // A key is marked as seen even when its value has the wrong type. A second strength after a
    // textual one is therefore ignored, and the default of 0 stands.
    bool ssid = false, strength = false, security = false;
    for (const auto& [key, value] : network.get_ref<const Json::object_t&>()) {
        if (!ssid && key == "ssid") {
            ssid = true;
            if (value.is_string())
                out.ssid = &value.get_ref<const std::string&>();
        } else if (!strength && key == "strength") {
            strength = true;
            if (value.is_number_integer())
                out.strength = value.get<std::int64_t>();
        } else if (!security && key == "security") {
            security = true;
            if (value.is_string())
                out.kind = security_kind_named(value.get_ref<const std::string&>());
        }
    }
    return out;
}

vesk::Result<Json*> wifi_device(Json& net)
{
    return sim::member(net, "wifi", "No Wi-Fi device");
}

vesk::Result<const Json*> wifi_device(const Json& net)
{
    return sim::member(net, "wifi", "No Wi-Fi device");
}

// Only airplane mode is tested here; whether Wi-Fi itself is enabled is left to the callers that
// need it. The text in `what` completes the message shown to the user.
vesk::Status require_radio_allowed(const Json& net, std::string_view what)
{
    if (sim::flag(net, "airplane_mode"))
        return vesk::fail(fmt::format("Airplane mode is on; turn it off to use {}", what));
    return {};
}

// The saved profile of a Wi-Fi network, by its name. The network object
// is not given a list it lacks: that would move the members callers hold.
Json* wifi_profile(Json& net, std::string_view ssid)
{
    auto profiles = net.find("profiles");
    if (profiles == net.end() || !profiles->is_array())
        return nullptr;
    // Type and name must both match, so a profile of another type that happens to carry the same
    // ssid is passed over.
    for (auto& profile : *profiles)
        if (sim::text(profile, "type") == wireless_type && sim::text(profile, "ssid") == ssid)
            return &profile;
    return nullptr;
}

// Only the network marked in use is touched: a crowded scan list is not
// rewritten (nor given a field in every entry) to say nothing is joined.
// Its saved profile remembers that it was the last one connected, as
// NetworkManager stamps a connection, so turning Wi-Fi on finds it again.
void drop_wifi_link(Json& net)
{
    // The stamps are a running count, not a time. With profiles stamped 4 and 7, the network
    // dropped now gets 8 and so becomes the newest one for rejoin_saved. A profile without a stamp
    // counts as 0.
    std::int64_t latest = 0;
    // The const view cannot add a missing profiles list to the network object.
    for (const auto& profile : sim::list_at(std::as_const(net), "profiles"))
        latest = std::max(latest, sim::optional_int(profile, "last_connected").value_or(0));
    for (auto& network : sim::list_at(net, "wifi_networks"))
        if (sim::flag(network, "in_use")) {
            network["in_use"] = false;
            // A joined network without a saved Wi-Fi profile just loses its in_use flag, and
            // nothing is stamped.
            if (Json* profile = wifi_profile(net, sim::text(network, "ssid")))
                (*profile)["last_connected"] = ++latest;
        }
}

// Wi-Fi has just come on: the saved network with automatic connection that
// was connected last is joined again when it is in range and can be joined
// without asking (open, or its secret saved); else Wi-Fi stays unjoined.
void rejoin_saved(Json& net)
{
    // Points into the profiles list and is read only until the values needed from it have been
    // copied out below.
    const Json* chosen = nullptr;
    std::int64_t chosen_at = 0;
    for (const auto& profile : sim::list_at(std::as_const(net), "profiles")) {
        const auto at = sim::optional_int(profile, "last_connected").value_or(0);
        // Because the search starts at 0 and asks for a larger stamp, a profile that has never
        // been stamped is not chosen. When two stamps are equal, the profile earlier in the list
        // wins.
        if (sim::text(profile, "type") != wireless_type || !sim::flag(profile, "autoconnect") || at <= chosen_at)
            continue;
        chosen = &profile;
        chosen_at = at;
    }
    if (chosen == nullptr)
        return;
    // Both values are taken out before the mutable look-up that follows, so the profile pointer is
    // no longer needed once that call has run.
    const bool has_secret = sim::flag(*chosen, "has_secret");
    const std::string ssid = sim::text(*chosen, "ssid");
    Json* network = sim::find_by(sim::list_at(net, "wifi_networks"), "ssid", ssid);
    if (network == nullptr)
        return;
    const auto kind = static_cast<SecurityKind>(security_kind_of(*network));
    // Enterprise networks are refused even with a saved secret. Open ones need nothing, and all
    // other kinds depend on has_secret. There is no fallback to the next most recent profile.
    if (kind == SecurityKind::Enterprise || (kind != SecurityKind::Open && !has_secret))
        return;
    (*network)["in_use"] = true;
}

Json* profile_by_uuid(Json& net, const std::string& uuid)
{
    return sim::find_by(sim::list_at(net, "profiles"), "uuid", uuid);
}

// Turns a missing profile into an error, so callers can dereference the result at once. The
// pointer leads into the profiles list and goes stale when that list grows or shrinks.
vesk::Result<Json*> known_profile(Json& net, const std::string& uuid)
{
    Json* profile = profile_by_uuid(net, uuid);
    if (profile == nullptr)
        return vesk::fail(fmt::format("No saved connection profile with UUID {}", uuid));
    return profile;
}

// Makes `ssid` the network in use, saving a profile for it when there is none.
void join(Json& net, Json& network, std::string_view profile_name)
{
    // Must come before the new flag is set: it clears in_use wherever it finds it, so running it
    // later would undo the join. It also stamps the profile of the network being left.
    drop_wifi_link(net);
    network["in_use"] = true;
    auto ssid = sim::text(network, "ssid");
    auto& profiles = sim::list_at(net, "profiles");
    Json* profile = sim::find_by(profiles, "ssid", ssid);
    // A new profile gets automatic connection and automatic IPv4 but no last_connected. That stamp
    // is written when the link is dropped, so until then rejoin_saved passes over the profile.
    if (profile == nullptr) {
        profiles.push_back(Json{
            {"name", std::string(profile_name)},
            {"uuid", vesk::new_uuid_v4()},
            {"type", std::string(wireless_type)},
            {"autoconnect", true},
            {"ssid", ssid},
            {"has_secret", security_kind_of(network) != static_cast<std::uint8_t>(SecurityKind::Open)},
            {"ipv4", Json{{"automatic", true}, {"addresses", Json::array()}, {"gateway", nullptr}, {"dns", Json::array()}}},
            {"metered", 0},
            {"mac_policy", 2},
            {"proxy_url", nullptr},
        });
    } else {
        (*profile)["has_secret"] = true;
    }
    // Indexing adds a null entry when there is no hotspot, which is why the object test follows.
    // An existing hotspot is stopped because the radio now serves the joined network.
    auto& hotspot = net["hotspot"];
    if (hotspot.is_object())
        hotspot["active"] = false;
}

// The scan list as the Wi-Fi device sees it now.
vesk::Result<std::vector<WifiNetwork>> read_scan_list(const Json& state)
{
    auto net = VESK_TRY(section(state));
    // A machine without a Wi-Fi device is an error, whereas a radio that is merely off gives an
    // empty list.
    auto wifi = VESK_TRY(wifi_device(*net));
    std::vector<WifiNetwork> out;
    // A switched-off radio sees nothing.
    if (!sim::flag(*wifi, "enabled") || sim::flag(*net, "airplane_mode"))
        return out;
    // A crowded scan list is read in one pass over each network's
    // fields and sorted on plain numbers: no look-ups into the state
    // and no copies of its texts but the names handed out.
    struct Seen {
        const std::string* ssid;
        std::int64_t strength;
        // Position in the machine's list. It is needed as a tie-breaker because std::sort does not
        // promise to keep equal elements in order.
        std::uint32_t order;
        std::uint8_t kind;
        bool in_use;
    };
    std::vector<Seen> seen;
    const auto& networks = sim::list_at(*net, "wifi_networks");
    seen.reserve(networks.size());
    // Entries are compared with this pointer by address, so at most one row is marked as in use.
    // When nothing is joined the pointer is null and matches no entry.
    const Json* joined = detail::active_wifi(*net);
    for (const auto& network : networks)
        if (network.is_object()) {
            auto fields = scan_fields(network);
            seen.push_back({fields.ssid, fields.strength, static_cast<std::uint32_t>(seen.size()), fields.kind,
                            &network == joined});
        }
    // The network in use first, then by strength, as the scan list
    // shows them; equal strengths keep the machine's order.
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
        // For strengths 40, 80 and 80 with the first network in use, the order stays 40, 80, 80:
        // the joined one leads despite its weaker signal, and the tie falls back to list order.
        // Their bars are 1, 3 and 3.
        if (a.in_use != b.in_use)
            return a.in_use;
        if (a.strength != b.strength)
            return a.strength > b.strength;
        return a.order < b.order;
    });
    out.resize(seen.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        auto& record = out[i];
        // A network without a readable name still gets its row; the record's ssid is then left at
        // its default.
        if (seen[i].ssid != nullptr)
            record.ssid = *seen[i].ssid;
        record.security_kind = seen[i].kind;
        record.secured = seen[i].kind != static_cast<std::uint8_t>(SecurityKind::Open);
        record.in_use = seen[i].in_use;
        record.signal = bars(seen[i].strength);
    }
    return out;
}

} // namespace

// The scan list cache is created here once and not replaced, so list_wifi_networks can use it
// without a null test.
SimNetwork::SimNetwork(std::shared_ptr<sim::Machine> machine)
    : machine_(std::move(machine)), scan_list_(std::make_unique<ScanList>())
{
}

// Returns the kept list as long as the machine's revision is the one it was read at, and otherwise
// reads and sorts the scan list again. The mutex covers both the comparison and the refill, so
// concurrent callers cannot see one revision paired with the networks of another.
vesk::Result<std::vector<WifiNetwork>> SimNetwork::list_wifi_networks()
{
    return machine_->query<std::vector<WifiNetwork>>(
        "network.list_wifi_networks", [this](const Json& state) -> vesk::Result<std::vector<WifiNetwork>> {
            const auto revision = machine_->revision();
            std::lock_guard lock(scan_list_->mutex);
            if (scan_list_->revision == revision)
                return scan_list_->networks;
            auto list = read_scan_list(state);
            // A failed read is not kept, so the next call tries again instead of getting a stale
            // or empty list.
            if (list) {
                scan_list_->revision = revision;
                scan_list_->networks = *list;
            }
            return list;
        });
}

// Reports whether the radio is effectively on. Airplane mode leaves the stored enabled flag alone
// and only masks it, so both have to be consulted.
vesk::Result<bool> SimNetwork::get_wifi()
{
    return machine_->query<bool>("network.get_wifi", [](const Json& state) -> vesk::Result<bool> {
        auto net = VESK_TRY(section(state));
        auto wifi = VESK_TRY(wifi_device(*net));
        return sim::flag(*wifi, "enabled") && !sim::flag(*net, "airplane_mode");
    });
}

vesk::Result<std::optional<WiredState>> SimNetwork::get_wired()
{
    return machine_->query<std::optional<WiredState>>(
        "network.get_wired", [](const Json& state) -> vesk::Result<std::optional<WiredState>> {
            auto net = VESK_TRY(section(state));
            auto wired = net->find("wired");
            // A wired entry without an interface name counts as no device. That is a successful
            // answer with an empty optional, not an error.
            if (wired == net->end() || !wired->is_object() || !sim::optional_text(*wired, "interface"))
                return std::optional<WiredState>();
            WiredState out;
            out.interface = sim::optional_text(*wired, "interface");
            out.enabled = sim::flag(*wired, "enabled");
            // The connection name and address may still be stored while the link is down, so they
            // are reported only when active_wired finds a live link.
            if (detail::active_wired(*net) != nullptr) {
                out.connected = true;
                out.connection = sim::optional_text(*wired, "connection");
                out.ipv4 = sim::optional_text(*wired, "ipv4");
            }
            return std::optional<WiredState>(std::move(out));
        });
}

// A missing Wi-Fi device or modem is not an error here, unlike in get_wifi: the matching fields
// simply keep their defaults.
vesk::Result<RadioState> SimNetwork::get_radio_state()
{
    return machine_->query<RadioState>("network.get_radio_state", [](const Json& state) -> vesk::Result<RadioState> {
        auto net = VESK_TRY(section(state));
        RadioState out;
        out.airplane_mode = sim::flag(*net, "airplane_mode");
        if (auto wifi = net->find("wifi"); wifi != net->end() && wifi->is_object()) {
            out.wifi_enabled = sim::flag(*wifi, "enabled") && !out.airplane_mode;
            // The hardware switch counts as on when the state does not mention it, the same
            // default that set_wifi applies.
            out.wifi_hardware_enabled = sim::flag(*wifi, "hardware_enabled", true);
        }
        // The modem sits at the top level of the state, next to the network section and not inside
        // it.
        if (auto modem = state.find("modem"); modem != state.end() && modem->is_object()) {
            out.mobile_hardware_present = true;
            out.mobile_enabled = sim::flag(*modem, "enabled") && !out.airplane_mode;
        }
        if (auto hotspot = net->find("hotspot"); hotspot != net->end())
            out.hotspot_active = sim::flag(*hotspot, "active");
        return out;
    });
}

vesk::Result<std::uint8_t> SimNetwork::get_connectivity()
{
    return machine_->query<std::uint8_t>("network.get_connectivity", [](const Json& state) -> vesk::Result<std::uint8_t> {
        auto net = VESK_TRY(section(state));
        // The callers in this namespace read the number as follows: below 3 cannot carry a VPN, 2
        // means a sign-in is pending, and 4 is a full connection.
        return detail::connectivity(*net);
    });
}

vesk::Status SimNetwork::set_wifi(bool enabled)
{
    return machine_->change("network.set_wifi", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto wifi = VESK_TRY(wifi_device(*net));
        // Has to be worked out before either flag is written. If airplane mode was masking an
        // enabled radio, Wi-Fi was in effect off, and switching it on now leads to a rejoin. If it
        // was already on, the current link is left as it is.
        const bool was_on = sim::flag(*wifi, "enabled") && !sim::flag(*net, "airplane_mode");
        if (enabled) {
            // Blocks only switching on, and does so before anything is written; Wi-Fi can be
            // switched off whatever the hardware switch says.
            if (!sim::flag(*wifi, "hardware_enabled", true))
                return vesk::fail("The Wi-Fi hardware switch is off");
            // Switching a radio on ends airplane mode, as the quick settings do.
            (*net)["airplane_mode"] = false;
        }
        (*wifi)["enabled"] = enabled;
        // Inserting into the network object moves its members, so the Wi-Fi
        // device is not touched after this point.
        if (!enabled) {
            drop_wifi_link(*net);
            // Looked up with find so that switching Wi-Fi off does not add a hotspot entry where
            // there was none. A running hotspot cannot outlast its radio.
            if (auto hotspot = net->find("hotspot"); hotspot != net->end() && hotspot->is_object())
                (*hotspot)["active"] = false;
        } else if (!was_on) {
            rejoin_saved(*net);
        }
        return {};
    });
}

vesk::Status SimNetwork::set_wired(bool enabled)
{
    return machine_->change("network.set_wired", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto wired = net->find("wired");
        // The same test as in get_wired, so a port that is reported there as absent cannot be
        // switched here.
        if (wired == net->end() || !wired->is_object() || !sim::optional_text(*wired, "interface"))
            return vesk::fail("No wired network device");
        (*wired)["enabled"] = enabled;
        return {};
    });
}

vesk::Status SimNetwork::set_airplane_mode(bool enabled)
{
    return machine_->change("network.set_airplane_mode", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        // Repeating the current mode changes nothing. In particular, asking for off when it is
        // already off does not reach the branch below that turns Wi-Fi on.
        if (sim::flag(*net, "airplane_mode") == enabled)
            return {};
        (*net)["airplane_mode"] = enabled;
        if (enabled) {
            drop_wifi_link(*net);
            if (auto& hotspot = (*net)["hotspot"]; hotspot.is_object())
                hotspot["active"] = false;
        } else if (auto wifi = net->find("wifi"); wifi != net->end() && wifi->is_object()) {
            (*wifi)["enabled"] = true;
            // The link dropped on the way into airplane mode was stamped as the latest. That is
            // how it is found again here, provided it has a saved profile with automatic
            // connection.
            rejoin_saved(*net);
        }
        return {};
    });
}

vesk::Status SimNetwork::set_hotspot(bool enabled)
{
    return machine_->change("network.set_hotspot", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto wifi = VESK_TRY(wifi_device(*net));
        // Read out now because the Wi-Fi pointer may go stale once the network object grows.
        bool wifi_on = sim::flag(*wifi, "enabled");
        auto current = net->find("hotspot");
        // A full copy, so it stays usable whatever happens to the network object and can be
        // written back whole below. A missing or malformed hotspot is treated as an empty one,
        // which counts as inactive.
        const Json configured = current != net->end() && current->is_object() ? *current : Json::object();
        if (sim::flag(configured, "active") == enabled)
            return {};
        if (enabled) {
            VESK_TRY_VOID(require_radio_allowed(*net, "the hotspot"));
            if (!wifi_on)
                return vesk::fail("Wi-Fi is off; turn it on to start the hotspot");
            // Both entries are written by configure_hotspot. Checking them before the link is
            // dropped means a refused start leaves the joined network alone.
            if (!sim::optional_text(configured, "ssid") || !sim::optional_text(configured, "password"))
                return vesk::fail("The hotspot is not configured yet; set its name and password first.");
            // One radio: serving a hotspot leaves the joined network.
            drop_wifi_link(*net);
        }
        // Taken only now: the network object may have grown above.
        auto& hotspot = (*net)["hotspot"];
        hotspot = configured;
        // Stopping empties the client list but keeps the name, password and band, so the hotspot
        // can be started again without being configured anew.
        if (!enabled)
            hotspot["clients"] = Json::array();
        hotspot["active"] = enabled;
        return {};
    });
}

vesk::Status SimNetwork::set_mobile_broadband(bool enabled)
{
    return machine_->change("network.set_mobile_broadband", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto modem = VESK_TRY(sim::member(state, "modem", "No mobile broadband modem"));
        // Already on counts as done only outside airplane mode. If the flag is set while airplane
        // mode is on, the call goes further and fails with the airplane mode message. Switching
        // off what is already off succeeds in either mode.
        if (sim::flag(*modem, "enabled") == enabled && !(enabled && sim::flag(*net, "airplane_mode")))
            return {};
        if (enabled) {
            VESK_TRY_VOID(require_radio_allowed(*net, "mobile broadband"));
            // One ready card is enough; ready is the state that SimModem writes after a correct
            // PIN. An empty list of cards leaves this false and is refused like a locked card.
            bool usable = false;
            for (const auto& sim_card : sim::list_at(*modem, "sims"))
                usable = usable || sim::text(sim_card, "state") == "ready";
            if (!usable)
                return vesk::fail("The SIM is locked; unlock it with its PIN first.");
        }
        (*modem)["enabled"] = enabled;
        return {};
    });
}

vesk::Status SimNetwork::connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password)
{
    VESK_TRY_VOID(validate_ssid(ssid));
    // The refusals over password and sign-in all come from this first step, before the pause.
    // Nothing is written here, so a refused call leaves the current link as it was.
    VESK_TRY_VOID(machine_->read("network.connect_wifi", [&](const Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto wifi = VESK_TRY(wifi_device(*net));
        VESK_TRY_VOID(require_radio_allowed(*net, "Wi-Fi"));
        if (!sim::flag(*wifi, "enabled"))
            return vesk::fail("Wi-Fi is off");
        const Json* network = sim::find_by(sim::list_at(*net, "wifi_networks"), "ssid", ssid);
        if (network == nullptr)
            return vesk::fail(fmt::format("No Wi-Fi network named {} is in range", ssid));
        auto kind = static_cast<SecurityKind>(security_kind_of(*network));
        if (kind == SecurityKind::Enterprise)
            return vesk::fail(fmt::format("{} uses enterprise sign-in; set it up as enterprise Wi-Fi", ssid));
        // Returns before the password is looked at, so one supplied for an open network is
        // ignored.
        if (kind == SecurityKind::Open)
            return {};
        // A supplied password is always tested, even when a profile has a saved secret. The saved
        // secret counts only when the caller gives none.
        if (password) {
            if (!sim::secret_matches((*network)["password"], password->expose()))
                return vesk::fail(fmt::format("The password for {} was not accepted", ssid));
            return {};
        }
        const Json* profile = sim::find_by(sim::list_at(*net, "profiles"), "ssid", ssid);
        // The profile holds only a flag saying that a secret exists, so the flag alone is enough
        // here and nothing is compared.
        if (profile == nullptr || !sim::flag(*profile, "has_secret"))
            return vesk::fail(fmt::format("A password is required to join {}", ssid));
        return {};
    }));
    // The wait lies between the two machine calls, so the state may change during it. The second
    // step therefore finds the network again and can still fail if it has gone.
    machine_->pause(machine_->delays().wifi_join);
    return machine_->change("network.connect_wifi.complete", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        Json* network = sim::find_by(sim::list_at(*net, "wifi_networks"), "ssid", ssid);
        if (network == nullptr)
            return vesk::fail(fmt::format("{} went out of range while joining", ssid));
        // The network's name also becomes the profile's name, but only for a new profile; an
        // existing one keeps the name it has.
        join(*net, *network, ssid);
        return {};
    });
}

// Gives only what is needed to list and identify the profiles. The uuid is the key that the
// settings, autoconnect, forget and configure calls take.
vesk::Result<std::vector<SavedProfile>> SimNetwork::list_saved_network_profiles()
{
    return machine_->query<std::vector<SavedProfile>>(
        "network.list_saved_network_profiles", [](const Json& state) -> vesk::Result<std::vector<SavedProfile>> {
            auto net = VESK_TRY(section(state));
            std::vector<SavedProfile> out;
            for (const auto& profile : sim::list_at(*net, "profiles"))
                out.push_back(SavedProfile{sim::text(profile, "name"), sim::text(profile, "uuid"),
                                           sim::text(profile, "type"), sim::flag(profile, "autoconnect")});
            return out;
        });
}

vesk::Result<ProfileSettings> SimNetwork::connection_profile_settings(const std::string& uuid)
{
    return machine_->query<ProfileSettings>(
        "network.connection_profile_settings", [&](const Json& state) -> vesk::Result<ProfileSettings> {
            auto net = VESK_TRY(section(state));
            const Json* profile = sim::find_by(sim::list_at(*net, "profiles"), "uuid", uuid);
            if (profile == nullptr)
                return vesk::fail(fmt::format("No saved connection profile with UUID {}", uuid));
            ProfileSettings out;
            // A profile without an ipv4 object, such as one made by create_mobile_profile, leaves
            // this part of the result unset.
            if (auto ipv4 = profile->find("ipv4"); ipv4 != profile->end() && ipv4->is_object()) {
                Ipv4Settings settings;
                settings.automatic = sim::flag(*ipv4, "automatic", true);
                settings.addresses = sim::texts_at(*ipv4, "addresses");
                settings.gateway = sim::optional_text(*ipv4, "gateway");
                settings.dns = sim::texts_at(*ipv4, "dns");
                out.ipv4 = std::move(settings);
            }
            // A missing entry is reported as 255, for the MAC policy below as well.
            out.metered = static_cast<std::uint8_t>(sim::optional_int(*profile, "metered").value_or(255));
            out.mac_policy = static_cast<std::uint8_t>(sim::optional_int(*profile, "mac_policy").value_or(255));
            out.proxy_url = sim::optional_text(*profile, "proxy_url");
            // The range is tested before narrowing, since 256 would otherwise wrap to 0 and look
            // like a real policy. A value outside 0 to 255 leaves the field unset.
            if (auto policy = sim::optional_int(*profile, "policy"); policy && *policy >= 0 && *policy <= 255)
                out.current_policy = static_cast<std::uint8_t>(*policy);
            return out;
        });
}

// Leaves the current link alone. The flag matters the next time rejoin_saved looks for a network
// to join.
vesk::Status SimNetwork::set_network_autoconnect(const std::string& uuid, bool enabled)
{
    return machine_->change("network.set_network_autoconnect", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto profile = VESK_TRY(known_profile(*net, uuid));
        (*profile)["autoconnect"] = enabled;
        return {};
    });
}

vesk::Status SimNetwork::forget_network_profile(const std::string& uuid)
{
    return machine_->change("network.forget_network_profile", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        // The in_use flag is cleared directly below and not through drop_wifi_link, because
        // stamping a profile that is about to be removed would serve no purpose.
        auto profile = VESK_TRY(known_profile(*net, uuid));
        // Forgetting the profile of the joined network leaves that network.
        if (auto ssid = sim::optional_text(*profile, "ssid"))
            if (Json* network = sim::find_by(sim::list_at(*net, "wifi_networks"), "ssid", *ssid))
                (*network)["in_use"] = false;
        auto& profiles = sim::list_at(*net, "profiles");
        // The search compares whole JSON values. The profile is itself an element of this list, so
        // a match is found and erase gets a valid position.
        profiles.erase(std::find(profiles.begin(), profiles.end(), *profile));
        return {};
    });
}

vesk::Status SimNetwork::configure_ipv4(const std::string& uuid, bool automatic,
                                         const std::vector<std::string>& addresses,
                                         const std::optional<std::string>& gateway,
                                         const std::vector<std::string>& dns)
{
    // All input is checked before the state is opened for change, so one bad entry leaves the old
    // setup whole. The checks apply in automatic mode too, where addresses are optional but still
    // have to be well formed.
    for (const auto& address : addresses)
        if (!detail::valid_ipv4_with_prefix(address))
            return vesk::fail(fmt::format("{} is not an IPv4 address", address));
    if (gateway && !detail::valid_ipv4(*gateway))
        return vesk::fail(fmt::format("Gateway {} is not an IPv4 address", *gateway));
    for (const auto& server : dns)
        if (!detail::valid_ipv4(server))
            return vesk::fail(fmt::format("DNS server {} is not an IPv4 address", server));
    if (!automatic && addresses.empty())
        return vesk::fail("A manual IPv4 setup needs at least one address");
    // The ipv4 entry is replaced as a whole and not merged: a gateway left out becomes null
    // instead of keeping its old value, and an empty DNS list clears the stored one.
    return machine_->change("network.configure_ipv4", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto profile = VESK_TRY(known_profile(*net, uuid));
        Json address_list = Json::array();
        // An address without a prefix length is stored with /24 added, while one that already has
        // a prefix such as /16 is kept as given.
        for (const auto& address : addresses)
            address_list.push_back(address.find('/') == std::string::npos ? address + "/24" : address);
        (*profile)["ipv4"] = Json{{"automatic", automatic},
                                  {"addresses", address_list},
                                  {"gateway", gateway ? Json(*gateway) : Json(nullptr)},
                                  {"dns", dns}};
        return {};
    });
}

vesk::Status SimNetwork::configure_connection_policy_patch(const std::string& uuid, const PolicyPatch& patch)
{
    VESK_TRY_VOID(patch.validate());
    return machine_->change("network.configure_connection_policy_patch", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto profile = VESK_TRY(known_profile(*net, uuid));
        // An unset field in the patch leaves the stored value alone. The policy entry at the end
        // is different: it is overwritten on each call.
        if (patch.metered)
            (*profile)["metered"] = *patch.metered;
        if (patch.mac_policy)
            (*profile)["mac_policy"] = *patch.mac_policy;
        // Clear stores null and Set stores the new URL; any other value leaves the stored proxy
        // untouched. This is why the change kind is separate from the URL.
        if (patch.proxy == PolicyPatch::ProxyChange::Clear)
            (*profile)["proxy_url"] = nullptr;
        else if (patch.proxy == PolicyPatch::ProxyChange::Set)
            (*profile)["proxy_url"] = patch.proxy_url;
        (*profile)["policy"] = patch.opaque;
        return {};
    });
}

vesk::Result<std::vector<VpnConnection>> SimNetwork::list_vpn_connections()
{
    return machine_->query<std::vector<VpnConnection>>(
        "network.list_vpn_connections", [](const Json& state) -> vesk::Result<std::vector<VpnConnection>> {
            auto net = VESK_TRY(section(state));
            std::vector<VpnConnection> out;
            for (const auto& vpn : sim::list_at(*net, "vpns"))
                out.push_back(VpnConnection{sim::text(vpn, "name"), sim::flag(vpn, "active"), sim::text(vpn, "kind"),
                                            sim::text(vpn, "gateway")});
            return out;
        });
}

vesk::Status SimNetwork::set_vpn_connection(const std::string& name, bool active)
{
    return machine_->change("network.set_vpn_connection", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        Json* vpn = sim::find_by(sim::list_at(*net, "vpns"), "name", name);
        if (vpn == nullptr)
            return vesk::fail(fmt::format("No VPN connection named {}", name));
        // Settled before the connectivity test, so asking for a VPN that is already active
        // succeeds even when the network has since gone.
        if (sim::flag(*vpn, "active") == active)
            return {};
        if (active) {
            // Only switching on needs a network. A link that still waits for a sign-in has the
            // value 2 and is refused; 3 is the lowest that passes.
            if (detail::connectivity(*net) < 3)
                return vesk::fail("No network connection to carry the VPN");
            // A VPN entry may carry this text to simulate a connection that fails. Each attempt to
            // switch it on then returns the text as its error, and the flag stays off.
            if (auto error = sim::optional_text(*vpn, "connect_error"))
                return vesk::fail(*error);
        }
        (*vpn)["active"] = active;
        return {};
    });
}

vesk::Result<std::vector<HotspotClient>> SimNetwork::list_hotspot_clients()
{
    return machine_->query<std::vector<HotspotClient>>(
        "network.list_hotspot_clients", [](const Json& state) -> vesk::Result<std::vector<HotspotClient>> {
            auto net = VESK_TRY(section(state));
            std::vector<HotspotClient> out;
            auto hotspot = net->find("hotspot");
            // An inactive hotspot has no clients to show, even if some are still stored in its
            // entry. This is an empty list, not an error.
            if (hotspot == net->end() || !sim::flag(*hotspot, "active"))
                return out;
            for (const auto& client : sim::list_at(*hotspot, "clients")) {
                HotspotClient record{sim::text(client, "name"), std::nullopt};
                // The accepted range of -200 to 0 also guarantees that the value fits in 16 bits.
                // A client with a reading outside it stays in the list without a signal.
                if (auto signal = sim::optional_int(client, "signal"); signal && *signal >= -200 && *signal <= 0)
                    record.signal = static_cast<std::int16_t>(*signal);
                out.push_back(std::move(record));
            }
            return out;
        });
}

// Stores the settings and starts the hotspot in the same change, so no separate set_hotspot call
// is needed. All the refusals come before the first write.
vesk::Status SimNetwork::configure_hotspot(const HotspotConfiguration& config)
{
    VESK_TRY_VOID(config.validate());
    return machine_->change("network.configure_hotspot", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto wifi = VESK_TRY(wifi_device(*net));
        VESK_TRY_VOID(require_radio_allowed(*net, "the hotspot"));
        if (!sim::flag(*wifi, "enabled"))
            return vesk::fail("Wi-Fi is off; turn it on to start the hotspot");
        // From here on the network object may grow: no member pointers.
        auto& hotspot = (*net)["hotspot"];
        // An existing object is kept, so entries that are not set here, such as the clients,
        // survive new settings.
        if (!hotspot.is_object())
            hotspot = Json::object();
        hotspot["ssid"] = config.ssid;
        // The state gets the digest and not the password itself. When set_hotspot starts the
        // hotspot later, it only asks whether this entry is present.
        hotspot["password"] = sim::secret_digest(config.password.expose());
        hotspot["band"] = config.band;
        hotspot["active"] = true;
        // Comes after the last use of the hotspot reference, because the call may touch the
        // network object. The joined network is left since the one radio now serves the hotspot.
        drop_wifi_link(*net);
        return {};
    });
}

// Fails early, before the pause, when there is no modem or the name is taken. The profile is then
// added in a separate change.
vesk::Status SimNetwork::create_mobile_profile(const std::string& name, const std::string& apn)
{
    VESK_TRY_VOID(validate_mobile_profile(name, apn));
    VESK_TRY_VOID(machine_->read("network.create_mobile_profile", [&](const Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        VESK_TRY_VOID(sim::member(state, "modem", "No mobile broadband modem"));
        if (sim::find_by(sim::list_at(*net, "profiles"), "name", name) != nullptr)
            return vesk::fail(fmt::format("A connection profile named {} already exists", name));
        return {};
    }));
    machine_->pause(machine_->delays().mobile_profile);
    return machine_->change("network.create_mobile_profile.complete", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(section(state));
        auto& profiles = sim::list_at(*net, "profiles");
        // Tested a second time because another call may have taken the name during the pause;
        // without it two profiles could share one name.
        if (sim::find_by(profiles, "name", name) != nullptr)
            return vesk::fail(fmt::format("A connection profile named {} already exists", name));
        // A mobile profile carries no ssid, so searches by network name do not find it and
        // rejoin_saved skips its type. Its mac_policy of 255 equals what the settings call reports
        // for a missing entry.
        profiles.push_back(Json{{"name", name}, {"uuid", vesk::new_uuid_v4()}, {"type", "gsm"}, {"autoconnect", true},
                                {"apn", apn}, {"metered", 1}, {"mac_policy", 255}, {"proxy_url", nullptr}});
        return {};
    });
}

vesk::Result<ConnectionDiagnostics> SimNetwork::connection_diagnostics()
{
    return machine_->query<ConnectionDiagnostics>(
        "network.connection_diagnostics", [](const Json& state) -> vesk::Result<ConnectionDiagnostics> {
            auto net = VESK_TRY(section(state));
            ConnectionDiagnostics out;
            out.connectivity = detail::connectivity(*net);
            const Json* wifi = detail::active_wifi(*net);
            const Json* wired = detail::active_wired(*net);
            // With both links up the wired one is described, and the Wi-Fi link is not mixed in:
            // device, address, gateway and DNS all belong to the same connection.
            if (wired != nullptr) {
                out.device = sim::optional_text(*wired, "interface");
                out.address = sim::optional_text(*wired, "ipv4");
                out.gateway = sim::optional_text(*wired, "gateway");
                out.dns = sim::texts_at(*wired, "dns");
            } else if (wifi != nullptr) {
                // The interface name belongs to the Wi-Fi device, while the address, gateway and
                // DNS servers are read from the entry of the joined network.
                if (auto device = net->find("wifi"); device != net->end())
                    out.device = sim::optional_text(*device, "interface");
                out.address = sim::optional_text(*wifi, "address");
                out.gateway = sim::optional_text(*wifi, "gateway");
                out.dns = sim::texts_at(*wifi, "dns");
            }
            // Both 2 and 3 read as site only; the note added further down tells a pending sign-in
            // apart from other limited access. Values outside 2 to 4 read as disconnected.
            switch (out.connectivity) {
            case 4:
                out.nm_state = "connected (global)";
                break;
            case 2:
            case 3:
                out.nm_state = "connected (site only)";
                break;
            default:
                out.nm_state = "disconnected";
                break;
            }
            if (sim::flag(*net, "airplane_mode"))
                out.notes.push_back("Airplane mode is on.");
            if (wifi == nullptr && wired == nullptr)
                out.notes.push_back("No network device is connected.");
            if (out.connectivity == 2)
                out.notes.push_back("The network asks for a sign-in before it reaches the internet.");
            // Asked only when a link exists, since without one the note about no connected device
            // already explains the gap. A joined network with neither gateway nor DNS servers gets
            // both this note and the next.
            if ((wifi != nullptr || wired != nullptr) && !out.gateway)
                out.notes.push_back("No default gateway was provided.");
            if ((wifi != nullptr || wired != nullptr) && out.dns.empty())
                out.notes.push_back("No DNS server was provided.");
            return out;
        });
}

vesk::Result<std::string> SimNetwork::captive_portal_uri()
{
    return machine_->query<std::string>("network.captive_portal_uri", [](const Json& state) -> vesk::Result<std::string> {
        auto net = VESK_TRY(section(state));
        // Wi-Fi is asked before wired, and the first live link with a portal wins. A link without
        // one does not end the search, so a wired portal is still found behind a plain Wi-Fi
        // network.
        for (const Json* link : {detail::active_wifi(*net), detail::active_wired(*net)})
            if (link != nullptr)
                if (auto portal = sim::optional_text(*link, "portal"))
                    return *portal;
        return vesk::fail("This network does not ask for a sign-in");
    });
}

} // namespace os_actions::network
