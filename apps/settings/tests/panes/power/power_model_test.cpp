// The Power pane's synchronisation against a fixture machine and an
// in-memory preference record: the gate, values outside the tables, commands
// for other panes, and a profile service that refuses.

#include <atomic>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "forwarding_services.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/services.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/power/power_labels.hpp"
#include "panes/power/power_model.hpp"
#include "panes/shared/call_gate.hpp"
#include "power_fixture.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"

namespace {

using settings::DeviceLocalCommand;
using settings::OperationStatus;
using settings::actions::PowerOperation;
using settings::panes::FrameCells;
using settings::panes::power::PowerModel;
using settings::panes::power::PowerSources;
using settings::prefs::PowerPrefs;
namespace fields = settings::panes::fields;

// Requests and expected statuses both build their key here. The expectations compare whole
// statuses, so a key put together another way would not match even where the message is right.
std::string key_of(const PowerOperation& operation)
{
    return settings::actions::operation_key(settings::actions::power_operation_id, operation);
}

// One simulated machine, one preference record and one pair of cells serve a whole test. A test
// changes the sources or the record, builds the model, waits for its first reading and then drives
// it by hand with sync, because no application runs frames here.
class PowerModelTest : public ::testing::Test {
protected:
    // Gives a fresh set of sources over the shared fixture. Tests swap single members, such as the
    // battery or the dispatcher, before the model takes the set, and the rest goes on pointing at
    // the simulated machine.
    PowerSources sources()
    {
        PowerSources out;
        out.power = services.power;
        out.battery = services.battery;
        out.history = services.battery_history;
        out.dispatcher = services.dispatcher;
        // The record is read when the model asks, not when the sources are made, so a test can set
        // stored values first. It captures the fixture itself, unlike the write below, which holds
        // a share of the record.
        out.load_prefs = [this] { return stored; };
        // The document's own rule, in memory: the members named are set
        // into the record as stored, and it says whether any changed. The
        // record outlives the fixture: a write may still run after it.
        out.write_prefs = [record = record](const settings::prefs::MemberChanges<PowerPrefs>& changes)
            -> vesk::Result<settings::prefs::Written<PowerPrefs>> {
            // The changes go into a copy of the record as it stands now, so members the change
            // does not name keep their value: saving a lock timeout of 5 leaves a stored blank
            // timeout of 7 alone.
            PowerPrefs wanted = *record;
            changes.put_into(wanted);
            // This has to be compared before the record is overwritten; afterwards both sides
            // would be equal and every write would report that nothing changed.
            const bool changed = !(wanted == *record);
            *record = wanted;
            return settings::prefs::Written<PowerPrefs>{changed, *record};
        };
        return out;
    }

    // The application's cells, holding this command and its pending status.
    void hand(const PowerOperation& operation)
    {
        (void)commands.publish(DeviceLocalCommand{operation});
        (void)status.publish(OperationStatus::pending(key_of(operation)));
    }
    // The handles are attached to the fixture's own cells, so a command handed over after this
    // call is still seen by the next sync, and the status the model publishes can be read from the
    // fixture.
    FrameCells cells()
    {
        FrameCells out;
        out.attach_command_cell(commands);
        out.attach_status_cell(status);
        return out;
    }

    // Order matters in these members: the services are built over the machine, and the reference
    // to the record needs the record to exist. Members are initialised in the order they are
    // declared.
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(power_fixture::laptop);
    os_actions::Services services = sim_backend::services_over(machine);
    std::shared_ptr<PowerPrefs> record = std::make_shared<PowerPrefs>();
    // A plain name for the shared record, not a copy. It shows what a save wrote, so tests that
    // check a save wait for it before they read here.
    PowerPrefs& stored = *record;
    settings::CommandCell commands{DeviceLocalCommand::none()};
    settings::StatusCell status{OperationStatus::idle()};
    collab_doc::Document form;
};

// Neither 20 nor 7 has a label in the timeout table, so the form shows 5 and 10 minutes instead
// while the preferences keep the real numbers. Showing a fallback must not write it back.
TEST_F(PowerModelTest, AStoredValueOutsideTheTableShowsItsFallbackUntilAChangeIsApplied)
{
    stored.lock_minutes = 20;
    stored.blank_minutes = 7;
    PowerModel model(sources());
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    auto joined = cells();
    model.sync(form, joined, {});
    EXPECT_EQ(fields::read_text(form, "power.lock"), "5 minutes");
    EXPECT_EQ(fields::read_text(form, "power.blank"), "10 minutes");
    // The unlisted number survives in the model. That is what lets the next request for 5 minutes
    // count as a change, although the form already reads the same.
    EXPECT_EQ(model.prefs().lock_minutes, 20u);

    // "5 minutes" is not what is in force (20): it is applied and saved.
    PowerOperation lock{PowerOperation::SetLockTimeout{"5 minutes"}};
    // Each change takes two syncs: the first takes the command and starts the save, and the one
    // after the wait picks up the result and publishes the status.
    hand(lock);
    model.sync(form, joined, {});
    ASSERT_TRUE(model.wait_for_saves(std::chrono::seconds(20)));
    model.sync(form, joined, {});
    EXPECT_EQ(status.get(), OperationStatus::succeeded(key_of(lock), "Automatic lock timeout saved."));
    EXPECT_EQ(stored.lock_minutes, 5u);
    // The blank timeout is still the unlisted 7, although the form shows 10 minutes for it. Saving
    // one setting must not carry the displayed fallback of another into the record.
    EXPECT_EQ(stored.blank_minutes, 7u);
}

// No command is published here. The model has to find the change from the key of the pending
// status and the value in the form, and a second edited field without a pending status must not be
// applied along with it.
TEST_F(PowerModelTest, OnlyThePendingChangeIsAppliedAndTheRestIsWrittenBack)
{
    PowerModel model(sources());
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    auto joined = cells();
    model.sync(form, joined, {});

    PowerOperation blank{PowerOperation::SetBlankTimeout{"5 minutes"}};
    (void)status.publish(OperationStatus::pending(key_of(blank)));
    (void)form.put(collab_doc::ObjId{}, "power.blank", std::string("5 minutes"));
    (void)form.put(collab_doc::ObjId{}, "power.lock", std::string("1 minute"));
    // Two fields differ from the record at this point, blank and lock, but the pending key names
    // blank alone. The lock edit to 1 minute is therefore dropped and the record keeps 5.
    model.sync(form, joined, {});
    ASSERT_TRUE(model.wait_for_saves(std::chrono::seconds(20)));
    model.sync(form, joined, {});
    EXPECT_EQ(status.get(), OperationStatus::succeeded(key_of(blank), "Screen blank timeout saved."));
    EXPECT_EQ(stored.blank_minutes, 5u);
    EXPECT_EQ(stored.lock_minutes, 5u);

    // With nothing pending the live lock timeout comes back.
    model.sync(form, joined, {});
    EXPECT_EQ(fields::read_text(form, "power.lock"), "5 minutes");
    EXPECT_EQ(fields::read_text(form, "power.blank"), "5 minutes");
}

// A command is left where it is unless it is a power command. Were the model to clear whatever it
// finds, the pane the command is meant for would not see it.
TEST_F(PowerModelTest, ACommandForAnotherPaneStaysInTheCell)
{
    PowerModel model(sources());
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    const DeviceLocalCommand bluetooth{settings::actions::BluetoothOperation{
        settings::actions::BluetoothOperation::SetPowered{false}}};
    (void)commands.publish(bluetooth);
    auto joined = cells();
    model.sync(form, joined, {});
    EXPECT_EQ(commands.get(), bluetooth);
}

// Each profile name selects the form key its suspend timeout is shown under. A name outside the
// list, here other, ends up under the performance key; through the action host such a name is
// refused before it gets this far.
TEST_F(PowerModelTest, EverySuspendProfileNameWritesItsKey)
{
    struct Case {
        const char* profile;
        const char* key;
    };
    const Case cases[] = {
        {"default", "power.suspend"},
        {"saver", "power.profile_idle.saver"},
        {"balanced", "power.profile_idle.balanced"},
        {"performance", "power.profile_idle.performance"},
        {"other", "power.profile_idle.performance"},
    };
    for (const auto& c : cases) {
        // Every case has its own model and an empty document, so no form text is left over from
        // the case before. The record is shared by the cases.
        PowerModel model(sources());
        ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
        collab_doc::Document fresh;
        // No status cell: the change is applied at once.
        FrameCells unattended;
        unattended.attach_command_cell(commands);
        (void)commands.publish(DeviceLocalCommand{PowerOperation{PowerOperation::SetSuspendTimeout{c.profile, "45 minutes"}}});
        model.sync(fresh, unattended, {});
        // Read right after the sync, without waiting for the save: the form has to show the chosen
        // timeout while the write may still be running. The shared record keeps such a late write
        // valid after the model is gone.
        EXPECT_EQ(fields::read_text(fresh, c.key), "45 minutes") << c.profile;
    }
}

// A profile service that takes the request and then refuses it: the
// simulated one refuses only profiles it does not list, which the pane
// catches before asking.
class RefusingDispatcher final : public settings::testing::AcceptingDispatcher {
public:
    // Only the switch is replaced. The current profile is still read from the simulated machine,
    // so the model knows Balanced is in force and sends the request for Power Saver on to be
    // refused.
    vesk::Status set_power_profile(os_actions::power::PowerProfile) override
    {
        return vesk::fail("power-profiles-daemon stopped");
    }
};

TEST_F(PowerModelTest, AProfileTheServiceRefusesKeepsTheOldOneAndSaysWhy)
{
    auto refusing = sources();
    // Put in before the model is built, since the model takes the sources over by move and the
    // test has no way to them afterwards.
    refusing.dispatcher = std::make_shared<RefusingDispatcher>();
    PowerModel model(std::move(refusing));
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    auto joined = cells();
    model.sync(form, joined, {});

    PowerOperation saver{PowerOperation::SetProfile{"Power Saver"}};
    hand(saver);
    model.sync(form, joined, {});
    // The refusal is the service's answer, taken when it has come.
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    model.sync(form, joined, {});
    // The outcome joins the pane's own words to the service's text, so the reason the service gave
    // reaches whoever started the operation. The pane's message below must carry the same
    // sentence.
    EXPECT_EQ(status.get(), OperationStatus::failed(key_of(saver), "Could not change the power profile: "
                                                                   "power-profiles-daemon stopped"));
    ASSERT_TRUE(model.profile_message());
    EXPECT_TRUE(model.profile_message()->is_error());
    EXPECT_EQ(model.profile_message()->text(), "Could not change the power profile: power-profiles-daemon stopped");
    // The form had been asked to show Power Saver; after the refusal it must go back to the
    // profile still in force, and the model must agree with it.
    EXPECT_EQ(fields::read_text(form, "power.profile"), "Balanced");
    EXPECT_EQ(model.current_profile(), os_actions::power::PowerProfile::Balanced);
}

// The machine really is in Balanced, so a model that fell back on that assumption would answer a
// request for Balanced with success. Power Saver is tried as well, to show that the refusal does
// not depend on which profile is asked for.
TEST_F(PowerModelTest, AProfileNobodyCouldReadIsNeverAlreadyActive)
{
    // Without a service, and with one that cannot tell its profile, no
    // request counts as done, the assumed Balanced least of all.
    struct Case {
        const char* name;
        bool without_service;
        const char* refusal;
    };
    const Case cases[] = {
        {"no service", true, "Power profile control is unavailable on this device"},
        {"unreadable", false, "the daemon does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine is shared by the cases, so a fault set for one would otherwise still apply
        // in the next.
        machine->clear_faults();
        auto unreadable = sources();
        if (c.without_service)
            unreadable.power = nullptr;
        else
            machine->fail_call("power.get_power_profile", "the daemon does not answer");
        PowerModel model(std::move(unreadable));
        ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
        auto joined = cells();
        collab_doc::Document own_form;
        model.sync(own_form, joined, {});
        EXPECT_TRUE(model.profile_unreadable().has_value());
        for (const char* profile : {"Balanced", "Power Saver"}) {
            PowerOperation request{PowerOperation::SetProfile{profile}};
            hand(request);
            // One sync is enough here, with no wait after it: the failed reading is already known,
            // so the request is turned down without going to the service.
            model.sync(own_form, joined, {});
            EXPECT_EQ(status.get(), OperationStatus::failed(key_of(request), c.refusal)) << profile;
        }
        // Nothing was changed on the machine.
        machine->clear_faults();
        // The fault has to be cleared before this check, or the read would return the injected
        // error instead of the profile.
        EXPECT_EQ(services.power->get_power_profile(), os_actions::power::PowerProfile::Balanced);
    }
}

// A battery service that answers nothing it was asked.
class UnreadableBattery final : public os_actions::battery::Battery {
public:
    // This call has no error result to return, so the reason travels inside the information
    // itself. A reader has to look at that field before using the other values.
    os_actions::battery::BatteryInfo info() override
    {
        os_actions::battery::BatteryInfo info;
        info.unreadable = "UPower is not running";
        return info;
    }
    vesk::Result<std::vector<os_actions::battery::PowerDevice>> power_devices() override
    {
        return vesk::fail("UPower is not running");
    }
    vesk::Result<std::optional<os_actions::battery::ChargeCapability>> charge_capability() override
    {
        return vesk::fail("UPower is not running");
    }
    vesk::Result<os_actions::battery::ChargeCapability> set_charge_limit_checked(std::uint32_t) override
    {
        // The refusal below has the same text the test expects, so the status alone could not tell
        // whether the service was asked. This failure does.
        ADD_FAILURE() << "a cap was asked of a battery nobody could read";
        return vesk::fail("UPower is not running");
    }
};

// A battery that reads, whose service then stops answering before it tells
// its charge control.
class SilentCapBattery final : public os_actions::battery::Battery {
public:
    explicit SilentCapBattery(std::shared_ptr<os_actions::battery::Battery> inner) : inner_(std::move(inner)) {}
    os_actions::battery::BatteryInfo info() override { return inner_->info(); }
    vesk::Result<std::vector<os_actions::battery::PowerDevice>> power_devices() override
    {
        return inner_->power_devices();
    }
    vesk::Result<std::optional<os_actions::battery::ChargeCapability>> charge_capability() override
    {
        // The battery itself reads well through the inner service and just this call times out, so
        // the model must keep the reason for the charge control apart from the reason for the
        // battery.
        return vesk::fail(vesk::ErrorKind::TimedOut, "The battery service did not answer in time");
    }
    vesk::Result<os_actions::battery::ChargeCapability> set_charge_limit_checked(std::uint32_t) override
    {
        ADD_FAILURE() << "a cap was asked of a battery whose control nobody could read";
        return vesk::fail("not asked");
    }

private:
    std::shared_ptr<os_actions::battery::Battery> inner_;
};

// The request is for 60%, a cap the simulated battery does accept, so the refusal can come only
// from the missing reading. Each case must give its own reason and not a general one.
TEST_F(PowerModelTest, AChargeCapAgainstABatteryNobodyCouldReadFailsWithItsReason)
{
    struct Case {
        const char* name;
        std::shared_ptr<os_actions::battery::Battery> battery;
        const char* refusal;
    };
    const Case cases[] = {
        {"no battery service", nullptr, "Battery information is unavailable on this device"},
        {"unreadable", std::make_shared<UnreadableBattery>(), "UPower is not running"},
        // Not "this battery does not offer a 60% cap": nothing was read.
        {"charge control unread", std::make_shared<SilentCapBattery>(services.battery),
         "The battery service did not answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto unread = sources();
        unread.battery = c.battery;
        PowerModel model(std::move(unread));
        ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
        auto joined = cells();
        collab_doc::Document own_form;
        model.sync(own_form, joined, {});
        PowerOperation cap{PowerOperation::SetChargeLimit{60}};
        hand(cap);
        model.sync(own_form, joined, {});
        // The failure is there after a single sync, because what was learned in the first reading
        // already settles it.
        EXPECT_EQ(status.get(), OperationStatus::failed(key_of(cap), c.refusal));
        // This asks the real simulated battery, not the one in the case, which may be null or
        // unreadable. Its cap is still the 80 it started with.
        EXPECT_EQ(services.battery->charge_capability().value()->current, 80u);
    }
}

// A history that counts how often it is read.
class CountedHistory final : public vesk_power_mgmt::history::BatteryHistory {
public:
    std::vector<vesk_power_mgmt::history::BatterySample> load_battery_history() override
    {
        // Counted on every call, so a second reading would show as 2 and fail the test. The
        // counter is atomic because the reading can happen on the model's worker while the test
        // looks at it from its own thread.
        ++reads;
        return {{1763100000, 90}, {1763110000, 70}};
    }
    std::atomic<int> reads = 0;
};

// A profile service held until the test lets it go.
class HeldPower final : public os_actions::power::Power {
public:
    explicit HeldPower(std::shared_ptr<os_actions::power::Power> inner) : inner_(std::move(inner)) {}
    vesk::Result<os_actions::power::PowerProfile> get_power_profile() override
    {
        // Just the reading of the current profile waits here; the list of profiles and the switch
        // go straight through. Holding this one is enough to keep the model from knowing what is
        // in force.
        gate.pass();
        return inner_->get_power_profile();
    }
    vesk::Result<std::vector<os_actions::power::PowerProfile>> available_power_profiles() override
    {
        return inner_->available_power_profiles();
    }
    vesk::Status set_power_profile(os_actions::power::PowerProfile profile) override
    {
        return inner_->set_power_profile(profile);
    }
    settings::testing::CallGate gate;

private:
    std::shared_ptr<os_actions::power::Power> inner_;
};

// The user's own settings need no service: they are in the form, and a
// change of them is carried out, while the profile service has not
// answered; its part follows when it does.
TEST_F(PowerModelTest, TheUsersOwnSettingsDoNotWaitForTheProfileService)
{
    // Deliberately not the default of 5, so the 30 minutes seen in the form can have come from
    // this record alone.
    stored.lock_minutes = 30;
    // Kept under its own type, because the test needs the gate after the model has received the
    // same object as a plain power service.
    auto held = std::make_shared<HeldPower>(services.power);
    auto given = sources();
    given.power = held;
    PowerModel model(std::move(given));
    // Makes sure the reading has begun and is stuck in the service. Without this the checks below
    // might run before the call was made, and would prove nothing about waiting.
    ASSERT_TRUE(held->gate.wait_for_caller());
    auto joined = cells();
    model.sync(form, joined, {});
    EXPECT_TRUE(model.profile_reading());
    EXPECT_EQ(fields::read_text(form, "power.lock"), "30 minutes");
    EXPECT_EQ(fields::read_text(form, "power.profile").value_or(""), "");

    PowerOperation blank{PowerOperation::SetBlankTimeout{"5 minutes"}};
    hand(blank);
    model.sync(form, joined, {});
    // Waits for saves alone. Waiting for the service at this point would mean waiting for the very
    // call the test is holding.
    ASSERT_TRUE(model.wait_for_saves(std::chrono::seconds(20)));
    model.sync(form, joined, {});
    EXPECT_EQ(status.get(), OperationStatus::succeeded(key_of(blank), "Screen blank timeout saved."));
    EXPECT_EQ(stored.blank_minutes, 5u);

    // A profile change waits for what the service says is in force.
    PowerOperation saver{PowerOperation::SetProfile{"Power Saver"}};
    hand(saver);
    model.sync(form, joined, {});
    // The request is neither refused nor reported as done while the current profile is unknown; it
    // stays pending until there is something to compare it with.
    EXPECT_EQ(status.get(), OperationStatus::pending(key_of(saver)));
    held->gate.open();
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    // Two rounds follow the opening of the gate. This sync takes the profile that was read and
    // lets the waiting switch go out; after the second wait, the next sync takes the answer to
    // that switch and ends the operation.
    model.sync(form, joined, {});
    EXPECT_FALSE(model.profile_reading());
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    model.sync(form, joined, {});
    EXPECT_EQ(status.get(), OperationStatus::succeeded(key_of(saver), "Power Saver is now active."));
}

// The history comes from the battery service: one that could not be read
// for the battery is not asked again for its history.
TEST_F(PowerModelTest, ABatteryNobodyCouldReadIsNotAskedForItsHistory)
{
    struct Case {
        const char* name;
        std::shared_ptr<os_actions::battery::Battery> battery;
        int reads;
    };
    const Case cases[] = {
        {"readable", services.battery, 1},
        {"unreadable", std::make_shared<UnreadableBattery>(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto history = std::make_shared<CountedHistory>();
        auto given = sources();
        given.battery = c.battery;
        given.history = history;
        PowerModel model(std::move(given));
        ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
        collab_doc::Document own_form;
        model.sync(own_form, cells(), {});
        EXPECT_FALSE(model.reading());
        // One reading for a battery that answers, none for one that does not. The two samples of
        // the counted history then show up in the model, or it stays empty.
        EXPECT_EQ(history->reads, c.reads);
        EXPECT_EQ(model.history().size(), c.reads == 0 ? 0u : 2u);
    }
}

TEST(PowerLabels, APercentageIsDigitsAndOnePercentSign)
{
    struct Case {
        const char* text;
        std::optional<std::uint32_t> percent;
    };
    // The text must be digits followed by one percent sign, with no spaces and no plus or minus.
    // 4294967296 is one more than 32 bits can hold and must give no value; wrapped around, it
    // would pass as 0%.
    const Case cases[] = {
        {"80%", 80},    {"100%", 100},        {"0%", 0},          {"80", std::nullopt},
        {" 80%", std::nullopt}, {"80 %", std::nullopt}, {"80%%", std::nullopt}, {"+80%", std::nullopt},
        {"-1%", std::nullopt},  {"%", std::nullopt},    {"", std::nullopt},     {"4294967296%", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::panes::power::percent_of(c.text), c.percent) << '"' << c.text << '"';
}

} // namespace
