/*
 * Keeps the Power pane's form in step with the preference document, the power-profile service and
 * the battery service. Reads and writes of the services, and preference writes, run as worker
 * jobs; each returns a closure that sync later runs against the form, so the jobs themselves
 * change no model state. sync takes finished jobs, fills or refreshes the form, takes a waiting
 * command, and then compares the form with the applied values to find edits. An edit or command
 * becomes an operation whose key stays in writes_out_ while its job is out, until a take_ method
 * reports the outcome.
 */
#include "panes/power/power_model.hpp"

#include <algorithm>
#include <atomic>
#include <utility>
#include <variant>

#include "actions/operation_encoding.hpp"
#include "base/log.hpp"
#include "base/service_failure.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/services.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/power/power_labels.hpp"
#include "prefs/prefs.hpp"

namespace settings::panes::power {

namespace {

using Op = actions::PowerOperation;
using os_actions::power::PowerProfile;
using prefs::PowerAction;
using prefs::PowerPrefs;

constexpr std::string_view no_profile_service = "the power-profile service is not available";
constexpr std::string_view not_saved = "Power preference was not saved: ";

// The gate, the reported outcome and writes_out_ all know an operation by this key, so they must
// get it from the same place.
std::string operation_key(const Op& operation) { return actions::operation_key(actions::power_operation_id, operation); }

// A label control's value: a string scalar, rewritten only when it differs,
// so an unchanged control makes no change in the document.
void put_label(collab_doc::Document& form, std::string_view key, std::string_view label)
{
    if (fields::read_text(form, key) == label)
        return;
    (void)form.put(collab_doc::ObjId{}, key, std::string(label));
}

bool skipped(const std::vector<std::string>& keys, std::string_view key)
{
    return std::ranges::find(keys, key) != keys.end();
}

// The idle timeouts, in the order their handler takes them.
struct MinutesSetting {
    std::string_view key;
    // The rows this control offers, used both to show a number and to turn a label back into one.
    std::span<const MinutesLabel> table;
    std::string_view fallback;
    // The record member behind the control. Holding it as a member pointer lets one loop serve all
    // six rows.
    std::uint32_t PowerPrefs::*field;
    // "default", "saver", ... for the suspend timeouts; empty otherwise.
    std::string_view profile;
    std::string_view message;
    // What a request for the value in force is told: this, " is already "
    // and the label.
    std::string_view subject;
};

// Positions matter: preference_change takes row 0 for blank and row 1 for lock, and
// suspend_setting ends at row 5, so a new row must not shift these. The rows have static lifetime,
// which the show functions of a change depend on because they keep a reference to their row.
const MinutesSetting minutes_settings[] = {
    {keys::blank, blank_and_lock_table, blank_fallback, &PowerPrefs::blank_minutes, "", "Screen blank timeout saved.",
     "The screen blank timeout"},
    {keys::lock, blank_and_lock_table, lock_fallback, &PowerPrefs::lock_minutes, "", "Automatic lock timeout saved.",
     "The automatic lock timeout"},
    {keys::suspend, suspend_table, suspend_fallback, &PowerPrefs::suspend_minutes, "default", "Suspend timeout saved.",
     "The suspend timeout"},
    {keys::saver_suspend, suspend_table, suspend_fallback, &PowerPrefs::saver_suspend_minutes, "saver",
     "saver suspend timeout saved.", "The Power Saver suspend timeout"},
    {keys::balanced_suspend, suspend_table, suspend_fallback, &PowerPrefs::balanced_suspend_minutes, "balanced",
     "balanced suspend timeout saved.", "The Balanced suspend timeout"},
    {keys::performance_suspend, suspend_table, suspend_fallback, &PowerPrefs::performance_suspend_minutes,
     "performance", "performance suspend timeout saved.", "The Performance suspend timeout"},
};

// Picks the operation by form key. A key other than blank and lock is taken for a suspend timeout,
// told apart by the profile name: the saver row with "10 minutes" gives SetSuspendTimeout{"saver",
// "10 minutes"}.
Op minutes_operation(const MinutesSetting& setting, std::string label)
{
    if (setting.key == keys::blank)
        return Op::SetBlankTimeout{std::move(label)};
    if (setting.key == keys::lock)
        return Op::SetLockTimeout{std::move(label)};
    return Op::SetSuspendTimeout{std::string(setting.profile), std::move(label)};
}

// Formats the record's number with the row's own table and fallback, so a suspend timeout of 7
// minutes, which has no row, reads "15 minutes".
std::string_view minutes_label_of(const MinutesSetting& setting, const PowerPrefs& record)
{
    return minutes_label(setting.table, record.*setting.field, setting.fallback);
}

// The suspend timeout a profile name of an operation sets. Names other than
// these four are refused by the application before they reach the pane.
const MinutesSetting* suspend_setting(std::string_view profile)
{
    // The blank and lock rows carry an empty profile and have to be passed over, or an empty name
    // would pick the blank row.
    for (const auto& setting : minutes_settings)
        if (!setting.profile.empty() && setting.profile == profile)
            return &setting;
    return &minutes_settings[5];
}

// One control for what a power event does, with the member behind it and the texts its change can
// end with.
struct ActionSetting {
    std::string_view key;
    PowerAction PowerPrefs::*field;
    std::string_view message;
    // Completed with " is already " and the label, as in "The lid-close action is already
    // Suspend."
    std::string_view subject;
};

// preference_change picks these rows by position: 0 for the lid, 1 for the power key, 2 for the
// critical battery. Reordering them would send a command to the wrong member.
const ActionSetting action_settings[] = {
    {keys::lid, &PowerPrefs::lid_close_action, "Lid-close action saved.", "The lid-close action"},
    {keys::power_key, &PowerPrefs::power_key_action, "Power-key action saved.", "The power-key action"},
    {keys::critical, &PowerPrefs::critical_action, "Critical-battery action saved.", "The critical-battery action"},
};

// The critical-battery action is what remains after the two tests, so a further row would need a
// test of its own.
Op action_operation(const ActionSetting& setting, std::string label)
{
    if (setting.key == keys::lid)
        return Op::SetLidAction{std::move(label)};
    if (setting.key == keys::power_key)
        return Op::SetPowerKeyAction{std::move(label)};
    return Op::SetCriticalAction{std::move(label)};
}

} // namespace

// One preference change on its way to the preference document.
struct PowerModel::Change {
    // Its key is what the gate is asked about and what the outcome is reported under.
    Op operation;
    // The form key of the control that shows it.
    std::string_view key;
    // The one member it sets.
    prefs::MemberChanges<PowerPrefs> members;
    // Shows a record's value under the change's form key.
    std::function<void(collab_doc::Document&, const PowerPrefs&)> show;
    // What a change made says, and what one that found the value stored
    // already says.
    std::string message;
    std::string already;
};

namespace {

using Change = PowerModel::Change;

// The number is what gets stored and the label is what the operation and the texts carry, so both
// must come from the same table row. The setting must be a row of minutes_settings and not a local
// copy, because the show function refers to it long after this call has returned.
Change minutes_change(const MinutesSetting& setting, std::uint32_t minutes, const std::string& label)
{
    return Change{minutes_operation(setting, label), setting.key,
                  prefs::MemberChanges<PowerPrefs>{}.set(setting.field, minutes),
                  [&setting](collab_doc::Document& doc, const PowerPrefs& record) {
                      put_label(doc, setting.key, minutes_label_of(setting, record));
                  },
                  std::string(setting.message), std::string(setting.subject) + " is already " + label + "."};
}

// Built like minutes_change, and with the same need for a row of the static table.
Change action_change(const ActionSetting& setting, PowerAction action, const std::string& label)
{
    return Change{action_operation(setting, label), setting.key,
                  prefs::MemberChanges<PowerPrefs>{}.set(setting.field, action),
                  [&setting](collab_doc::Document& doc, const PowerPrefs& record) {
                      put_label(doc, setting.key, action_label(record.*setting.field));
                  },
                  std::string(setting.message), std::string(setting.subject) + " is already " + label + "."};
}

// The switch has no table row, so the text for an unchanged value is chosen by the state asked
// for.
Change auto_suspend_change(bool enabled)
{
    return Change{Op{Op::SetAutoSuspend{enabled}}, keys::auto_suspend,
                  prefs::MemberChanges<PowerPrefs>{}.set(&PowerPrefs::auto_suspend, enabled),
                  [](collab_doc::Document& doc, const PowerPrefs& record) {
                      fields::put_bool(doc, keys::auto_suspend, record.auto_suspend);
                  },
                  "Automatic suspend preference saved.",
                  enabled ? "Automatic suspend is already on." : "Automatic suspend is already off."};
}

} // namespace

// Binds the pane to the running services. With null services the matching sources stay empty, and
// the model tests each of them before use; the two preference functions are set either way because
// they need no service.
PowerSources PowerSources::from_services(const os_actions::Services* services)
{
    PowerSources sources;
    if (services != nullptr) {
        sources.power = services->power;
        sources.battery = services->battery;
        sources.history = services->battery_history;
        sources.dispatcher = services->dispatcher;
    }
    sources.load_prefs = [] { return prefs::in_force().power; };
    sources.write_prefs = [](const prefs::MemberChanges<PowerPrefs>& changes)
        -> vesk::Result<prefs::Written<PowerPrefs>> {
        // The path is looked up again for each write. Without one the write fails, and take_saved
        // then shows the stored value again and reports the reason.
        auto path = prefs::settings_path();
        if (!path)
            return vesk::fail("no configuration folder is known");
        return prefs::write_members(*path, changes);
    };
    return sources;
}

// What the power-profile service answered, read on its worker.
struct PowerModel::ProfileReading {
    // Empty when the profile could not be read; the list below is then empty too and unreadable
    // holds the reason.
    std::optional<PowerProfile> current;
    std::vector<PowerProfile> profiles;
    std::vector<vesk::Error> failures;
    std::optional<std::string> unreadable;
};

// What the battery service answered, read on its worker.
struct PowerModel::BatteryReading {
    os_actions::battery::BatteryInfo battery;
    std::vector<os_actions::battery::PowerDevice> devices;
    // Holds an error when a request failed and an empty optional when there is no capability to
    // tell of. If the battery itself could not be read this stays as it starts, since that failure
    // is already told by battery.unreadable.
    vesk::Result<std::optional<os_actions::battery::ChargeCapability>> capability;
};

// Uses nothing but its arguments, so it can run on the worker. It ends in one of three ways: a
// profile with the list on offer, a profile with a failure in place of the list, or no profile at
// all. Only the last sets unreadable.
PowerModel::ProfileReading PowerModel::read_profiles(const PowerSources& sources)
{
    ProfileReading reading;
    if (!sources.power) {
        // An absent service is recorded in the same way as one that failed, so take_profiles needs
        // no separate case for it.
        reading.failures.push_back(vesk::unreachable_error(vesk::services::power_profiles, vesk::ErrorKind::Absent));
        reading.unreadable = reading.failures.back().text;
        return reading;
    }
    if (auto read = sources.power->get_power_profile())
        reading.current = *read;
    else {
        reading.failures.push_back(read.error());
        reading.unreadable = read.error().text;
    }
    // A service that could not tell its profile is not asked again.
    if (reading.current) {
        if (auto available = sources.power->available_power_profiles())
            reading.profiles = std::move(*available);
        else
            reading.failures.push_back(available.error());
    }
    return reading;
}

// Makes each request only if the one before it was answered. A device list that fails therefore
// also stands as the reason why the charge capability is unknown.
PowerModel::BatteryReading PowerModel::read_battery(const PowerSources& sources)
{
    BatteryReading reading;
    if (!sources.battery) {
        reading.battery.unreadable = vesk::unreachable_text(vesk::services::battery, vesk::ErrorKind::Absent);
        return reading;
    }
    reading.battery = os_actions::battery::BatteryInfo::from_system(*sources.battery);
    // A battery service that could not be read is not asked again, and
    // one that stops answering on the way is not asked further.
    if (reading.battery.unreadable)
        return reading;
    auto devices = sources.battery->power_devices();
    if (!devices) {
        reading.capability = std::unexpected(devices.error());
        return reading;
    }
    reading.devices = std::move(*devices);
    reading.capability = sources.battery->charge_capability();
    return reading;
}

// The preferences are loaded here and now, while the service reads are only posted. A recovery
// exists only for a service the sources hold, which is why the later uses test for it.
PowerModel::PowerModel(PowerSources sources) : sources_(std::move(sources))
{
    if (sources_.load_prefs)
        prefs_ = sources_.load_prefs();
    // The comparison base starts as the default record; the first
    // synchronisation makes it the stored one.
    applied_ = PowerPrefs{};
    if (sources_.power)
        profile_recovery_.emplace(answered([power = sources_.power] { return power->get_power_profile(); }),
                                  sources_.power->presence(), wake_slot_);
    if (sources_.battery)
        battery_recovery_.emplace(answered([battery = sources_.battery] { return battery->power_devices(); }),
                                  sources_.battery->presence(), wake_slot_);
    read_profiles_on_worker();
    read_battery_on_worker();
}

// The job works on its own copy of the sources. A repeated read does not set profile_reading_
// again, so until the new answer arrives the pane goes on with the last one and still accepts a
// switch.
void PowerModel::read_profiles_on_worker()
{
    using Finish = decltype(profile_worker_)::Finish;
    profile_worker_.post([model = this, sources = sources_]() -> Finish {
        auto reading = read_profiles(sources);
        return [model, reading](collab_doc::Document& form, const FrameCells&) { model->take_profiles(form, reading); };
    });
}

void PowerModel::read_battery_on_worker()
{
    using Finish = decltype(battery_worker_)::Finish;
    // The history comes from the battery service too: one that could not
    // be read for the battery is not asked again for its history.
    auto battery_unread = std::make_shared<std::atomic<bool>>(false);
    battery_worker_.post([model = this, sources = sources_, battery_unread]() -> Finish {
        auto reading = read_battery(sources);
        battery_unread->store(reading.battery.unreadable.has_value());
        return [model, reading](collab_doc::Document& form, const FrameCells&) { model->take_battery(form, reading); };
    });
    // Has to follow the battery job on the same worker, because the shared flag is false until
    // that job stores into it. When the history is not asked for, an empty list is still handed
    // over, so take_history runs and ends the waiting state.
    battery_worker_.post([model = this, history = sources_.history, battery_unread]() -> Finish {
        std::vector<vesk_power_mgmt::history::BatterySample> samples;
        if (history && !battery_unread->load())
            samples = history->load_battery_history();
        // The closure is mutable so that it can move the samples out instead of copying them,
        // which means it can deliver them only once.
        return [model, samples = std::move(samples)](collab_doc::Document&, const FrameCells&) mutable {
            model->take_history(std::move(samples));
        };
    });
}

// Makes a reading the pane's state, both for the first read and for one repeated after the service
// changed its answer.
void PowerModel::take_profiles(collab_doc::Document& form, const ProfileReading& reading)
{
    // From here on apply_profile acts on the form and command_waits no longer holds back a profile
    // command.
    profile_reading_ = false;
    rebuild_ = true;
    profiles_ = reading.profiles;
    // The profile in force is added when the list lacks it or could not be read. With Balanced and
    // Performance on offer and Power Saver in force, the pane ends up with all three.
    if (reading.current && std::ranges::find(profiles_, *reading.current) == profiles_.end())
        profiles_.push_back(*reading.current);
    // When read_profiles got no profile the list is empty as well, so this becomes Balanced. It is
    // a placeholder only: the label is left empty below while profile_unreadable_ is set.
    current_profile_ = reading.current ? *reading.current : profiles_.empty() ? PowerProfile::Balanced : profiles_.front();
    // The comparison base has to move together with the label, or apply_profile would take the
    // freshly read profile for a user's choice and ask for a switch.
    applied_profile_ = current_profile_;
    profile_unreadable_ = reading.unreadable;
    // Hands over the failure now on show, or none after a good reading, so that a later answer can
    // be told apart from it.
    if (profile_recovery_)
        profile_recovery_->follow(reading.unreadable);
    profile_read_notice_.reset();
    // One failure at most: a service that could not tell its profile is
    // asked nothing more. Its kind says whether it is absent or silent.
    if (!reading.failures.empty()) {
        const auto& failure = reading.failures.front();
        profile_read_notice_ = vesk::failure_sentence(reading.current ? "The power profiles on offer could not be read"
                                                                 : "The power profile could not be read",
                                                 failure);
        if (!profile_read_notice_->ends_with('.'))
            *profile_read_notice_ += '.';
    }
    put_label(form, keys::profile, profile_unreadable_ ? "" : profile_label(current_profile_));
}

void PowerModel::take_battery(collab_doc::Document& form, const BatteryReading& reading)
{
    battery_reading_ = false;
    rebuild_ = true;
    battery_ = reading.battery;
    if (battery_recovery_)
        battery_recovery_->follow(battery_.unreadable);
    devices_ = reading.devices;
    // The result is split in two. An error leaves its text in capability_unread_, while an answer
    // without a capability leaves both members empty; take_command uses the difference to explain
    // why a cap was not applied.
    capability_ = reading.capability ? *reading.capability : std::nullopt;
    capability_unread_ = reading.capability ? std::nullopt : std::optional(reading.capability.error().text);
    // Without a capability there is no cap to show, so the form's value is left as it is.
    if (capability_)
        put_label(form, keys::charge_limit, percent_label(capability_->current));
}

void PowerModel::take_history(std::vector<vesk_power_mgmt::history::BatterySample> history)
{
    history_reading_ = false;
    rebuild_ = true;
    history_ = std::move(history);
}

// Looks at the waiting command without taking it. A profile or charge-cap command is held back
// while its service has yet to be read, because take_command would find nothing to check it
// against and fail it. Preference commands do not wait, and a command with another tag is not this
// pane's concern.
bool PowerModel::command_waits(const FrameCells& cells) const
{
    const auto waiting = cells.command_cell().get();
    if (waiting.tag() != tag)
        return false;
    const auto* operation = waiting.get_if<Op>();
    if (operation == nullptr)
        return false;
    if (std::holds_alternative<Op::SetProfile>(operation->value))
        return profile_reading_;
    if (std::holds_alternative<Op::SetChargeLimit>(operation->value))
        return battery_reading_;
    return false;
}

// The steps build on each other. If finished jobs were not taken first, the comparisons at the end
// would run against old values; if the form were not filled before them, they would look for edits
// in controls that had yet to receive their stored values.
void PowerModel::sync(collab_doc::Document& form, const FrameCells& cells, const std::vector<std::string>& control_keys)
{
    profile_worker_.finish(form, cells);
    battery_worker_.finish(form, cells);
    save_worker_.finish(form, cells);
    // A service answers otherwise than the failure shown: read it afresh.
    if (profile_recovery_ && profile_recovery_->take_change())
        read_profiles_on_worker();
    if (battery_recovery_ && battery_recovery_->take_change())
        read_battery_on_worker();
    // The preferences are the user's own and need no service: the form is
    // seeded with them at once. The profile and the charge cap join it
    // when their services answer.
    if (auto read = std::exchange(read_, std::nullopt)) {
        // The exchange empties read_, so a record is taken once. Before the seed it only replaces
        // prefs_, which the seed then shows. Afterwards it becomes the comparison base in the same
        // step in which the form is refreshed, so the new values do not pass for edits.
        prefs_ = *read;
        if (!seed_pending_) {
            applied_ = *read;
            show_stored(form);
            rebuild_ = true;
        }
    }
    // Runs after a waiting record has been taken, so the form is filled from the newest
    // preferences.
    if (seed_pending_) {
        seed(form);
        seed_pending_ = false;
    }

    // A command held back stays in its cell and is looked at again on the next pass.
    if (!command_waits(cells))
        if (auto command = cells.take_command(tag))
            if (const auto* operation = command->get_if<Op>())
                take_command(form, cells, *operation);

    // With no status attached, or one still pending, a difference between form and applied values
    // is a request to act on. Once the status holds an outcome, the form is returned to the
    // applied values instead, except for the controls named in control_keys.
    if (!cells.status_attached() || std::holds_alternative<OperationStatus::Pending>(cells.status_cell().get().value)) {
        apply_profile(form, cells);
        apply_charge_limit(form, cells);
        apply_timeouts(form, cells);
        apply_actions(form, cells);
    } else {
        write_back(form, control_keys);
    }
}

// Fills the form from the loaded preferences and then makes them the comparison base, so that the
// values just written do not count as edits. A profile or charge cap that is not known yet is left
// out, and its take_ method writes it when the answer comes.
void PowerModel::seed(collab_doc::Document& form)
{
    if (!profile_reading_)
        put_label(form, keys::profile, profile_unreadable_ ? "" : profile_label(current_profile_));
    fields::put_bool(form, keys::auto_suspend, prefs_.auto_suspend);
    for (const auto& setting : minutes_settings)
        put_label(form, setting.key, minutes_label_of(setting, prefs_));
    for (const auto& setting : action_settings)
        put_label(form, setting.key, action_label(prefs_.*setting.field));
    if (capability_)
        put_label(form, keys::charge_limit, percent_label(capability_->current));
    applied_ = prefs_;
}

// Turns an operation into the change of one preference member. The result is nullopt for a profile
// or a charge cap, which take_command passes to the apply_ methods, and for a label that has no
// row.
std::optional<PowerModel::Change> PowerModel::preference_change(const Op& operation) const
{
    return std::visit(
        [&](const auto& variant) -> std::optional<Change> {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::SetChargeLimit> || std::is_same_v<V, Op::SetProfile>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<V, Op::SetAutoSuspend>) {
                return auto_suspend_change(variant.enabled);
            } else if constexpr (std::is_same_v<V, Op::SetBlankTimeout> || std::is_same_v<V, Op::SetLockTimeout> ||
                                 std::is_same_v<V, Op::SetSuspendTimeout>) {
                // Blank and lock are fixed positions in minutes_settings and a suspend timeout is
                // found by its profile name. A lock command with "30 minutes" takes row 1 and
                // gives 30 for lock_minutes.
                const MinutesSetting* setting = nullptr;
                if constexpr (std::is_same_v<V, Op::SetBlankTimeout>)
                    setting = &minutes_settings[0];
                else if constexpr (std::is_same_v<V, Op::SetLockTimeout>)
                    setting = &minutes_settings[1];
                else
                    setting = suspend_setting(variant.profile);
                // Labels outside the table were refused before the command
                // was handed over.
                auto minutes = minutes_of(setting->table, variant.label);
                if (!minutes)
                    return std::nullopt;
                return minutes_change(*setting, *minutes, variant.label);
            } else {
                // The critical-battery row stands unless the operation is for the lid or the power
                // key. An operation kind not named in the branches above also lands here, so a new
                // kind needs its own branch before this one.
                const ActionSetting* setting = &action_settings[2];
                if constexpr (std::is_same_v<V, Op::SetLidAction>)
                    setting = &action_settings[0];
                else if constexpr (std::is_same_v<V, Op::SetPowerKeyAction>)
                    setting = &action_settings[1];
                auto action = action_of(variant.action);
                if (!action)
                    return std::nullopt;
                return action_change(*setting, *action, variant.action);
            }
        },
        operation.value);
}

// Carries out one command. A preference goes straight to commit. A profile or charge cap is
// written into the form and then picked up by the same apply_ methods that find a user's edit, so
// both routes pass the same checks.
void PowerModel::take_command(collab_doc::Document& form, const FrameCells& cells, const Op& operation)
{
    // A preference is written as asked: whether it changes anything is
    // decided on the document as stored, not on what this pane read.
    if (auto change = preference_change(operation)) {
        commit(form, cells, std::move(*change));
        return;
    }
    // A profile or a charge cap is asked of its service whatever this page
    // last read: whether it is in force already is decided by the job that
    // makes the change, on what the service says then.
    if (const auto* cap = std::get_if<Op::SetChargeLimit>(&operation.value))
        put_label(form, keys::charge_limit, percent_label(cap->percent));
    else if (const auto* profile = std::get_if<Op::SetProfile>(&operation.value))
        put_label(form, keys::profile, profile->profile);

    // The last argument lets a request for the value already in force go through, so that its
    // caller gets an answer; without a command, a control showing that value asks for nothing.
    apply_profile(form, cells, true);
    apply_charge_limit(form, cells, true);

    // Every taken command ends with an outcome. One the handlers could not
    // act on (a charge cap the battery no longer offers) fails plainly
    // rather than leaving its caller waiting; one out on the worker ends
    // when the service answers.
    const std::string key = operation_key(operation);
    // Still pending while absent from writes_out_ means that the request was neither answered nor
    // sent to a worker by the two calls above.
    if (cells.pending_with(key) && std::ranges::find(writes_out_, key) == writes_out_.end()) {
        std::string message = "Settings could not apply this power change.";
        // The first reason that applies is given: the battery could not be read, its capability
        // could not be read, or this cap is not among those it offers. A profile keeps the general
        // sentence.
        if (const auto* cap = std::get_if<Op::SetChargeLimit>(&operation.value))
            message = battery_.unreadable ? *battery_.unreadable
                      : capability_unread_ ? *capability_unread_
                                           : "Charge cap was not applied: this battery does not offer a " +
                                                 percent_label(cap->percent) + " charge cap.";
        report(cells, operation, Outcome::failure(std::move(message)));
        // Nothing is skipped, so the label this command put into the form is undone as well.
        write_back(form, {});
    }
}

// True while a save for this control is out. The control then shows the requested value, which
// refreshes must not overwrite and the apply_ methods must not send again.
bool PowerModel::saving(std::string_view form_key) const { return std::ranges::find(saving_keys_, form_key) != saving_keys_.end(); }

// Refreshes the preference controls from applied_. Controls with a save of their own are passed
// over, so one setting's answer does not wipe out what another is still waiting for.
void PowerModel::show_stored(collab_doc::Document& form)
{
    if (!saving(keys::auto_suspend))
        fields::put_bool(form, keys::auto_suspend, applied_.auto_suspend);
    for (const auto& setting : minutes_settings)
        if (!saving(setting.key))
            put_label(form, setting.key, minutes_label_of(setting, applied_));
    for (const auto& setting : action_settings)
        if (!saving(setting.key))
            put_label(form, setting.key, action_label(applied_.*setting.field));
}

// Serves after an outcome and after a command that could not be applied, so that a control does
// not go on showing a value that never took effect. Controls named in skip keep what they show.
void PowerModel::write_back(collab_doc::Document& form, const std::vector<std::string>& skip)
{
    // A change out on the worker stays shown until the service answers.
    if (!skipped(skip, keys::profile))
        put_label(form, keys::profile,
                  profile_switching_                       ? profile_label(*profile_switching_)
                  : profile_reading_ || profile_unreadable_ ? ""
                                                           : profile_label(applied_profile_));
    // So does a preference on its way to the document.
    if (!skipped(skip, keys::auto_suspend) && !saving(keys::auto_suspend))
        fields::put_bool(form, keys::auto_suspend, applied_.auto_suspend);
    for (const auto& setting : minutes_settings)
        if (!skipped(skip, setting.key) && !saving(setting.key))
            put_label(form, setting.key, minutes_label_of(setting, applied_));
    for (const auto& setting : action_settings)
        if (!skipped(skip, setting.key) && !saving(setting.key))
            put_label(form, setting.key, action_label(applied_.*setting.field));
    // With 80 in force and 90 on its way this shows "90%"; when cap_pending_ is empty it shows the
    // cap in force.
    if (capability_ && !skipped(skip, keys::charge_limit))
        put_label(form, keys::charge_limit, percent_label(cap_pending_.value_or(capability_->current)));
}

void PowerModel::report(const FrameCells& cells, const Op& operation, const Outcome& outcome) const
{
    (void)cells.report_outcome(operation_key(operation), outcome);
}

// Compares the form's profile with the applied one, checks a request and sends it to the worker. A
// request that is turned away has its label put back, so the next pass does not find the same
// difference again.
void PowerModel::apply_profile(collab_doc::Document& form, const FrameCells& cells, bool commanded)
{
    // One switch at a time: the form shows the one that is out until the
    // service answers.
    if (profile_switching_ || profile_reading_)
        return;
    auto label = fields::read_text(form, keys::profile);
    if (!label)
        return;
    auto profile = profile_of(*label);
    // While the profile is unreadable applied_profile_ is only a placeholder, so a label equal to
    // it still counts as a request and goes on to be answered with the failure.
    if (!profile || (*profile == applied_profile_ && !profile_unreadable_ && !commanded))
        return;
    Op operation{Op::SetProfile{*label}};
    if (!cells.gate_allows(operation_key(operation))) {
        put_label(form, keys::profile, profile_label(applied_profile_));
        return;
    }
    rebuild_ = true;
    if (profile_unreadable_) {
        put_label(form, keys::profile, "");
        report(cells, operation, Outcome::failure(*profile_unreadable_));
        return;
    }
    // The profile in force is in this list even when the service could not tell what it offers, so
    // a request for that one still passes.
    if (std::ranges::find(profiles_, *profile) == profiles_.end()) {
        put_label(form, keys::profile, profile_label(applied_profile_));
        profile_message_ = widgets::Message::error(*label + " is not supported by this device.");
        report(cells, operation, Outcome::failure("Power profile is not supported by this device."));
        return;
    }
    if (!sources_.dispatcher) {
        take_profile_switch(form, cells, operation, vesk::fail(std::string(no_profile_service)), false, nullptr);
        return;
    }
    // The service may be slow or stuck: it is asked on the worker, and the
    // outcome follows its answer.
    profile_switching_ = *profile;
    profile_message_ = widgets::Message::progress("Switching to " + *label + "\u2026");
    // Marks the request as out, so that take_command leaves it pending instead of reporting it as
    // failed.
    writes_out_.push_back(operation_key(operation));
    profile_worker_.post([model = this, dispatcher = sources_.dispatcher, power = sources_.power,
                          profile = *profile, operation](const JobScope& job) -> decltype(profile_worker_)::Finish {
        // The profile in force now decides whether anything changes.
        bool already = false;
        // If this read fails, already stays false: the switch is tried all the same and its own
        // result decides the outcome.
        if (power)
            if (auto now = power->get_power_profile(); now && *now == profile)
                already = true;
        auto done = already ? vesk::Status{} : dispatcher->set_power_profile(profile);
        return [model, job, operation, done, already](collab_doc::Document& form, const FrameCells& cells) {
            model->take_profile_switch(form, cells, operation, done, already, &job);
        };
    });
}

// Ends a switch, either with the worker's answer or at once when there is no dispatcher. The job
// pointer may be null only together with a failed result, because the success path uses it to
// build the outcome.
void PowerModel::take_profile_switch(collab_doc::Document& form, const FrameCells& cells, const Op& operation,
                                     const vesk::Status& done, bool already, const JobScope* job)
{
    // Both marks are cleared before the result is looked at, so a failed switch does not block the
    // next one.
    std::erase(writes_out_, operation_key(operation));
    profile_switching_.reset();
    rebuild_ = true;
    const std::string& label = std::get<Op::SetProfile>(operation.value).profile;
    if (done) {
        // The operation was built in apply_profile from a label that had already been parsed, so
        // the lookup has a value to dereference.
        current_profile_ = *profile_of(label);
        applied_profile_ = current_profile_;
        put_label(form, keys::profile, label);
        profile_message_ = widgets::Message::info(label + (already ? " is already active." : " is now active."));
        report(cells, operation,
               already ? job->already(profile_message_->text()) : job->done(profile_message_->text()));
        return;
    }
    // Sending the switch did not touch applied_profile_, so it still names the profile last known
    // to be in force.
    put_label(form, keys::profile, profile_label(applied_profile_));
    profile_message_ = widgets::Message::error("Could not change the power profile: " + done.error().text);
    vesk::log::warn({.message = "power pane dispatch failed", .error = done.error().text, .op = "set_power_profile"});
    report(cells, operation, Outcome::failure(profile_message_->text()));
}

// The counterpart of apply_profile for the charge cap. A cap that is not offered, or that the gate
// refuses, is passed over here without a message; if it came from a command, take_command gives
// the reason.
void PowerModel::apply_charge_limit(collab_doc::Document& form, const FrameCells& cells, bool commanded)
{
    if (cap_pending_)
        return;
    auto label = fields::read_text(form, keys::charge_limit);
    if (!label || !capability_)
        return;
    auto percent = percent_of(*label);
    // With 60, 80 and 100 on offer and 80 in force, "100%" goes on, "80%" goes on only for a
    // command, and "90%" stops here.
    if (!percent || (*percent == capability_->current && !commanded) ||
        std::ranges::find(capability_->supported, *percent) == capability_->supported.end())
        return;
    Op operation{Op::SetChargeLimit{*percent}};
    if (!cells.gate_allows(operation_key(operation)))
        return;
    rebuild_ = true;
    if (!sources_.battery) {
        take_charge_limit(form, cells, operation, *percent, vesk::fail("the battery service is not available"),
                          std::nullopt, false, nullptr);
        return;
    }
    // Keeps a second cap from being sent until take_charge_limit resets it, and is the value
    // write_back shows in the meantime.
    cap_pending_ = *percent;
    charge_message_ = widgets::Message::progress("Applying a " + percent_label(*percent) + " charge cap\u2026");
    writes_out_.push_back(operation_key(operation));
    battery_worker_.post([model = this, battery = sources_.battery, percent = *percent,
                          operation](const JobScope& job) -> decltype(battery_worker_)::Finish {
        // The cap the battery holds now decides whether anything changes.
        bool already = false;
        // Declared as a failure only to have a starting value; both branches below replace it.
        vesk::Result<os_actions::battery::ChargeCapability> done = vesk::fail("");
        // Three things have to hold in turn: the service answers, there is a capability, and its
        // current cap equals the one asked for. If one of them does not, the cap is set.
        if (auto now = battery->charge_capability(); now && *now && (*now)->current == percent) {
            already = true;
            done = **now;
        } else {
            done = battery->set_charge_limit_checked(percent);
        }
        // The battery's state follows the cap (held at it, or charging on).
        std::optional<os_actions::battery::BatteryInfo> info;
        // After a failure the battery is not read again, and take_charge_limit keeps the state it
        // already has.
        if (done)
            info = os_actions::battery::BatteryInfo::from_system(*battery);
        return [model, job, operation, percent, done, info, already](collab_doc::Document& form,
                                                                     const FrameCells& cells) {
            model->take_charge_limit(form, cells, operation, percent, done, info, already, &job);
        };
    });
}

// Ends a cap change. On success the control takes its value from the capability the battery
// returned and not from the percentage asked for. As with a profile switch, the job pointer may be
// null only when the result is a failure.
void PowerModel::take_charge_limit(collab_doc::Document& form, const FrameCells& cells, const Op& operation,
                                   std::uint32_t percent,
                                   const vesk::Result<os_actions::battery::ChargeCapability>& done,
                                   const std::optional<os_actions::battery::BatteryInfo>& battery, bool already,
                                   const JobScope* job)
{
    std::erase(writes_out_, operation_key(operation));
    cap_pending_.reset();
    rebuild_ = true;
    if (done) {
        capability_ = *done;
        if (battery)
            battery_ = *battery;
        put_label(form, keys::charge_limit, percent_label(capability_->current));
        if (already) {
            charge_message_ = widgets::Message::info("The charge cap is already " + percent_label(percent) + ".");
            report(cells, operation, job->already(charge_message_->text()));
            return;
        }
        charge_message_ = widgets::Message::success("Hardware confirmed a " + percent_label(percent) + " charge cap.");
        report(cells, operation, job->done("hardware confirmed a " + percent_label(percent) + " charge cap"));
        return;
    }
    // A failed change leaves capability_ as it was, so this returns the control from the requested
    // cap to the last known one.
    if (capability_)
        put_label(form, keys::charge_limit, percent_label(capability_->current));
    charge_message_ = widgets::Message::error("Charge cap was not applied: " + done.error().text);
    vesk::log::warn({.message = "battery cap failed", .error = done.error().text, .op = "set_charge_limit"});
    report(cells, operation, Outcome::failure(charge_message_->text()));
}

// Finds edits by comparing each control with applied_. If the gate refuses an operation the
// control keeps its label, so the same difference is found again on a later pass.
void PowerModel::apply_timeouts(collab_doc::Document& form, const FrameCells& cells)
{
    // A control whose change is on its way shows what was asked until the
    // document answers: it is not asked again meanwhile.
    if (auto enabled = fields::read_bool(form, keys::auto_suspend);
        enabled && *enabled != applied_.auto_suspend && !saving(keys::auto_suspend)) {
        // The gate is asked by operation key, so the change is built before it is known whether it
        // may go ahead.
        Change change = auto_suspend_change(*enabled);
        if (cells.gate_allows(operation_key(change.operation)))
            commit(form, cells, std::move(change));
    }
    for (const auto& setting : minutes_settings) {
        auto label = fields::read_text(form, setting.key);
        if (!label || saving(setting.key))
            continue;
        auto minutes = minutes_of(setting.table, *label);
        // "Never" gives the value 0, which the optional keeps apart from a label with no row. With
        // 30 applied, "30 minutes" is passed over and "Never" becomes a change to 0.
        if (!minutes || *minutes == applied_.*setting.field)
            continue;
        Change change = minutes_change(setting, *minutes, *label);
        if (!cells.gate_allows(operation_key(change.operation)))
            continue;
        commit(form, cells, std::move(change));
    }
}

// Walks the action controls in the way apply_timeouts walks the timeouts. A label that names no
// action is left in the form and asks for nothing.
void PowerModel::apply_actions(collab_doc::Document& form, const FrameCells& cells)
{
    for (const auto& setting : action_settings) {
        auto label = fields::read_text(form, setting.key);
        if (!label || saving(setting.key))
            continue;
        auto action = action_of(*label);
        if (!action || *action == applied_.*setting.field)
            continue;
        Change change = action_change(setting, *action, *label);
        if (!cells.gate_allows(operation_key(change.operation)))
            continue;
        commit(form, cells, std::move(change));
    }
}

// Sends one preference change to the document. applied_ keeps the stored values until the answer
// comes, so a failure has something to return to, and the key in saving_keys_ stops the difference
// that this leaves from being sent again on each pass.
void PowerModel::commit(collab_doc::Document& form, const FrameCells& cells, Change change)
{
    rebuild_ = true;
    // The control shows what was asked for until the answer comes.
    PowerPrefs asked = applied_;
    // The new member is laid over a copy of the applied record, so the same show function can
    // display both a requested and a stored value.
    change.members.put_into(asked);
    change.show(form, asked);
    if (!sources_.write_prefs) {
        // Ends the change at once as a failure. No key has been recorded yet, which take_saved
        // accepts because removing an absent key does nothing.
        take_saved(form, cells, change, vesk::fail("no preference document"), nullptr);
        return;
    }
    // One entry is added for each change. A command can commit a control whose earlier save is
    // still out, and its key then stands here twice.
    saving_keys_.emplace_back(change.key);
    writes_out_.push_back(operation_key(change.operation));
    // The change is moved into the job, so the two keys above have to be read from it first. The
    // job also carries its own copy of the writer.
    save_worker_.post([model = this, write = sources_.write_prefs,
                       change = std::move(change)](const JobScope& job) -> decltype(save_worker_)::Finish {
        // Only the member this change sets is handed over and not the pane's whole record, so a
        // value that another program has stored since is not sent back in its older form.
        auto written = write(change.members);
        return [model, job, change, written](collab_doc::Document& form, const FrameCells& cells) {
            model->take_saved(form, cells, change, written, &job);
        };
    });
}

// Ends a preference change and reports it. The job pointer may be null only when the write failed,
// since a success is worded through it.
void PowerModel::take_saved(collab_doc::Document& form, const FrameCells& cells, const Change& change,
                            const vesk::Result<prefs::Written<PowerPrefs>>& written, const JobScope* job)
{
    // Removes a single entry, so a control with a second save out still counts as saving.
    if (auto at = std::ranges::find(saving_keys_, change.key); at != saving_keys_.end())
        saving_keys_.erase(at);
    std::erase(writes_out_, operation_key(change.operation));
    rebuild_ = true;
    if (!written) {
        // What could not be saved is not kept: the pane shows the stored
        // value again, and asking for the new one later tries again.
        vesk::log::warn(
            {.message = "failed to persist power prefs", .error = written.error().text, .op = "power_prefs_save"});
        change.show(form, applied_);
        std::string failure = std::string(not_saved) + written.error().text;
        save_message_ = widgets::Message::error(failure);
        report(cells, change.operation, Outcome::failure(std::move(failure)));
        return;
    }
    // The section as the document holds it now, another program's members
    // included, is what the pane shows from here on.
    prefs_ = written->stored;
    // The comparison base has to take the stored section before the form is refreshed from it;
    // otherwise members changed by another program would look like edits to apply_timeouts and
    // apply_actions.
    applied_ = written->stored;
    change.show(form, applied_);
    show_stored(form);
    save_message_.reset();
    // The writer tells whether the document changed. Asking for a lock timeout of 5 minutes when 5
    // is stored ends with "The automatic lock timeout is already 5 minutes."
    report(cells, change.operation, written->changed ? job->done(change.message) : job->already(change.already));
}

} // namespace settings::panes::power
