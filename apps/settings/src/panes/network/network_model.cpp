#include "panes/network/network_model.hpp"

#include <algorithm>
#include <variant>

#include "actions/operation_encoding.hpp"
#include "base/log.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/network/network_keys.hpp"

namespace settings::panes {

namespace keys = network_keys;
namespace net = os_actions::network;

namespace {

using Op = actions::NetworkOperation;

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

void put_bool_if_absent(collab_doc::Document& form, std::string_view key, bool value)
{
    if (!fields::read_bool(form, key))
        fields::put_bool(form, key, value);
}

void put_string(collab_doc::Document& form, std::string_view key, std::string value)
{
    (void)form.put(collab_doc::ObjId{}, key, collab_doc::ScalarValue{std::move(value)});
}

const net::SavedProfile* first_of_type(const std::vector<net::SavedProfile>& profiles, std::string_view type)
{
    auto found = std::ranges::find_if(profiles, [&](const auto& p) { return p.type == type; });
    return found == profiles.end() ? nullptr : &*found;
}

std::optional<std::string> first_uuid_of_type(const std::vector<net::SavedProfile>& profiles, std::string_view type)
{
    if (const auto* profile = first_of_type(profiles, type))
        return profile->uuid;
    return std::nullopt;
}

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

} // namespace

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
    return profile.name + " \u00b7 " + profile.uuid.substr(0, 8);
}

NetworkModel::NetworkModel(NetworkServices services)
    : services_(std::move(services)), jobs_(std::make_shared<network_jobs::Channel>()),
      hotspot_password_(std::make_shared<vesk::SecretString>()), mobile_pin_(std::make_shared<vesk::SecretString>()),
      enterprise_password_(std::make_shared<vesk::SecretString>())
{
    auto& network = *services_.network;
    if (auto list = network.list_wifi_networks())
        wifi_ = std::move(*list);
    wifi_enabled_ = network.get_wifi().value_or(true);
    if (auto wired = network.get_wired(); wired && *wired)
        wired_ = std::move(**wired);
    radios_ = network.get_radio_state().value_or(net::RadioState{});
    connectivity_ = network.get_connectivity().value_or(0);
    reload_profiles(ProfileReadFailure::Clear);
    policy_selection_ = first_uuid_of_type(profiles_, net::wireless_type);
    ipv4_selection_ = first_uuid_of_type(profiles_, net::ethernet_type);
    if (auto vpns = network.list_vpn_connections())
        vpns_ = vpn_entries(*vpns);
    if (auto sims = services_.modem->list_mobile_sims())
        sims_ = std::move(*sims);
    if (auto clients = network.list_hotspot_clients())
        clients_ = std::move(*clients);
}

void NetworkModel::set_wake(std::function<void()> wake) { jobs_->set_wake(std::move(wake)); }

SecretBuffer NetworkModel::wifi_password(const std::string& ssid) const
{
    auto found = wifi_passwords_.find(ssid);
    return found == wifi_passwords_.end() ? std::make_shared<vesk::SecretString>() : found->second;
}

void NetworkModel::reload_profiles(ProfileReadFailure on_failure)
{
    auto profiles = services_.network->list_saved_network_profiles();
    if (!profiles && on_failure == ProfileReadFailure::Keep)
        return;
    profiles_ = profiles ? std::move(*profiles) : std::vector<net::SavedProfile>{};
    settings_.clear();
    for (const auto& profile : profiles_)
        if (auto settings = services_.network->connection_profile_settings(profile.uuid))
            settings_.emplace(profile.uuid, std::move(*settings));
}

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
    receive_chooser(form);
    drain_jobs(form);
    if (seed_pending_) {
        seed(form);
        seed_pending_ = false;
    }

    bool commanded = false;
    if (auto command = cells.take_command(tag))
        if (const auto* operation = command->get_if<Op>()) {
            take_command(form, cells, *operation);
            commanded = true;
        }
    if (!commanded) {
        // A flip of a bound toggle travels as an operation through the
        // action host, which answers with a command in a later
        // synchronisation; until then the flip is left standing rather than
        // refused by the gate and snapped back.
        auto flipped = [&](std::string_view key) {
            return cells.status_attached() && std::ranges::find(control_keys, key) != control_keys.end();
        };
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
    apply_wifi_rows(form);
}

void NetworkModel::seed(collab_doc::Document& form)
{
    if (auto held = fields::read_bool(form, keys::wifi_enabled))
        wifi_enabled_ = *held;
    else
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
    if (fields::read_text(form, keys::hotspot_ssid).value_or("").empty())
        fields::replace_text(form, keys::hotspot_ssid, hotspot_name_);
    put_string(form, keys::hotspot_band, hotspot_band_);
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
    if (!sims_.empty())
        put_string(form, keys::mobile_sim, sims_.front().label);
    for (const auto& profile : profiles_)
        seed_profile(form, profile);
    fields::put_bool(form, keys::refresh, false);
    if (!fields::read_text(form, keys::expanded))
        put_string(form, keys::expanded, expanded_.value_or(""));
}

void NetworkModel::report(const FrameCells& cells, const Op& operation, Outcome outcome) const
{
    (void)cells.report_outcome(operation_key(operation), outcome);
}

void NetworkModel::take_command(collab_doc::Document& form, const FrameCells& cells, const Op& operation)
{
    // A request for the state already in force changes nothing, so no
    // handler would act on it: it succeeds here and now, against the
    // machine's live state.
    auto in_force = [&](std::string_view key, bool requested, bool current, std::string message) {
        if (requested != current) {
            fields::put_bool(form, key, requested);
            return;
        }
        fields::put_bool(form, key, current);
        rebuild_ = true;
        report(cells, operation, Outcome::success(std::move(message)));
    };
    std::visit(
        [&](const auto& variant) {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::Refresh>) {
                fields::put_bool(form, keys::refresh, true);
            } else if constexpr (std::is_same_v<V, Op::RunDiagnostics>) {
                fields::put_bool(form, keys::diagnostics_run, true);
            } else if constexpr (std::is_same_v<V, Op::SetWifiEnabled>) {
                wifi_enabled_ = services_.network->get_wifi().value_or(wifi_enabled_);
                in_force(keys::wifi_enabled, variant.enabled, wifi_enabled_,
                         variant.enabled ? "Wi-Fi enabled." : "Wi-Fi disabled.");
            } else if constexpr (std::is_same_v<V, Op::SetWiredEnabled>) {
                if (auto wired = services_.network->get_wired())
                    wired_ = wired->value_or(net::WiredState{});
                // Without an interface the power handler leaves the key
                // alone, and the request would wait for ever.
                if (!wired_.interface) {
                    report(cells, operation, Outcome::failure("Could not change wired networking: this device has no wired interface"));
                    return;
                }
                in_force(keys::wired_enabled, variant.enabled, wired_.enabled,
                         variant.enabled ? "Wired networking enabled." : "Wired networking disabled.");
            } else {
                if (auto radios = services_.network->get_radio_state())
                    radios_ = *radios;
                if constexpr (std::is_same_v<V, Op::SetAirplaneMode>)
                    in_force(keys::airplane_mode, variant.enabled, radios_.airplane_mode,
                             on_off("airplane", variant.enabled));
                else if constexpr (std::is_same_v<V, Op::SetHotspot>)
                    in_force(keys::hotspot, variant.enabled, radios_.hotspot_active,
                             on_off("hotspot", variant.enabled));
                else
                    in_force(keys::mobile_broadband, variant.enabled, radios_.mobile_enabled,
                             on_off("mobile", variant.enabled));
            }
        },
        operation.value);
    apply_power(form, cells);
    apply_radios(form, cells);
    apply_refresh(form, cells);
    apply_diagnostics(form, cells);
}

void NetworkModel::apply_power(collab_doc::Document& form, const FrameCells& cells)
{
    if (auto requested = fields::read_bool(form, keys::wifi_enabled); requested && *requested != wifi_enabled_) {
        Op operation{Op::SetWifiEnabled{*requested}};
        if (!cells.gate_allows(operation_key(operation))) {
            fields::put_bool(form, keys::wifi_enabled, wifi_enabled_);
        } else {
            bool previous = wifi_enabled_;
            wifi_enabled_ = *requested;
            if (auto done = services_.dispatcher->set_wifi(*requested)) {
                report(cells, operation, Outcome::success(*requested ? "Wi-Fi enabled." : "Wi-Fi disabled."));
            } else {
                wifi_enabled_ = previous;
                fields::put_bool(form, keys::wifi_enabled, previous);
                warn("network pane dispatch failed", "set_wifi", done.error().text);
                report(cells, operation, Outcome::failure("Could not change Wi-Fi power: " + done.error().text));
            }
            rebuild_ = true;
        }
    }
    auto requested = fields::read_bool(form, keys::wired_enabled);
    if (!wired_.interface || !requested || *requested == wired_.enabled)
        return;
    Op operation{Op::SetWiredEnabled{*requested}};
    if (!cells.gate_allows(operation_key(operation))) {
        fields::put_bool(form, keys::wired_enabled, wired_.enabled);
        return;
    }
    if (auto done = services_.dispatcher->set_wired(*requested)) {
        wired_.enabled = *requested;
        report(cells, operation,
               Outcome::success(*requested ? "Wired networking enabled." : "Wired networking disabled."));
    } else {
        fields::put_bool(form, keys::wired_enabled, wired_.enabled);
        warn("network pane dispatch failed", "set_wired", done.error().text);
        report(cells, operation, Outcome::failure("Could not change wired networking: " + done.error().text));
    }
    rebuild_ = true;
}

void NetworkModel::apply_radios(collab_doc::Document& form, const FrameCells& cells)
{
    struct Radio {
        std::string_view key;
        std::string_view name;
        bool net::RadioState::*flag;
        Op (*operation)(bool);
        vesk::Status (os_actions::Dispatcher::*set)(bool);
    };
    static constexpr Radio radios[] = {
        {keys::airplane_mode, "airplane", &net::RadioState::airplane_mode,
         [](bool on) { return Op{Op::SetAirplaneMode{on}}; }, &os_actions::Dispatcher::set_airplane_mode},
        {keys::hotspot, "hotspot", &net::RadioState::hotspot_active, [](bool on) { return Op{Op::SetHotspot{on}}; },
         &os_actions::Dispatcher::set_hotspot},
        {keys::mobile_broadband, "mobile", &net::RadioState::mobile_enabled,
         [](bool on) { return Op{Op::SetMobileBroadband{on}}; }, &os_actions::Dispatcher::set_mobile_broadband},
    };
    for (const auto& radio : radios) {
        bool current = radios_.*radio.flag;
        bool requested = fields::read_flag(form, radio.key);
        if (requested == current)
            continue;
        Op operation = radio.operation(requested);
        if (!cells.gate_allows(operation_key(operation))) {
            fields::put_bool(form, radio.key, current);
            continue;
        }
        if (auto done = ((*services_.dispatcher).*radio.set)(requested)) {
            radios_.*radio.flag = requested;
            report(cells, operation, Outcome::success(on_off(radio.name, requested)));
        } else {
            warn("radio action failed", std::string(radio.name), done.error().text);
            fields::put_bool(form, radio.key, current);
            report(cells, operation,
                   Outcome::failure("Could not change " + std::string(radio.name) + " state: " + done.error().text));
        }
        rebuild_ = true;
    }
}

void NetworkModel::apply_refresh(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, keys::refresh))
        return;
    Op operation{Op::Refresh{}};
    auto& network = *services_.network;
    if (auto list = network.list_wifi_networks()) {
        wifi_ = std::move(*list);
        report(cells, operation, Outcome::success("Network list refreshed."));
    } else {
        warn("rescan failed", "list_wifi_networks", list.error().text);
        report(cells, operation, Outcome::failure("Could not refresh network list: " + list.error().text));
    }
    if (auto wired = network.get_wired()) {
        wired_ = wired->value_or(net::WiredState{});
        fields::put_bool(form, keys::wired_enabled, wired_.enabled);
    }
    if (auto radios = network.get_radio_state()) {
        radios_ = *radios;
        fields::put_bool(form, keys::airplane_mode, radios_.airplane_mode);
        fields::put_bool(form, keys::hotspot, radios_.hotspot_active);
        fields::put_bool(form, keys::mobile_broadband, radios_.mobile_enabled);
    }
    clients_ = network.list_hotspot_clients().value_or(std::vector<net::HotspotClient>{});
    connectivity_ = network.get_connectivity().value_or(0);
    reload_profiles(ProfileReadFailure::Clear);
    for (const auto& profile : profiles_)
        seed_profile(form, profile);
    reselect_profiles();
    if (auto vpns = network.list_vpn_connections()) {
        vpns_ = vpn_entries(*vpns);
        for (const auto& vpn : vpns_) {
            fields::put_bool(form, keys::vpn_toggle(vpn.name), vpn.active);
            put_bool_if_absent(form, keys::vpn_tool(vpn.name), false);
        }
    }
    rebuild_ = true;
}

void NetworkModel::apply_diagnostics(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, keys::diagnostics_run))
        return;
    Op operation{Op::RunDiagnostics{}};
    if (auto report_ = services_.network->connection_diagnostics()) {
        diagnostics_ = std::move(*report_);
        report(cells, operation, Outcome::success("Network diagnostics completed."));
    } else {
        std::string message = "Diagnostics unavailable: " + report_.error().text;
        status_line_ = message;
        report(cells, operation, Outcome::failure(std::move(message)));
    }
    rebuild_ = true;
}

void NetworkModel::drain_jobs(collab_doc::Document& form)
{
    while (auto result = jobs_->try_receive()) {
        if (jobs_running_ > 0)
            --jobs_running_;
        const std::string label = network_jobs::subject_label(result->subject);
        const auto* join = std::get_if<network_jobs::WifiJoin>(&result->subject);
        if (join != nullptr)
            std::erase(joins_, join->ssid);
        std::visit(
            [&](const auto& outcome) {
                using O = std::decay_t<decltype(outcome)>;
                if constexpr (std::is_same_v<O, network_jobs::Failed>) {
                    status_line_ = "Could not configure " + label + ": " + outcome.error;
                    warn("network pane operation failed", "network_job", outcome.error, label);
                } else if constexpr (std::is_same_v<O, network_jobs::Done>) {
                    status_line_ = outcome.message;
                } else if constexpr (std::is_same_v<O, network_jobs::ProfileSealed>) {
                    status_line_ = outcome.text +
                                   " is sealed for your certified devices. Device-specific profile settings were "
                                   "not shared.";
                } else if constexpr (std::is_same_v<O, network_jobs::Connected>) {
                    status_line_ = outcome.note ? "Connected to " + label + ". " + *outcome.note
                                                : "Connected to " + label + ".";
                    if (auto list = services_.network->list_wifi_networks())
                        wifi_ = std::move(*list);
                    reload_profiles(ProfileReadFailure::Keep);
                    for (const auto& profile : profiles_)
                        seed_profile(form, profile);
                    expand(form, std::nullopt);
                } else {
                    expand(form, label);
                    status_line_ = outcome.reason
                                       ? "Enter the password for " + label +
                                             ". Shared password unavailable: " + *outcome.reason
                                       : "Enter the password for " + label + ".";
                }
            },
            result->outcome);
        rebuild_ = true;
    }
}

} // namespace settings::panes
