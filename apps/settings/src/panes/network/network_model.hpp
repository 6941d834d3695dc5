#pragma once

// The state of the Network pane and what it does in a synchronisation:
// seeding its form, taking its device-local commands, the power, radio,
// refresh and diagnostics handlers, the form actions (joining, profiles,
// hotspot, mobile broadband, enterprise Wi-Fi, VPN, sign-in page) and the
// results of its workers. Widgets live in the view; this part only reads
// and writes the form document, the services and the cells.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/connectivity_operations.hpp"
#include "collab_doc/document.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/held_order.hpp"
#include "panes/network/network_jobs.hpp"
#include "panes/network/network_services.hpp"
#include "panes/shared/service_recovery.hpp"
#include "panes/shared/service_worker.hpp"
#include "panes/shared/wake_slot.hpp"
#include "widgets/message.hpp"

namespace settings::panes {

// A text typed into a password or PIN field. Wiped when dropped; never
// written to the form document.
using SecretBuffer = std::shared_ptr<vesk::SecretString>;

struct VpnEntry {
    std::string name;
    bool active = false;
};

// Connectivity values 0 to 4 as the pane words them.
std::string_view connectivity_label(std::uint8_t value);

// A saved profile as the choice lists name it: its name, " · " and the
// first eight characters of its UUID.
std::string profile_label(const os_actions::network::SavedProfile& profile);

class NetworkModel {
public:
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Network;
    static constexpr std::string_view default_hotspot_name = "Vesk Hotspot";

    // Asks the services for the live state on the model's worker; until the
    // answer comes the state is being read, and when Wi-Fi's power cannot
    // be read the state is unknown and nothing is offered against it. The
    // service is then asked again in the background, and the state is read
    // afresh once it answers otherwise.
    explicit NetworkModel(NetworkServices services);
    NetworkModel(const NetworkModel&) = delete;
    NetworkModel& operator=(const NetworkModel&) = delete;

    // One synchronisation on the pane's form. `control_keys` are the keys
    // the pane's own controls wrote since the last one.
    void sync(collab_doc::Document& form, const FrameCells& cells, const std::vector<std::string>& control_keys);

    void set_wake(std::function<void()> wake);
    // For tests: waits up to `limit` until a worker's result is waiting.
    bool wait_for_job(std::chrono::milliseconds limit) const { return jobs_->wait(limit); }
    // For tests: waits up to `limit` for a running certificate chooser's
    // result; false when none runs.
    bool wait_for_chooser(std::chrono::milliseconds limit) const;
    bool take_rebuild() { return std::exchange(rebuild_, false); }
    // For tests: waits up to `limit` until the service calls asked for have
    // been made; their results are taken at the next synchronisation.
    bool wait_for_service(std::chrono::milliseconds limit) const { return worker_.wait_idle(limit); }
    // Service calls asked for whose results the model has not taken yet.
    bool service_busy() const { return worker_.busy(); }

    // The first answer of the service has not come yet.
    bool reading() const { return reading_; }
    // Why the state is unknown: the service could not be read.
    const std::optional<std::string>& unavailable() const { return unavailable_; }
    // The state was read and may be acted on.
    bool known() const { return !reading_ && !unavailable_; }

    // The hotspot configuration from the pane's name, band and password
    // buffer, when it validates; else the validation's text.
    vesk::Result<os_actions::network::HotspotConfiguration> hotspot_configuration() const;

    // In the order shown: the machine's, held while the pointer is on the
    // list.
    const std::vector<os_actions::network::WifiNetwork>& wifi_networks() const { return wifi_; }
    const HeldOrder& wifi_order() const { return wifi_order_; }
    const std::vector<os_actions::network::SavedProfile>& saved_profiles() const { return profiles_; }
    const std::map<std::string, os_actions::network::ProfileSettings>& profile_settings() const { return settings_; }
    const std::vector<os_actions::modem::MobileSim>& sims() const { return sims_; }
    const std::vector<VpnEntry>& vpns() const { return vpns_; }
    const std::vector<os_actions::network::HotspotClient>& hotspot_clients() const { return clients_; }
    const os_actions::network::WiredState& wired() const { return wired_; }
    const os_actions::network::RadioState& radios() const { return radios_; }
    bool wifi_enabled() const { return wifi_enabled_; }
    std::uint8_t connectivity() const { return connectivity_; }
    const std::optional<os_actions::network::ConnectionDiagnostics>& diagnostics() const { return diagnostics_; }
    // What the last press came to, of the kind that says how to show it.
    const std::optional<widgets::Message>& message() const { return status_line_; }
    std::optional<std::string> status_line() const { return widgets::text_of(status_line_); }
    // What the last press of "Open sign-in page" came to, shown under it.
    std::optional<std::string> portal_line() const { return widgets::text_of(portal_line_); }
    // That line tells a failure, shown in the error style.
    bool portal_line_is_failure() const { return portal_line_ && portal_line_->is_error(); }
    const std::optional<std::string>& expanded_network() const { return expanded_; }
    const std::optional<std::string>& policy_selection() const { return policy_selection_; }
    const std::optional<std::string>& ipv4_selection() const { return ipv4_selection_; }
    // The saved profile whose forgetting awaits a second click.
    const std::optional<std::string>& forget_pending() const { return forget_pending_; }
    // The control at this form key has a change out on the worker.
    bool in_flight(std::string_view key) const;
    const std::vector<std::string>& joins_in_flight() const { return joins_; }
    // Workers started whose result has not been taken yet.
    std::size_t jobs_running() const { return jobs_running_; }
    bool qr_shown() const { return qr_shown_; }
    bool policy_editor_open() const { return policy_editor_; }
    bool enterprise_editor_open() const { return enterprise_editor_; }

    // The password buffers the view's fields edit. Each kind of secret has
    // its own store, so no network name can reach another kind's secret.
    SecretBuffer wifi_password(const std::string& ssid) const;
    const SecretBuffer& hotspot_password() const { return hotspot_password_; }
    const SecretBuffer& mobile_pin() const { return mobile_pin_; }
    const SecretBuffer& enterprise_password() const { return enterprise_password_; }

private:
    using Op = actions::NetworkOperation;
    using Asked = std::optional<vesk::AskedClock::time_point>;
    using Worker = ServiceWorker<collab_doc::Document&, const FrameCells&>;

    // Everything the pane shows of the machine, as one read gave it.
    struct Snapshot {
        vesk::Result<bool> wifi;
        vesk::Result<std::vector<os_actions::network::WifiNetwork>> networks;
        vesk::Result<std::optional<os_actions::network::WiredState>> wired;
        vesk::Result<os_actions::network::RadioState> radios;
        vesk::Result<std::uint8_t> connectivity;
        vesk::Result<std::vector<os_actions::network::SavedProfile>> profiles;
        std::map<std::string, os_actions::network::ProfileSettings> settings;
        vesk::Result<std::vector<os_actions::network::VpnConnection>> vpns;
        vesk::Result<std::vector<os_actions::modem::MobileSim>> sims;
        vesk::Result<std::vector<os_actions::network::HotspotClient>> clients;
    };
    static Snapshot read_snapshot(const NetworkServices& services);
    // Takes a snapshot's state; with `into_form` the switches and rows of
    // the form follow it too (after a refresh).
    void take_snapshot(collab_doc::Document& form, Snapshot snapshot, bool into_form = true);
    // Makes `call` on the worker, then reads the state again; `done` gets
    // the call's result on the interface thread, after the state is taken.
    // `asked`: when the change was asked for, when that was before now.
    template <typename Call, typename Done>
    void request(Call call, Done done, std::optional<vesk::AskedClock::time_point> asked = std::nullopt)
    {
        SnapshotRequest::make(*this, worker_, services_, std::move(call), std::move(done), asked);
    }
    friend struct SnapshotRequest;
    // Reads the state again on the worker.
    void reread();
    // Reads the state on the worker as the check of an operation asked at
    // `asked` (now when none): the reading counts against that operation's
    // one time-out. `done` runs after the state is taken.
    void read_then(std::function<void(const JobScope&, collab_doc::Document&, const FrameCells&)> done, Asked asked);
    // The sentence a request against unknown state fails with.
    std::string unavailable_sentence() const;
    void refuse(const FrameCells& cells, const Op& operation, std::string message);
    // A switch's change failed while it stood at `before`: the error stays
    // through readings of the service until that state changes, or the
    // person closes it.
    void fail_switch(const FrameCells& cells, const Op& operation, std::string_view key, bool before,
                     std::string message);
    // After a reading: the failure shown goes once its switch's state is
    // another than when it failed.
    void drop_failure_once_changed();
    // A change that ended before the page received it (its check against
    // the service failed or did not answer) is said here as the switch's
    // failure, and a switch flipped for it shows the state in force again.
    void say_failure_before_pane(collab_doc::Document& form, const FrameCells& cells);
    // How a switch is named: in its outcome ("Hotspot"), in a failure ("the
    // hotspot") and in the log ("hotspot", the machine's action).
    struct SwitchWords {
        std::string_view subject;
        std::string_view what;
        std::string_view op;
    };
    // Sends a switch's change to the machine on the worker.
    // `asked`: when the change was asked for; its one time-out counts from
    // then.
    void dispatch_switch(const Op& operation, std::string_view key, const SwitchWords& words, bool requested,
                         vesk::Status (os_actions::Dispatcher::*set)(bool), Asked asked);
    // The state a switch's key stands for.
    bool switch_state(std::string_view key) const;
    // The switches show the state taken, except one whose change is still
    // out.
    void follow_switches(collab_doc::Document& form) const;
    // The control at `key` waits for the worker's answer, and shows it.
    void mark_in_flight(std::string_view key);
    void clear_in_flight(std::string_view key);

    void seed(collab_doc::Document& form);
    void seed_profile(collab_doc::Document& form, const os_actions::network::SavedProfile& profile);
    // `asked`: when the command's caller asked for it.
    void take_command(collab_doc::Document& form, const FrameCells& cells, const Op& operation, Asked asked);
    void report(const FrameCells& cells, const Op& operation, Outcome outcome) const;

    // Device-local handlers. `asked`: when the change they make was asked
    // for, when before now (a command read against the machine first).
    void apply_power(collab_doc::Document& form, const FrameCells& cells, Asked asked = std::nullopt);
    void apply_radios(collab_doc::Document& form, const FrameCells& cells, Asked asked = std::nullopt);
    void apply_refresh(collab_doc::Document& form, const FrameCells& cells);
    void apply_diagnostics(collab_doc::Document& form, const FrameCells& cells);
    // Worker results.
    void drain_jobs(collab_doc::Document& form);
    void receive_chooser(collab_doc::Document& form);

    // Wi-Fi join.
    // The rows' presses are among `control_keys`: with thousands of
    // networks in range, only the pressed ones are looked at.
    void apply_wifi_rows(collab_doc::Document& form, const std::vector<std::string>& control_keys);
    void expand(collab_doc::Document& form, std::optional<std::string> ssid);
    void start_join(const os_actions::network::WifiNetwork& network, std::optional<vesk::SecretString> password,
                    bool look_up_first);

    // Saved profiles, policy and IPv4.
    void apply_profile_rows(collab_doc::Document& form);
    void apply_selections(collab_doc::Document& form);
    void apply_ipv4(collab_doc::Document& form);
    void apply_policy_editor(collab_doc::Document& form);
    void apply_policy(collab_doc::Document& form);
    void reselect_profiles();

    // Hotspot, mobile broadband, enterprise Wi-Fi, VPN, sign-in page.
    void apply_hotspot(collab_doc::Document& form);
    void apply_mobile_profile(collab_doc::Document& form);
    void apply_sim_unlock(collab_doc::Document& form);
    void apply_enterprise(collab_doc::Document& form);
    void apply_vpn(collab_doc::Document& form);
    void apply_captive_portal(collab_doc::Document& form);
    void open_vpn_tool(std::optional<std::string> connection);
    void read_hotspot_form(const collab_doc::Document& form);

    NetworkServices services_;
    network_jobs::ChannelRef jobs_;

    std::vector<os_actions::network::WifiNetwork> wifi_;
    // The networks in the machine's order, and how the list is held.
    std::vector<os_actions::network::WifiNetwork> wifi_read_;
    HeldOrder wifi_order_;
    std::vector<os_actions::network::SavedProfile> profiles_;
    std::map<std::string, os_actions::network::ProfileSettings> settings_;
    std::vector<os_actions::modem::MobileSim> sims_;
    std::vector<VpnEntry> vpns_;
    std::vector<os_actions::network::HotspotClient> clients_;
    os_actions::network::WiredState wired_;
    os_actions::network::RadioState radios_;
    bool wifi_enabled_ = false;
    std::uint8_t connectivity_ = 0;
    std::optional<os_actions::network::ConnectionDiagnostics> diagnostics_;

    std::vector<std::string> joins_;
    std::optional<std::string> expanded_;
    std::optional<std::string> policy_selection_;
    std::optional<std::string> ipv4_selection_;
    std::optional<std::string> forget_pending_;
    std::string hotspot_name_{default_hotspot_name};
    std::string hotspot_band_ = "Automatic";
    // What the last press came to; its kind says how it shows, so the page
    // never guesses it from the words.
    std::optional<widgets::Message> status_line_;
    // The failed change of a switch the status line tells, with the state
    // the switch stood at.
    struct SwitchFailure {
        widgets::Message message;
        std::string key;
        bool before = false;
    };
    std::optional<SwitchFailure> switch_failure_;
    std::optional<widgets::Message> portal_line_;
    // The network whose row asks for its password, and the line that asked.
    struct PasswordPrompt {
        std::string ssid;
        std::string line;
    };
    std::optional<PasswordPrompt> password_prompt_;

    std::map<std::string, SecretBuffer, std::less<>> wifi_passwords_;
    SecretBuffer hotspot_password_;
    SecretBuffer mobile_pin_;
    SecretBuffer enterprise_password_;

    struct ChooserChannel;
    std::shared_ptr<ChooserChannel> chooser_;

    std::size_t jobs_running_ = 0;
    std::shared_ptr<WakeSlot> wake_slot_ = std::make_shared<WakeSlot>();
    Worker worker_;
    ServiceRecovery recovery_;
    bool reading_ = true;
    std::optional<std::string> unavailable_;
    // Form keys of the controls whose change is out on the worker: they
    // keep the requested value against fresh reads and stay disabled.
    std::vector<std::string> in_flight_;
    bool seed_pending_ = true;
    bool qr_shown_ = false;
    bool policy_editor_ = false;
    bool enterprise_editor_ = false;
    bool rebuild_ = false;
};

} // namespace settings::panes
