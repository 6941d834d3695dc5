#pragma once

// The state of the Power pane and what it does in a synchronisation: seeding
// its form document, taking power commands, the four handlers (profile,
// charge cap, timeouts, actions) and writing the live values back. Widgets
// live in the view; this part reads and writes the form document, the
// service layer, the "power" preferences and the cells.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/system_operations.hpp"
#include "collab_doc/document.hpp"
#include "os_actions/battery.hpp"
#include "os_actions/power.hpp"
#include "widgets/message.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/service_recovery.hpp"
#include "panes/shared/service_worker.hpp"
#include "prefs/prefs.hpp"
#include "vesk_power_mgmt/history.hpp"

namespace os_actions {
class Dispatcher;
struct Services;
} // namespace os_actions

namespace settings::panes::power {

// What the pane reads and changes. Any member may be missing (no machine):
// the pane then shows what it can and every change that needs the missing
// service fails with a sentence saying so.
struct PowerSources {
    std::shared_ptr<os_actions::power::Power> power;
    std::shared_ptr<os_actions::battery::Battery> battery;
    std::shared_ptr<vesk_power_mgmt::history::BatteryHistory> history;
    std::shared_ptr<os_actions::Dispatcher> dispatcher;
    // Reads the "power" section of the preference document.
    std::function<prefs::PowerPrefs()> load_prefs;
    // Writes the members a change names into the "power" section as it is
    // stored, deciding there whether they change anything; run off the
    // interface thread. The failure text otherwise.
    std::function<vesk::Result<prefs::Written<prefs::PowerPrefs>>(const prefs::MemberChanges<prefs::PowerPrefs>&)>
        write_prefs;

    // Over the application's services and its preference document.
    static PowerSources from_services(const os_actions::Services* services);
};

class PowerModel {
public:
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Power;

    // Reads the preferences, which need no service and are shown at once,
    // and asks for the profiles on one worker and the battery (with its
    // devices and charge capability), then its history, on another, so a
    // stuck service costs the page one time-out; writes nothing. A service
    // that could not be read is asked again in the background, and read
    // afresh once it answers otherwise.
    explicit PowerModel(PowerSources sources);

    PowerModel(const PowerModel&) = delete;
    PowerModel& operator=(const PowerModel&) = delete;

    // One synchronisation on the pane's form: the seed, the command intake,
    // the handlers or the write-back. `control_keys` are the keys the pane's
    // own controls wrote since the last synchronisation: their operation is
    // on its way through the action host, so they are not written back yet.
    void sync(collab_doc::Document& form, const FrameCells& cells, const std::vector<std::string>& control_keys);

    // The handlers, each acting on differences between the form and the
    // applied values. A profile or a charge cap is asked of its service on
    // the worker; its outcome is reported when the service has answered.
    // `commanded`: an operation asks for the value the form holds, even one
    // this page read as in force; the service's job decides.
    void apply_profile(collab_doc::Document& form, const FrameCells& cells, bool commanded = false);
    void apply_charge_limit(collab_doc::Document& form, const FrameCells& cells, bool commanded = false);
    void apply_timeouts(collab_doc::Document& form, const FrameCells& cells);
    void apply_actions(collab_doc::Document& form, const FrameCells& cells);

    const os_actions::battery::BatteryInfo& battery() const { return battery_; }
    const std::vector<os_actions::battery::PowerDevice>& devices() const { return devices_; }
    const std::vector<vesk_power_mgmt::history::BatterySample>& history() const { return history_; }
    const std::vector<os_actions::power::PowerProfile>& profiles() const { return profiles_; }
    os_actions::power::PowerProfile current_profile() const { return current_profile_; }
    const std::optional<os_actions::battery::ChargeCapability>& charge_capability() const { return capability_; }
    // Why the charge control could not be read: the battery service did
    // not say, so nothing is known of the hardware.
    const std::optional<std::string>& charge_capability_unread() const { return capability_unread_; }
    // What the last change of the charge cap and of the profile came to.
    const std::optional<widgets::Message>& charge_message() const { return charge_message_; }
    const std::optional<widgets::Message>& profile_message() const { return profile_message_; }
    // Why the profiles could not be read, for as long as the page shows.
    const std::optional<std::string>& profile_read_notice() const { return profile_read_notice_; }
    // Why the last change was not kept, until a later change is saved.
    // Why the last preference change could not be saved.
    const std::optional<widgets::Message>& save_message() const { return save_message_; }
    // A preference change is on its way to the preference document: its
    // control shows the value asked for until the answer comes.
    bool saving() const { return !saving_keys_.empty(); }
    const prefs::PowerPrefs& prefs() const { return prefs_; }
    const prefs::PowerPrefs& applied() const { return applied_; }

    // Reads and clears the rebuild flag.
    bool take_rebuild() { return std::exchange(rebuild_, false); }
    // The "power" section as the window last read it from the document:
    // shown at the next synchronisation for every setting whose own change
    // is not on its way.
    void follow_stored(const prefs::PowerPrefs& stored)
    {
        if (stored != applied_)
            read_ = stored;
    }

    // A service has not answered yet.
    bool reading() const { return profile_reading_ || battery_reading_ || history_reading_; }
    // The power-profile service has not answered yet.
    bool profile_reading() const { return profile_reading_; }
    // The battery service has not answered yet: the battery, its devices and
    // charge capability are not known.
    bool battery_reading() const { return battery_reading_; }
    // The charge history has not been read yet.
    bool history_reading() const { return history_reading_; }
    // Why the profile in force is unknown; nothing is offered against it.
    const std::optional<std::string>& profile_unreadable() const { return profile_unreadable_; }
    // The profile asked of the service and not answered yet.
    const std::optional<os_actions::power::PowerProfile>& profile_switching() const { return profile_switching_; }
    // The charge cap asked of the battery and not answered yet.
    const std::optional<std::uint32_t>& charge_cap_pending() const { return cap_pending_; }
    void set_wake(const std::function<void()>& wake)
    {
        profile_worker_.set_wake(wake);
        battery_worker_.set_wake(wake);
        save_worker_.set_wake(wake);
        wake_slot_->set(wake);
    }
    // For tests: waits up to `limit` until the services have answered; the
    // answer is taken at the next synchronisation.
    bool wait_for_service(std::chrono::milliseconds limit) const
    {
        return wait_all_idle(limit, profile_worker_, battery_worker_, save_worker_);
    }
    // For tests: waits up to `limit` until every preference change was
    // written; its answer is taken at the next synchronisation.
    bool wait_for_saves(std::chrono::milliseconds limit) const { return save_worker_.wait_idle(limit); }

    // One preference change on its way to the preference document.
    struct Change;

private:
    struct ProfileReading;
    struct BatteryReading;

    static ProfileReading read_profiles(const PowerSources& sources);
    static BatteryReading read_battery(const PowerSources& sources);
    // Ask each service on its worker; what they answer is taken in a
    // synchronisation.
    void read_profiles_on_worker();
    void read_battery_on_worker();
    void take_profiles(collab_doc::Document& form, const ProfileReading& reading);
    void take_battery(collab_doc::Document& form, const BatteryReading& reading);
    void take_history(std::vector<vesk_power_mgmt::history::BatterySample> history);
    // Whether the command waiting in the cell needs a reading that has not
    // come yet: it stays there, to be judged against what the service says.
    bool command_waits(const FrameCells& cells) const;

    void seed(collab_doc::Document& form);
    void take_command(collab_doc::Document& form, const FrameCells& cells, const actions::PowerOperation& operation);
    // The preference change a command asks for; none for the profile and
    // the charge cap.
    std::optional<Change> preference_change(const actions::PowerOperation& operation) const;
    void write_back(collab_doc::Document& form, const std::vector<std::string>& skipped);
    // Hands a preference change to the save worker: its control shows the
    // value asked for meanwhile, and the answer decides what the pane shows
    // and reports.
    void commit(collab_doc::Document& form, const FrameCells& cells, Change change);
    // The answer of the preference document, taken on the interface thread.
    // `job`: the job that wrote it, none when it could not be asked.
    void take_saved(collab_doc::Document& form, const FrameCells& cells, const Change& change,
                    const vesk::Result<prefs::Written<prefs::PowerPrefs>>& written, const JobScope* job);
    bool saving(std::string_view form_key) const;
    void report(const FrameCells& cells, const actions::PowerOperation& operation, const Outcome& outcome) const;
    // The service's answer to a profile switch or a charge cap, taken on
    // the interface thread; `job`, the job that asked, none when the
    // service could not be asked.
    void take_profile_switch(collab_doc::Document& form, const FrameCells& cells,
                             const actions::PowerOperation& operation, const vesk::Status& done, bool already,
                             const JobScope* job);
    void take_charge_limit(collab_doc::Document& form, const FrameCells& cells, const actions::PowerOperation& operation,
                           std::uint32_t percent, const vesk::Result<os_actions::battery::ChargeCapability>& done,
                           const std::optional<os_actions::battery::BatteryInfo>& battery, bool already,
                           const JobScope* job);

    PowerSources sources_;
    os_actions::battery::BatteryInfo battery_;
    std::vector<os_actions::battery::PowerDevice> devices_;
    std::vector<vesk_power_mgmt::history::BatterySample> history_;
    std::vector<os_actions::power::PowerProfile> profiles_;
    std::optional<os_actions::battery::ChargeCapability> capability_;
    std::optional<std::string> capability_unread_;
    std::optional<widgets::Message> charge_message_;
    std::optional<widgets::Message> profile_message_;
    std::optional<std::string> profile_read_notice_;
    std::optional<widgets::Message> save_message_;
    prefs::PowerPrefs prefs_;
    prefs::PowerPrefs applied_;
    std::optional<prefs::PowerPrefs> read_;
    // Shows the stored section in every preference control whose change is
    // not on its way.
    void show_stored(collab_doc::Document& form);
    os_actions::power::PowerProfile current_profile_ = os_actions::power::PowerProfile::Balanced;
    os_actions::power::PowerProfile applied_profile_ = os_actions::power::PowerProfile::Balanced;
    std::optional<std::string> profile_unreadable_;
    std::optional<os_actions::power::PowerProfile> profile_switching_;
    std::optional<std::uint32_t> cap_pending_;
    // The keys of the operations whose change is out on the worker: their
    // outcome comes with the service's answer.
    std::vector<std::string> writes_out_;
    // The form keys whose preference change is out on the save worker.
    std::vector<std::string> saving_keys_;
    // One worker per service, so a stuck one holds only its own part: the
    // profiles and their switches; the battery, its history and the charge
    // cap (UPower and the kernel's thresholds); and the preference document,
    // whose lock another program may hold.
    ServiceWorker<collab_doc::Document&, const FrameCells&> profile_worker_;
    ServiceWorker<collab_doc::Document&, const FrameCells&> battery_worker_;
    ServiceWorker<collab_doc::Document&, const FrameCells&> save_worker_{
        std::chrono::milliseconds(0), ServiceWorker<collab_doc::Document&, const FrameCells&>::Queued::Run};
    // Each service that could not be read is asked again until it answers
    // otherwise.
    std::shared_ptr<WakeSlot> wake_slot_ = std::make_shared<WakeSlot>();
    std::optional<ServiceRecovery> profile_recovery_;
    std::optional<ServiceRecovery> battery_recovery_;
    bool profile_reading_ = true;
    bool battery_reading_ = true;
    bool history_reading_ = true;
    bool seed_pending_ = true;
    bool rebuild_ = false;
};

} // namespace settings::panes::power
