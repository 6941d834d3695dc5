/*
 * Holds what the Network pane knows of the machine and reconciles it with the form document the
 * pane's controls write to. A worker reads a Snapshot from the services, and take_snapshot copies
 * it into the model's fields and the form. sync drives everything: it first takes in finished work
 * and job results, then acts on a command or on form values that differ from the known state.
 * Changes go out through the worker, with their keys listed in in_flight_ until the answer
 * arrives. Nothing is seeded or commanded while reading_ is set, because every request is judged
 * against the state that was read.
 */
#include "panes/network/network_model.hpp"

#include <algorithm>
#include <variant>

#include "actions/operation_encoding.hpp"
#include "base/large_work.hpp"
#include "base/log.hpp"
#include "base/service_failure.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/network/network_keys.hpp"

namespace settings::panes {

namespace keys = network_keys;
namespace net = os_actions::network;

namespace {

// The identity by which wifi_order_ recognises a network from one reading to the next.
const std::string& wifi_key(const os_actions::network::WifiNetwork& network) { return network.ssid; }

using Op = actions::NetworkOperation;

// The same key is used to ask the gate and to report the outcome, so both must build it here.
std::string operation_key(const Op& operation)
{
    return actions::operation_key(actions::network_operation_id, operation);
}

void warn(std::string message, std::string op, std::string error, std::optional<std::string> subject = {})
{
    vesk::log::Event event;
    event.message = std::move(message);
    event.op = std::move(op);
    event.error = std::move(error);
    event.subject = std::move(subject);
    vesk::log::warn(event);
}

// Leaves a value that is already in the form alone, so one written before seeding is not
// overwritten.
void put_bool_if_absent(collab_doc::Document& form, std::string_view key, bool value)
{
    if (!fields::read_bool(form, key))
        fields::put_bool(form, key, value);
}

void put_string(collab_doc::Document& form, std::string_view key, std::string value)
{
    (void)form.put(collab_doc::ObjId{}, key, collab_doc::ScalarValue{std::move(value)});
}

// The pointer leads into the given vector and is good only until that vector changes, which for
// profiles_ means the next snapshot. Null when no profile has the type.
const net::SavedProfile* first_of_type(const std::vector<net::SavedProfile>& profiles, std::string_view type)
{
    auto found = std::ranges::find_if(profiles, [&](const auto& p) { return p.type == type; });
    return found == profiles.end() ? nullptr : &*found;
}

// Returns a copy of the UUID, so a selection outlives the profile list it was taken from.
std::optional<std::string> first_uuid_of_type(const std::vector<net::SavedProfile>& profiles, std::string_view type)
{
    if (const auto* profile = first_of_type(profiles, type))
        return profile->uuid;
    return std::nullopt;
}

// Null both when nothing is selected and when the selected profile has gone from the list; callers
// treat the two alike.
const net::SavedProfile* find_profile(const std::vector<net::SavedProfile>& profiles,
                                      const std::optional<std::string>& uuid)
{
    if (!uuid)
        return nullptr;
    auto found = std::ranges::find_if(profiles, [&](const auto& p) { return p.uuid == *uuid; });
    return found == profiles.end() ? nullptr : &*found;
}

std::vector<VpnEntry> vpn_entries(const std::vector<net::VpnConnection>& connections)
{
    std::vector<VpnEntry> out;
    for (const auto& connection : connections)
        out.push_back(VpnEntry{connection.name, connection.active});
    return out;
}

std::string on_off(std::string_view name, bool enabled)
{
    return std::string(name) + (enabled ? " enabled." : " disabled.");
}

// A change on its way, as the page says it until the service answers.
std::string on_the_way(std::string_view name, bool enabled)
{
    return "Turning " + std::string(name) + (enabled ? " on\u2026" : " off\u2026");
}

// How each switch is named: in its outcome and while its change is out
// (`subject`), and in a failure of its change (`what`).
struct SwitchNames {
    std::string_view key;
    std::string_view subject;
    std::string_view what;
};
constexpr SwitchNames switch_names[] = {
    {keys::wifi_enabled, "Wi-Fi", "Wi-Fi power"},
    {keys::wired_enabled, "Wired networking", "wired networking"},
    {keys::airplane_mode, "Airplane mode", "airplane mode"},
    {keys::hotspot, "Hotspot", "the hotspot"},
};
// Has an empty key because it is not looked up: names_of returns it when no row of the table
// matches.
constexpr SwitchNames mobile_broadband_names{{}, "Mobile broadband", "mobile broadband"};

// A key missing from the table is named as mobile broadband, so a new switch needs a row above or
// its messages will speak of the wrong thing.
const SwitchNames& names_of(std::string_view key)
{
    for (const auto& names : switch_names)
        if (names.key == key)
            return names;
    return mobile_broadband_names;
}

std::string_view switch_subject(std::string_view key) { return names_of(key).subject; }

std::string_view switch_what(std::string_view key) { return names_of(key).what; }

// The form key of the switch an operation sets; none for any other.
std::optional<std::string_view> switch_key(const Op& operation)
{
    // Refresh and RunDiagnostics set no switch and come out as none, which makes callers use a
    // general message in place of one naming a switch.
    return std::visit(
        [](const auto& variant) -> std::optional<std::string_view> {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::SetWifiEnabled>)
                return keys::wifi_enabled;
            else if constexpr (std::is_same_v<V, Op::SetWiredEnabled>)
                return keys::wired_enabled;
            else if constexpr (std::is_same_v<V, Op::SetAirplaneMode>)
                return keys::airplane_mode;
            else if constexpr (std::is_same_v<V, Op::SetHotspot>)
                return keys::hotspot;
            else if constexpr (std::is_same_v<V, Op::SetMobileBroadband>)
                return keys::mobile_broadband;
            else
                return std::nullopt;
        },
        operation.value);
}

// A request for the state in force: done at once, and said to be so.
std::string already(std::string_view name, bool enabled)
{
    return std::string(name) + (enabled ? " is already on." : " is already off.");
}

} // namespace

// A value outside 1 to 4 reads as not checked. That includes 0, which take_snapshot stores when
// the connectivity could not be read.
std::string_view connectivity_label(std::uint8_t value)
{
    switch (value) {
    case 1: return "Offline";
    case 2: return "Sign-in required";
    case 3: return "Limited connectivity";
    case 4: return "Connected to the internet";
    default: return "Connectivity not checked";
    }
}

std::string profile_label(const net::SavedProfile& profile)
{
    // The start of the UUID tells apart profiles that share a name: "Home" with a UUID beginning
    // 1b2c3d4e- gives "Home · 1b2c3d4e". A shorter identifier is used whole, as substr stops at
    // the end.
    return profile.name + " \u00b7 " + profile.uuid.substr(0, 8);
}

// The initialiser of recovery_ reads services_ and wake_slot_, and members are built in the order
// the class declares them, so both must be declared before it.
NetworkModel::NetworkModel(NetworkServices services)
    : services_(std::move(services)), jobs_(std::make_shared<network_jobs::Channel>()),
      hotspot_password_(std::make_shared<vesk::SecretString>()), mobile_pin_(std::make_shared<vesk::SecretString>()),
      enterprise_password_(std::make_shared<vesk::SecretString>()),
      recovery_(answered([network = services_.network] { return network->get_wifi(); }),
                services_.network->presence(), wake_slot_)
{
    // The outer function reads with its own copy of the services and leaves the model alone. The
    // function it returns changes the model, and runs when sync calls worker_.finish.
    worker_.post([model = this, services = services_]() -> Worker::Finish {
        auto snapshot = read_snapshot(services);
        return [model, snapshot = std::move(snapshot)](collab_doc::Document& form, const FrameCells&) mutable {
            // With false the form is left untouched: the first sync after this reading writes it
            // through seed instead.
            model->take_snapshot(form, std::move(snapshot), false);
            model->policy_selection_ = first_uuid_of_type(model->profiles_, net::wireless_type);
            model->ipv4_selection_ = first_uuid_of_type(model->profiles_, net::ethernet_type);
        };
    });
}

// One wake function serves the three sources that can have news between frames: job results, the
// recovery watch and the worker. The last one takes it by move, so the two copies must be made
// first.
void NetworkModel::set_wake(std::function<void()> wake)
{
    jobs_->set_wake(wake);
    wake_slot_->set(wake);
    worker_.set_wake(std::move(wake));
}

NetworkModel::Snapshot NetworkModel::read_snapshot(const NetworkServices& services)
{
    auto& network = *services.network;
    // One reading: the calls below ask the service about the same objects
    // again and again, and each is asked once.
    const auto reading = network.one_reading();
    // Wi-Fi's power first: when it cannot be read the rest is not asked
    // for, so a stuck service costs one time-out, not ten.
    auto wifi = network.get_wifi();
    if (!wifi) {
        // Builds the Wi-Fi error afresh as an unexpected value, which converts to each field's own
        // result type whatever that holds.
        auto failed = [&] { return std::unexpected(wifi.error()); };
        // The values are positional and must keep the order of Snapshot's members, as must the
        // full reading below. The empty braces are the settings map, which is a plain map and
        // carries no error.
        return {wifi, failed(), failed(), failed(), failed(), failed(), {}, failed(), failed(), failed()};
    }
    // A crowded scan list is copied on its way here and leaves that behind.
    vesk::LargeWork work;
    // Each list keeps its own result, so one that fails does not spoil the others; take_snapshot
    // decides what each failure means.
    Snapshot snapshot{wifi,
                      network.list_wifi_networks(),
                      network.get_wired(),
                      network.get_radio_state(),
                      network.get_connectivity(),
                      network.list_saved_network_profiles(),
                      {},
                      network.list_vpn_connections(),
                      services.modem->list_mobile_sims(),
                      network.list_hotspot_clients()};
    // The settings are asked for profile by profile. One whose settings cannot be read is left out
    // of the map, so a missing entry means unknown.
    if (snapshot.profiles)
        for (const auto& profile : *snapshot.profiles)
            if (auto settings = network.connection_profile_settings(profile.uuid))
                snapshot.settings.emplace(profile.uuid, std::move(*settings));
    if (snapshot.networks)
        work.grew_by(snapshot.networks->size() * sizeof(os_actions::network::WifiNetwork));
    return snapshot;
}

// Replaces the model's state with a reading. Called on the thread that runs sync, through the
// worker's finish step. `into_form` decides whether the form follows at once or is left for seed.
void NetworkModel::take_snapshot(collab_doc::Document& form, Snapshot snapshot, bool into_form)
{
    reading_ = false;
    rebuild_ = true;
    // Wi-Fi's power is the service's first answer, and the one a recovery
    // asks.
    recovery_.follow(snapshot.wifi ? std::nullopt : std::optional(snapshot.wifi.error().text));
    // Wi-Fi's result stands for the whole reading, because read_snapshot gives up on everything
    // else when it fails.
    if (!snapshot.wifi) {
        // Nothing is assumed about a machine whose state could not be read.
        unavailable_ = snapshot.wifi.error().text;
        wifi_enabled_ = false;
        wifi_.clear();
        wifi_read_.clear();
        wired_ = net::WiredState{};
        radios_ = net::RadioState{};
        connectivity_ = 0;
        profiles_.clear();
        settings_.clear();
        vpns_.clear();
        sims_.clear();
        clients_.clear();
        // The switches show that nothing is known of them either: a switch
        // left at its last value would read as a press against the reset
        // state, refused in words that would hide the failure the page says.
        if (into_form)
            follow_switches(form);
        return;
    }
    // A refusal that said the service could not be read no longer holds
    // once it answers.
    if (unavailable_ && status_line_ && status_line_->kind() == widgets::MessageKind::Error && status_line_->text() == *unavailable_)
        status_line_.reset();
    unavailable_.reset();
    wifi_enabled_ = *snapshot.wifi;
    // Networks, wired state, radios, VPNs and SIMs keep their last value when their own call
    // failed. Connectivity, profiles and hotspot clients fall back to empty instead. The networks
    // are kept twice: wifi_read_ in the order the service gave and wifi_ in the order shown, so
    // the list can be arranged again without another reading.
    if (snapshot.networks) {
        wifi_read_ = std::move(*snapshot.networks);
        wifi_ = wifi_order_.arrange(wifi_read_, wifi_key);
    }
    // A successful answer may still hold no wired state, and the default then stands in for it.
    if (snapshot.wired)
        wired_ = snapshot.wired->value_or(net::WiredState{});
    if (snapshot.radios)
        radios_ = *snapshot.radios;
    connectivity_ = snapshot.connectivity.value_or(0);
    profiles_ = snapshot.profiles.value_or(std::vector<net::SavedProfile>{});
    settings_ = snapshot.settings;
    if (snapshot.vpns)
        vpns_ = vpn_entries(*snapshot.vpns);
    if (snapshot.sims)
        sims_ = *snapshot.sims;
    clients_ = snapshot.clients.value_or(std::vector<net::HotspotClient>{});
    // Has to follow the assignments above, since it compares the state just read with the one in
    // which the switch failed.
    drop_failure_once_changed();
    if (!into_form)
        return;
    follow_switches(form);
    for (const auto& profile : profiles_)
        seed_profile(form, profile);
    // Runs after profiles_ is replaced, as a selected profile may be missing from the new list.
    reselect_profiles();
    for (const auto& vpn : vpns_) {
        // A toggle whose change is still out keeps the value the user asked for; writing the old
        // state over it would undo the press on screen.
        if (const auto key = keys::vpn_toggle(vpn.name); !in_flight(key))
            fields::put_bool(form, key, vpn.active);
        put_bool_if_absent(form, keys::vpn_tool(vpn.name), false);
    }
}

// Brings the switches to the state the model holds. A switch whose change is on its way is
// skipped, or a reading that ends meanwhile would flip it back.
void NetworkModel::follow_switches(collab_doc::Document& form) const
{
    for (auto key : {keys::wifi_enabled, keys::wired_enabled, keys::airplane_mode, keys::hotspot,
                     keys::mobile_broadband})
        if (!in_flight(key))
            fields::put_bool(form, key, switch_state(key));
}

bool NetworkModel::in_flight(std::string_view key) const
{
    return std::ranges::find(in_flight_, key) != in_flight_.end();
}

// Callers check in_flight first, so a key is listed once. clear_in_flight would remove repeated
// entries as well.
void NetworkModel::mark_in_flight(std::string_view key)
{
    in_flight_.emplace_back(key);
    rebuild_ = true;
}

void NetworkModel::clear_in_flight(std::string_view key)
{
    std::erase(in_flight_, key);
    rebuild_ = true;
}

// Gives the state the model holds, which may differ from what the form shows. The last line
// answers for mobile broadband and for any key not tested above, so a new switch must be added
// here too.
bool NetworkModel::switch_state(std::string_view key) const
{
    if (key == keys::wifi_enabled)
        return wifi_enabled_;
    if (key == keys::wired_enabled)
        return wired_.enabled;
    if (key == keys::airplane_mode)
        return radios_.airplane_mode;
    if (key == keys::hotspot)
        return radios_.hotspot_active;
    return radios_.mobile_enabled;
}

// Reads the state on the worker, then calls `done` in a later sync, after the snapshot has been
// taken in. `done` therefore sees fresh fields, or known() false if the reading failed.
void NetworkModel::read_then(std::function<void(const JobScope&, collab_doc::Document&, const FrameCells&)> done,
                             Asked asked)
{
    worker_.post(
        [model = this, services = services_, done = std::move(done)](const JobScope& scope) -> Worker::Finish {
            auto snapshot = read_snapshot(services);
            return [model, scope, snapshot = std::move(snapshot), done](collab_doc::Document& form,
                                                                        const FrameCells& cells) mutable {
                model->take_snapshot(form, std::move(snapshot));
                done(scope, form, cells);
            };
        },
        asked);
}

// A request with no work and nothing to say afterwards, made for the reading that comes with it.
void NetworkModel::reread()
{
    request([](const NetworkServices&) { return true; }, [](collab_doc::Document&, const FrameCells&, bool) {});
}

// Shows the failure and remembers it together with the switch's state at the time, which lets
// drop_failure_once_changed take the message away when that state moves on. The message is copied
// twice before the last use moves it.
void NetworkModel::fail_switch(const FrameCells& cells, const Op& operation, std::string_view key, bool before,
                               std::string message)
{
    status_line_ = widgets::Message::error(message);
    switch_failure_ = SwitchFailure{*status_line_, std::string(key), before};
    rebuild_ = true;
    report(cells, operation, Outcome::failure(std::move(message)));
}

// Takes over a failure reported before this pane was there to show it, and shows it as the pane's
// own.
void NetworkModel::say_failure_before_pane(collab_doc::Document& form, const FrameCells& cells)
{
    const std::string_view action = actions::network_operation_id;
    auto failed = cells.take_failure_before_pane(action);
    if (!failed)
        return;
    // The key is the action's identifier, one separator character and the operation as JSON, hence
    // the size plus one: an identifier of 7 characters puts the JSON at index 8. The key must be
    // at least that long, as substr throws on a start past the end.
    auto operation = vesk::json::decode<Op>(std::string_view(failed->key).substr(action.size() + 1));
    const auto key = operation ? switch_key(*operation) : std::nullopt;
    rebuild_ = true;
    // Reached when the JSON does not decode and when the operation sets no switch. There is then
    // no state whose change could withdraw the message, so no SwitchFailure is kept.
    if (!key) {
        status_line_ = widgets::Message::error("Could not change network settings: " + failed->message);
        return;
    }
    const bool before = switch_state(*key);
    // The requested change did not happen, so the switch goes back to the state the model holds.
    fields::put_bool(form, *key, before);
    status_line_ = widgets::Message::error("Could not change " + std::string(switch_what(*key)) + ": " + failed->message);
    switch_failure_ = SwitchFailure{*status_line_, std::string(*key), before};
}

// Removes a switch's failure message once it is out of date. If Wi-Fi failed to turn on while off,
// the message stays through every reading that still finds it off and goes with the first that
// finds it on.
void NetworkModel::drop_failure_once_changed()
{
    if (!switch_failure_)
        return;
    // The page has said something else since.
    if (!status_line_ || !status_line_->same_message(switch_failure_->message)) {
        // The newer message stays on the page; only the record of the old failure is dropped.
        switch_failure_.reset();
        return;
    }
    if (switch_state(switch_failure_->key) == switch_failure_->before)
        return;
    status_line_.reset();
    switch_failure_.reset();
    rebuild_ = true;
}

// Expects that the state is not known. Falls back to the text for an absent service when no error
// was recorded.
std::string NetworkModel::unavailable_sentence() const
{
    if (reading_)
        return "The network state is still being read. Try again in a moment.";
    return unavailable_.value_or(vesk::unreachable_text(vesk::services::networking, vesk::ErrorKind::Absent));
}

// Unlike fail_switch this keeps no SwitchFailure, so a later change of the switch's state does not
// take the message away.
void NetworkModel::refuse(const FrameCells& cells, const Op& operation, std::string message)
{
    status_line_ = widgets::Message::error(message);
    rebuild_ = true;
    report(cells, operation, Outcome::failure(std::move(message)));
}

// An unknown SSID gets a new empty buffer that is not added to wifi_passwords_, so asking leaves
// the model unchanged and callers need no null check.
SecretBuffer NetworkModel::wifi_password(const std::string& ssid) const
{
    auto found = wifi_passwords_.find(ssid);
    return found == wifi_passwords_.end() ? std::make_shared<vesk::SecretString>() : found->second;
}

// A selection that still exists is kept, so a reading does not move the user to another profile.
// Otherwise the first wireless profile is taken for the policy and the first wired one for IPv4,
// or none if there is no such profile.
void NetworkModel::reselect_profiles()
{
    if (!find_profile(profiles_, policy_selection_))
        policy_selection_ = first_uuid_of_type(profiles_, net::wireless_type);
    if (!find_profile(profiles_, ipv4_selection_))
        ipv4_selection_ = first_uuid_of_type(profiles_, net::ethernet_type);
}

void NetworkModel::sync(collab_doc::Document& form, const FrameCells& cells,
                        const std::vector<std::string>& control_keys)
{
    // Finished work goes first, so that everything below is judged against the newest state.
    worker_.finish(form, cells);
    say_failure_before_pane(form, cells);
    // The pointer left the Wi-Fi list: it takes the machine's order.
    if (wifi_order_.released()) {
        wifi_ = wifi_order_.arrange(wifi_read_, wifi_key);
        rebuild_ = true;
    }
    // The service answers otherwise than the failure shown: read it afresh.
    if (recovery_.take_change())
        reread();
    receive_chooser(form);
    // Comes before the reading_ check, so job results are shown even while the first reading is
    // out.
    drain_jobs(form);
    // The form is seeded from the first answer of the service, and until
    // then a command waits: it is judged against the state that answer gives.
    if (reading_)
        return;
    // Runs once, in the first sync that finds the reading done, and before any handler compares
    // form values with the state.
    if (seed_pending_) {
        seed(form);
        seed_pending_ = false;
    }

    bool commanded = false;
    // Taking the command removes it from the cells, so it is acted on once. The time it was asked
    // goes along because the time-out counts from there.
    if (auto command = cells.take_command(tag))
        if (const auto* operation = command->get_if<Op>()) {
            take_command(form, cells, *operation, command->asked);
            commanded = true;
        }
    // A command handled just now has dealt with its switch itself, so the form's switches are not
    // examined in the same pass.
    if (!commanded) {
        // A flip of a bound toggle travels as an operation through the
        // action host, which answers with a command in a later
        // synchronisation; until then the flip is left standing rather than
        // refused by the gate and snapped back.
        auto flipped = [&](std::string_view key) {
            // Without an attached status there is no host to carry the flip, and the switch is
            // then handled directly below.
            return cells.status_attached() && std::ranges::find(control_keys, key) != control_keys.end();
        };
        // One flipped switch holds back all five, because the two handlers below look at every
        // switch and would act on the flipped one too.
        bool any_flipped = false;
        for (auto key : {keys::wifi_enabled, keys::wired_enabled, keys::airplane_mode, keys::hotspot,
                         keys::mobile_broadband})
            any_flipped = any_flipped || flipped(key);
        if (!any_flipped) {
            apply_power(form, cells);
            apply_radios(form, cells);
        }
    }

    apply_vpn(form);
    apply_profile_rows(form);
    apply_hotspot(form);
    apply_selections(form);
    apply_ipv4(form);
    apply_mobile_profile(form);
    apply_policy_editor(form);
    // The flag is a button press, taken so that it counts once; each press opens the editor or
    // closes it.
    if (fields::take_flag(form, keys::enterprise_editor)) {
        enterprise_editor_ = !enterprise_editor_;
        rebuild_ = true;
    }
    apply_diagnostics(form, cells);
    apply_policy(form);
    apply_sim_unlock(form);
    apply_enterprise(form);
    apply_captive_portal(form);
    apply_refresh(form, cells);
    apply_wifi_rows(form, control_keys);
}

// Fills the form from the first reading. Button flags are set to false, since the handlers treat
// true as a press. Choices and texts that may already be in the form are mostly written only when
// missing.
void NetworkModel::seed(collab_doc::Document& form)
{
    fields::put_bool(form, keys::wifi_enabled, wifi_enabled_);
    put_bool_if_absent(form, keys::wired_enabled, wired_.enabled);
    put_bool_if_absent(form, keys::airplane_mode, radios_.airplane_mode);
    put_bool_if_absent(form, keys::hotspot, radios_.hotspot_active);
    put_bool_if_absent(form, keys::mobile_broadband, radios_.mobile_enabled);
    for (const auto& vpn : vpns_) {
        put_bool_if_absent(form, keys::vpn_toggle(vpn.name), vpn.active);
        fields::put_bool(form, keys::vpn_tool(vpn.name), false);
    }
    for (auto key : {keys::vpn_tool_open, keys::hotspot_apply, keys::hotspot_qr})
        fields::put_bool(form, key, false);
    // An empty name counts as missing here, so the field starts with the default hotspot name in
    // that case too.
    if (fields::read_text(form, keys::hotspot_ssid).value_or("").empty())
        fields::replace_text(form, keys::hotspot_ssid, hotspot_name_);
    put_string(form, keys::hotspot_band, hotspot_band_);
    // The label is written only if the form has none and a profile is selected; a machine without
    // wireless profiles leaves the key unset.
    if (const auto* profile = find_profile(profiles_, policy_selection_);
        profile != nullptr && !fields::read_text(form, keys::policy_profile))
        put_string(form, keys::policy_profile, profile_label(*profile));
    if (const auto* profile = find_profile(profiles_, ipv4_selection_);
        profile != nullptr && !fields::read_text(form, keys::ipv4_profile))
        put_string(form, keys::ipv4_profile, profile_label(*profile));
    for (auto key : {keys::enterprise_ssid, keys::enterprise_identity, keys::enterprise_anonymous, keys::enterprise_ca,
                     keys::enterprise_client_cert, keys::enterprise_private_key, keys::mobile_profile, keys::mobile_apn,
                     keys::enterprise_profile})
        (void)fields::seed_text_field(form, key);
    for (auto key : {keys::mobile_create, keys::mobile_unlock, keys::enterprise_connect, keys::enterprise_editor,
                     keys::enterprise_ca_choose, keys::captive_portal_open, keys::diagnostics_run, keys::policy_editor})
        fields::put_bool(form, key, false);
    put_string(form, keys::enterprise_method, "PEAP");
    put_string(form, keys::enterprise_phase2, "MSCHAPv2");
    // The SIM choice starts at the first one. With no SIM the key is left alone, since front on an
    // empty list is undefined.
    if (!sims_.empty())
        put_string(form, keys::mobile_sim, sims_.front().label);
    for (const auto& profile : profiles_)
        seed_profile(form, profile);
    fields::put_bool(form, keys::refresh, false);
    if (!fields::read_text(form, keys::expanded))
        put_string(form, keys::expanded, expanded_.value_or(""));
}

// The outcome is filed under the operation's own key, so the operation passed must be equal to the
// one asked for, value included.
void NetworkModel::report(const FrameCells& cells, const Op& operation, Outcome outcome) const
{
    (void)cells.report_outcome(operation_key(operation), outcome);
}

// Carries out an operation sent by the action host. A switch is first checked against a fresh
// reading and then sent on through the same handlers as a flip in the form; refresh and
// diagnostics are passed on as button flags.
void NetworkModel::take_command(collab_doc::Document& form, const FrameCells& cells, const Op& operation,
                                Asked command_asked)
{
    // Nothing is done against a state that could not be read. A switch's
    // refusal names the switch, as every other failure of its change does,
    // and the switch shows the state in force again.
    if (!known()) {
        if (const auto key = switch_key(operation)) {
            fields::put_bool(form, *key, switch_state(*key));
            refuse(cells, operation,
                   "Could not change " + std::string(switch_what(*key)) + ": " + unavailable_sentence());
        } else {
            refuse(cells, operation, unavailable_sentence());
        }
        return;
    }
    // A request for the state already in force changes nothing, so no
    // handler would act on it: it succeeds at once, against the state the
    // service gives when asked again on the worker.
    // The reading before the change counts against its one time-out, which
    // runs from when its caller asked for it.
    const auto asked = command_asked.value_or(vesk::AskedClock::now());
    // `current` picks the field of this switch out of the model. It is a function and not a value
    // because it is called again after the reading, when the field may have changed.
    auto in_force = [this, &cells, operation, asked](std::string_view key, bool requested, auto current,
                                                     std::string message) {
        // From now until the service has answered, the switch shows the
        // value asked for, waits, and the page says the change is on its
        // way.
        if (in_flight(key)) {
            // A second change is refused, not queued, so that each switch has one change and one
            // answer outstanding.
            refuse(cells, operation, "That switch is already being changed. Try again in a moment.");
            return;
        }
        mark_in_flight(key);
        status_line_ = widgets::Message::progress(on_the_way(switch_subject(key), requested));
        // Noted before the reading, so that a failure message can later be withdrawn when the
        // state differs from what it was at the request.
        const bool before = current(*this);
        // The callback runs in a later sync and uses the form and cells it is given then; those of
        // this call must not be kept. The key may be, as it is a view of a constant.
        read_then(
                [this, key, requested, current, message, operation, asked, before](
                    const JobScope& read, collab_doc::Document& form, const FrameCells& cells) {
                    // Must come before the handlers below are called: dispatch_switch returns at
                    // once for a key in flight, and the change would not be sent.
                    clear_in_flight(key);
                    // The change was never sent: the state it is judged
                    // against could not be read. Said as the switch's
                    // failure, which stays until its state changes.
                    if (!known()) {
                        fields::put_bool(form, key, current(*this));
                        fail_switch(cells, operation, key, before,
                                    "Could not change " + std::string(switch_what(key)) + ": " + unavailable_sentence());
                        return;
                    }
                    const bool now = current(*this);
                    // Say Wi-Fi is asked to turn on. If the reading finds it off, true goes into
                    // the form and apply_power sees the difference and sends the change. If the
                    // reading finds it on, there is nothing to send and the request ends as
                    // already done.
                    if (requested != now) {
                        fields::put_bool(form, key, requested);
                        apply_power(form, cells, asked);
                        // Both handlers are run without asking which one owns the key; each acts
                        // on the switches whose form value differs from the state.
                        apply_radios(form, cells, asked);
                        return;
                    }
                    // The form may still hold another value, so it is written even though the
                    // machine needs no change.
                    fields::put_bool(form, key, now);
                    status_line_ = widgets::Message::info(message);
                    rebuild_ = true;
                    report(cells, operation, read.already(message));
                },
                asked);
    };
    std::visit(
        [&](const auto& variant) {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::Refresh>) {
                // Sets the flag as a press of the button would; apply_refresh at the end of this
                // method takes it in the same pass. Diagnostics work the same way.
                fields::put_bool(form, keys::refresh, true);
            } else if constexpr (std::is_same_v<V, Op::RunDiagnostics>) {
                fields::put_bool(form, keys::diagnostics_run, true);
            } else if constexpr (std::is_same_v<V, Op::SetWifiEnabled>) {
                in_force(keys::wifi_enabled, variant.enabled, [](const NetworkModel& m) { return m.wifi_enabled_; },
                         already("Wi-Fi", variant.enabled));
            } else if constexpr (std::is_same_v<V, Op::SetWiredEnabled>) {
                // Without an interface the power handler leaves the key
                // alone, and the request would wait for ever.
                if (!wired_.interface) {
                    report(cells, operation, Outcome::failure("Could not change wired networking: this device has no wired interface"));
                    return;
                }
                in_force(keys::wired_enabled, variant.enabled, [](const NetworkModel& m) { return m.wired_.enabled; },
                         already("Wired networking", variant.enabled));
            } else if constexpr (std::is_same_v<V, Op::SetAirplaneMode>) {
                in_force(keys::airplane_mode, variant.enabled,
                         [](const NetworkModel& m) { return m.radios_.airplane_mode; },
                         already("Airplane mode", variant.enabled));
            } else if constexpr (std::is_same_v<V, Op::SetHotspot>) {
                in_force(keys::hotspot, variant.enabled, [](const NetworkModel& m) { return m.radios_.hotspot_active; },
                         already("Hotspot", variant.enabled));
            } else {
                // The remaining alternative is SetMobileBroadband. A new operation would land here
                // as well, and compile if it has an `enabled` member, so give it a branch of its
                // own.
                in_force(keys::mobile_broadband, variant.enabled,
                         [](const NetworkModel& m) { return m.radios_.mobile_enabled; },
                         already("Mobile broadband", variant.enabled));
            }
        },
        operation.value);
    apply_refresh(form, cells);
    apply_diagnostics(form, cells);
}

// Sends one switch change to the worker and shows it as on its way. `set` is the dispatcher method
// that makes the change. Callers have already checked the state and the gate.
void NetworkModel::dispatch_switch(const Op& operation, std::string_view key, const SwitchWords& words, bool requested,
                                   vesk::Status (os_actions::Dispatcher::*set)(bool), Asked asked)
{
    // The form differs from the state for as long as a change is out, so the handlers come here
    // again in later passes; without this check each pass would send the change once more.
    if (in_flight(key))
        return;
    mark_in_flight(key);
    status_line_ = widgets::Message::progress(on_the_way(words.subject, requested));
    // The first function runs on the worker, the second in a later sync with the result. The inner
    // parentheses are needed because a call binds tighter than the member pointer operator. Key
    // and words are copied into strings so that the callback does not depend on the caller's
    // views.
    request([set, requested](const NetworkServices& services) { return ((*services.dispatcher).*set)(requested); },
            [this, key = std::string(key), subject = std::string(words.subject), what = std::string(words.what),
             op = std::string(words.op), requested, before = switch_state(key),
             operation](const JobScope& job, collab_doc::Document& form, const FrameCells& cells,
                        const vesk::Status& done) {
                clear_in_flight(key);
                if (done) {
                    status_line_ = widgets::Message::info(on_off(subject, requested));
                    report(cells, operation, job.done(on_off(subject, requested)));
                } else {
                    // The log gets the bare error with the operation's name, while the page gets a
                    // full sentence naming the switch.
                    warn("radio action failed", op, done.error().text, subject);
                    fail_switch(cells, operation, key, before, "Could not change " + what + ": " + done.error().text);
                }
                // The switch shows what the machine holds after the change.
                fields::put_bool(form, key, switch_state(key));
            },
            asked);
}

// Treats a form value that differs from the known state as a request to change it. A missing value
// asks for nothing. Wi-Fi and wired networking are judged separately, so a refusal of the first
// does not stop the second.
void NetworkModel::apply_power(collab_doc::Document& form, const FrameCells& cells, Asked asked)
{
    if (auto requested = fields::read_bool(form, keys::wifi_enabled); requested && *requested != wifi_enabled_) {
        Op operation{Op::SetWifiEnabled{*requested}};
        // An unread state is held as off, so a switch set to on looks like a request here. It is
        // put back and refused with the reason.
        if (!known()) {
            fields::put_bool(form, keys::wifi_enabled, wifi_enabled_);
            refuse(cells, operation, unavailable_sentence());
        } else if (!cells.gate_allows(operation_key(operation))) {
            // The gate did not allow the change, so the switch returns to the state in force;
            // without this the same difference would be found again in the next pass.
            fields::put_bool(form, keys::wifi_enabled, wifi_enabled_);
        } else {
            dispatch_switch(operation, keys::wifi_enabled, {"Wi-Fi", "Wi-Fi power", "set_wifi"}, *requested,
                            &os_actions::Dispatcher::set_wifi, asked);
        }
    }
    auto requested = fields::read_bool(form, keys::wired_enabled);
    // With no wired interface, or an unread state, the key is left as it is and nothing is said.
    if (!known() || !wired_.interface || !requested || *requested == wired_.enabled)
        return;
    Op operation{Op::SetWiredEnabled{*requested}};
    if (!cells.gate_allows(operation_key(operation))) {
        fields::put_bool(form, keys::wired_enabled, wired_.enabled);
        return;
    }
    dispatch_switch(operation, keys::wired_enabled, {"Wired networking", "wired networking", "set_wired"}, *requested,
                    &os_actions::Dispatcher::set_wired, asked);
}

// Does for the three radio switches what apply_power does for Wi-Fi, with one loop over a table. A
// further radio needs a row there, as well as its key in the lists and lookups elsewhere in the
// model.
void NetworkModel::apply_radios(collab_doc::Document& form, const FrameCells& cells, Asked asked)
{
    struct Radio {
        std::string_view key;
        // In order: the name for outcomes, the name inside a failure sentence and the operation's
        // name in the log.
        SwitchWords words;
        // Points to the member of RadioState that holds this radio's state, read below through
        // radios_.
        bool net::RadioState::*flag;
        // Builds the operation for a requested value, so the gate is asked about exactly the
        // change that would be sent.
        Op (*operation)(bool);
        vesk::Status (os_actions::Dispatcher::*set)(bool);
    };
    static constexpr Radio radios[] = {
        {keys::airplane_mode, {"Airplane mode", "airplane mode", "airplane"}, &net::RadioState::airplane_mode,
         [](bool on) { return Op{Op::SetAirplaneMode{on}}; }, &os_actions::Dispatcher::set_airplane_mode},
        {keys::hotspot, {"Hotspot", "the hotspot", "hotspot"}, &net::RadioState::hotspot_active,
         [](bool on) { return Op{Op::SetHotspot{on}}; },
         &os_actions::Dispatcher::set_hotspot},
        {keys::mobile_broadband, {"Mobile broadband", "mobile broadband", "mobile"}, &net::RadioState::mobile_enabled,
         [](bool on) { return Op{Op::SetMobileBroadband{on}}; }, &os_actions::Dispatcher::set_mobile_broadband},
    };
    // A refused or blocked radio is put back and the loop goes on, so the others are still judged
    // in the same pass.
    for (const auto& radio : radios) {
        bool current = radios_.*radio.flag;
        bool requested = fields::read_flag(form, radio.key);
        if (requested == current)
            continue;
        Op operation = radio.operation(requested);
        if (!known()) {
            fields::put_bool(form, radio.key, current);
            refuse(cells, operation, unavailable_sentence());
            continue;
        }
        if (!cells.gate_allows(operation_key(operation))) {
            fields::put_bool(form, radio.key, current);
            continue;
        }
        dispatch_switch(operation, radio.key, radio.words, requested, radio.set, asked);
    }
}

// Asks the service for its network list on the worker and reports how that went. The flag is
// cleared as it is taken, so one press makes one request.
void NetworkModel::apply_refresh(collab_doc::Document& form, const FrameCells&)
{
    if (!fields::take_flag(form, keys::refresh))
        return;
    Op operation{Op::Refresh{}};
    // A refresh is also how a pane whose service was missing tries again.
    request([](const NetworkServices& services) { return services.network->list_wifi_networks(); },
            [this, operation](const JobScope& job, collab_doc::Document&, const FrameCells& cells,
                              const vesk::Result<std::vector<net::WifiNetwork>>& list) {
                // Two things must have worked: the list call and the reading of the state. If the
                // list came but the state is unknown, the reason below is the unavailable sentence
                // and not a list error.
                if (list && known()) {
                    report(cells, operation, job.done("Network list refreshed."));
                    return;
                }
                std::string reason = list ? unavailable_sentence() : list.error().text;
                warn("rescan failed", "list_wifi_networks", reason);
                report(cells, operation, Outcome::failure("Could not refresh network list: " + reason));
            });
}

// Posted straight to the worker and not through request, since diagnostics change nothing the page
// would have to read again. The worker captures the network service alone.
void NetworkModel::apply_diagnostics(collab_doc::Document& form, const FrameCells&)
{
    if (!fields::take_flag(form, keys::diagnostics_run))
        return;
    Op operation{Op::RunDiagnostics{}};
    worker_.post([model = this, network = services_.network, operation](const JobScope& job) -> Worker::Finish {
        auto found = network->connection_diagnostics();
        return [model, job, found, operation](collab_doc::Document&, const FrameCells& cells) {
            if (found) {
                model->diagnostics_ = *found;
                model->report(cells, operation, job.done("Network diagnostics completed."));
            } else {
                // The earlier diagnostics_ stay as they were; a failed run changes just the status
                // line.
                std::string message = vesk::failure_sentence("Diagnostics unavailable", found.error());
                model->status_line_ = widgets::Message::error(message);
                model->report(cells, operation, Outcome::failure(std::move(message)));
            }
            model->rebuild_ = true;
        };
    });
}

// Takes every waiting result in the order sent, so when several arrive together the last one's
// message is the one left in the status line.
void NetworkModel::drain_jobs(collab_doc::Document& form)
{
    while (auto result = jobs_->try_receive()) {
        // The check keeps the count from dropping below zero when a result arrives that was not
        // counted.
        if (jobs_running_ > 0)
            --jobs_running_;
        const std::string label = network_jobs::subject_label(result->subject);
        const auto* join = std::get_if<network_jobs::WifiJoin>(&result->subject);
        // The join is over whatever its outcome, so its SSID leaves the list before the outcome is
        // looked at.
        if (join != nullptr)
            std::erase(joins_, join->ssid);
        std::visit(
            [&](const auto& outcome) {
                using O = std::decay_t<decltype(outcome)>;
                if constexpr (std::is_same_v<O, network_jobs::Failed>) {
                    status_line_ = widgets::Message::error("Could not configure " + label + ": " + outcome.error);
                    warn("network pane operation failed", "network_job", outcome.error, label);
                    // The service may have gone with the failure (it died
                    // mid-join): what the page shows is read again, so state
                    // it can no longer read is not left standing as current.
                    reread();
                } else if constexpr (std::is_same_v<O, network_jobs::Done>) {
                    status_line_ = widgets::Message::info(outcome.message);
                } else if constexpr (std::is_same_v<O, network_jobs::ProfileSealed>) {
                    status_line_ = widgets::Message::info(outcome.text +
                                   " is sealed for your certified devices. Device-specific profile settings were "
                                   "not shared.");
                } else if constexpr (std::is_same_v<O, network_jobs::Connected>) {
                    // The note tells whether the password was shared, and follows as a second
                    // sentence: "Connected to Home. Password sealed for your certified devices."
                    const std::string said =
                        outcome.note ? "Connected to " + label + ". " + *outcome.note : "Connected to " + label + ".";
                    status_line_ = widgets::Message::info(said);
                    // The list and the profiles follow from a read on the worker.
                    reread();
                    // Only its own password row closes: one open under
                    // another network stays, so no row slides.
                    if (expanded_ == label)
                        expand(form, std::nullopt);
                } else {
                    // What remains is PasswordRequired, which comes from joins alone, so the label
                    // is an SSID and names the row to open. A new outcome type would fall in here
                    // and would need its own branch.
                    expand(form, label);
                    status_line_ = widgets::Message::progress(outcome.reason
                                       ? "Enter the password for " + label +
                                             ". Shared password unavailable: " + *outcome.reason
                                       : "Enter the password for " + label + ".");
                    // Keeps the SSID together with the exact text shown, so it has to follow the
                    // assignment of the status line.
                    password_prompt_ = PasswordPrompt{label, status_line_->text()};
                }
            },
            result->outcome);
        rebuild_ = true;
    }
}

} // namespace settings::panes

