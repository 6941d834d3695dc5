// No service call on the interface thread: a device-local operation whose
// check reads the device, or whose change goes through the time service,
// answers its start at once; the worker asks the service, and the poll
// answers the outcome once it has. The stand-in services here hold their
// call until the test lets it go, as a stuck service would.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "actions/operation_encoding.hpp"
#include "fixture.hpp"
#include "forwarding_services.hpp"

namespace settings::executor::off_thread {
namespace {

using testing::ExecutorFixture;
using testing::failure_text;
using testing::started;
using vesk_ui::PollOutcome;

const std::string headset = "/org/bluez/hci0/dev_38_18_4C_5E_21_A7";  // paired, connected
const std::string mouse = "/org/bluez/hci0/dev_E4_17_D8_90_3B_02";    // paired, not connected

std::string bt(std::string_view variant, const std::string& path)
{
    return "{\"" + std::string(variant) + "\":{\"path\":\"" + path + "\"}}";
}

constexpr std::string_view automatic_time_off = R"({"SetAutomaticTime":{"enabled":false}})";

// Where a held call waits until the test opens it; it also tells the test
// when a call has reached it.
class Gate {
public:
    void pass()
    {
        std::call_once(reached_once_, [&] { reached_.set_value(); });
        opened_future_.wait();
    }
    void open()
    {
        std::call_once(opened_once_, [&] { opened_.set_value(); });
    }
    bool wait_reached() const
    {
        return reached_future_.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }

private:
    std::promise<void> reached_;
    std::shared_future<void> reached_future_ = reached_.get_future().share();
    std::once_flag reached_once_;
    std::promise<void> opened_;
    std::shared_future<void> opened_future_ = opened_.get_future().share();
    std::once_flag opened_once_;
};

// The simulated Bluetooth stack whose reads wait at the gate.
class HeldBluez final : public settings::testing::ForwardingBluez {
public:
    HeldBluez(std::shared_ptr<os_actions::bluez::Bluez> inner, Gate& gate)
        : ForwardingBluez(std::move(inner)), gate_(gate)
    {
    }

    vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> devices() override
    {
        gate_.pass();
        return inner_->devices();
    }
    vesk::Result<bool> is_powered() override
    {
        gate_.pass();
        return inner_->is_powered();
    }

private:
    Gate& gate_;
};

// The simulated time service whose changes wait at the gate.
class HeldTime final : public os_actions::time::Time {
public:
    HeldTime(std::shared_ptr<os_actions::time::Time> inner, Gate& gate) : inner_(std::move(inner)), gate_(gate) {}

    os_actions::time::TimeSyncStatus get_time_sync_status() override { return inner_->get_time_sync_status(); }
    vesk::Result<bool> get_ntp() override { return inner_->get_ntp(); }
    vesk::Status set_ntp(bool enabled) override
    {
        gate_.pass();
        return inner_->set_ntp(enabled);
    }
    vesk::Result<std::vector<std::string>> list_timezones() override { return inner_->list_timezones(); }
    vesk::Status set_timezone(const std::string& zone) override
    {
        gate_.pass();
        return inner_->set_timezone(zone);
    }
    vesk::Result<std::string> now_clock(bool h24) override { return inner_->now_clock(h24); }
    vesk::Result<std::string> now_date() override { return inner_->now_date(); }

private:
    std::shared_ptr<os_actions::time::Time> inner_;
    Gate& gate_;
};

class OffTheInterfaceThread : public ExecutorFixture {
protected:
    OffTheInterfaceThread()
    {
        bluez = services->bluez;
        time = services->time;
    }
    // A call still held would keep the worker for ever.
    ~OffTheInterfaceThread() override { gate.open(); }

    void hold_bluetooth() { services->bluez = std::make_shared<HeldBluez>(bluez, gate); }
    void hold_time(ExecutorServices with)
    {
        with.immediate.time = std::make_shared<HeldTime>(time, gate);
        use_executor(std::move(with));
    }

    // Polls, waiting on the worker's wake between polls, until an outcome.
    PollOutcome poll_until_answered(bool cancel = false)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const auto seen = wake.wake_count();
            auto outcome = executor->poll(handle, cancel);
            if (!outcome.is_none() || std::chrono::steady_clock::now() >= deadline)
                return outcome;
            wake.wait(seen, deadline);
        }
    }

    // Lets the held call go and waits until the executor has taken (or
    // dropped) what the worker answered.
    void release_and_collect()
    {
        const auto seen = wake.wake_count();
        gate.open();
        wake.wait(seen, std::chrono::steady_clock::now() + std::chrono::seconds(30));
        executor->collect();
    }

    PollOutcome failed(std::string message)
    {
        return PollOutcome::failed(handle, std::string(device_local_failure_code), std::move(message));
    }

    Gate gate;
    std::shared_ptr<os_actions::bluez::Bluez> bluez;
    std::shared_ptr<os_actions::time::Time> time;
};

TEST_F(OffTheInterfaceThread, ACheckThatReadsTheDeviceAnswersTheStartAtOnce)
{
    hold_bluetooth();
    const std::string request = bt("Connect", mouse);
    ASSERT_TRUE(started(start(actions::bluetooth_operation_id, request)));
    // The start has returned while the worker's read is held.
    ASSERT_TRUE(gate.wait_reached());
    EXPECT_TRUE(executor->awaiting_device());
    EXPECT_EQ(host.last_selected(), settings::sections::bluetooth);
    EXPECT_TRUE(executor->poll(handle, false).is_none());
    // Nothing reaches the pane before the check has passed.
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());

    gate.open();
    settle();
    const auto key = *actions::device_local_operation_key(actions::bluetooth_operation_id, request);
    EXPECT_EQ(cells.status.get(), OperationStatus::pending(key));
    auto command = cells.device_local_command.get();
    ASSERT_NE(command.get_if<actions::BluetoothOperation>(), nullptr);
    EXPECT_EQ(*command.get_if<actions::BluetoothOperation>(),
              actions::BluetoothOperation(actions::BluetoothOperation::Connect{mouse}));

    ASSERT_TRUE(publish_outcome(cells.status, key, true, "Connected to Office Mouse."));
    EXPECT_EQ(executor->poll(handle, false), PollOutcome::completed(handle, "Connected to Office Mouse."));
}

TEST_F(OffTheInterfaceThread, ARefusalOfTheCheckArrivesThroughThePollAndNothingReachesThePane)
{
    hold_bluetooth();
    ASSERT_TRUE(started(start(actions::bluetooth_operation_id, bt("Pair", headset))));
    ASSERT_TRUE(gate.wait_reached());
    EXPECT_TRUE(executor->poll(handle, false).is_none());

    gate.open();
    EXPECT_EQ(poll_until_answered(), failed("Bluetooth device state changed; refresh and try again"));
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());
    EXPECT_FALSE(executor->operation_running());
    EXPECT_TRUE(started(start(actions::printer_operation_id, R"({"SetDefault":{"name":"Home_Inkjet"}})")));
}

TEST_F(OffTheInterfaceThread, AChangeThroughTheTimeServiceAnswersTheStartAtOnce)
{
    hold_time(executor_services());
    ASSERT_TRUE(started(start(actions::time_date_operation_id, automatic_time_off)));
    ASSERT_TRUE(gate.wait_reached());
    EXPECT_EQ(host.last_selected(), settings::sections::time_date);
    EXPECT_EQ(time->get_ntp(), vesk::Result<bool>(true));
    EXPECT_TRUE(executor->poll(handle, false).is_none());
    // The change may be under way: a cancel cannot undo it, so the caller
    // hears how it ended rather than "cancelled".
    EXPECT_TRUE(executor->poll(handle, true).is_none());

    gate.open();
    EXPECT_EQ(poll_until_answered(), PollOutcome::completed(handle, "Automatic time updated."));
    EXPECT_EQ(time->get_ntp(), vesk::Result<bool>(false));
    // The value already in force is asked for again: it succeeds, said so.
    ASSERT_TRUE(started(start(actions::time_date_operation_id, automatic_time_off)));
    EXPECT_EQ(poll_until_answered(), PollOutcome::completed(handle, "Automatic time is already off."));
}

TEST_F(OffTheInterfaceThread, ACancelWhileTheCheckIsOutEndsItAndTheLateAnswerIsDropped)
{
    hold_bluetooth();
    ASSERT_TRUE(started(start(actions::bluetooth_operation_id, bt("Connect", mouse))));
    ASSERT_TRUE(gate.wait_reached());
    EXPECT_TRUE(std::holds_alternative<PollOutcome::Cancelled>(executor->poll(handle, true).value));
    EXPECT_FALSE(executor->operation_running());

    release_and_collect();
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());
    EXPECT_TRUE(started(start(actions::printer_operation_id, R"({"SetDefault":{"name":"Home_Inkjet"}})")));
}

TEST_F(OffTheInterfaceThread, APaneGoneWhileTheCheckIsOutFailsTheOperation)
{
    hold_bluetooth();
    ASSERT_TRUE(started(start(actions::bluetooth_operation_id, bt("Connect", mouse))));
    ASSERT_TRUE(gate.wait_reached());
    executor->pane_dropped();
    EXPECT_EQ(executor->poll(handle, false),
              failed("the Settings pane was closed before the operation began; nothing was changed"));

    release_and_collect();
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_FALSE(executor->operation_running());
}

// Every call has its own bound; the executor's own bound ends the operation
// even when a service never answers at all. A check that ran out is the
// page's to say first: a poll between frames that found it leaves it in the
// status for the page, and its caller hears it once the panes have had
// their synchronisation.
TEST_F(OffTheInterfaceThread, AServiceThatNeverAnswersEndsTheOperationInItsTime)
{
    auto with = executor_services();
    with.service_wait = std::chrono::milliseconds(0);
    use_executor(with);
    hold_bluetooth();
    const std::string request = bt("Connect", mouse);
    ASSERT_TRUE(started(start(actions::bluetooth_operation_id, request)));
    EXPECT_TRUE(executor->poll(handle, false).is_none());
    const auto left = cells.status.get();
    const auto* for_page = std::get_if<OperationStatus::Failed>(&left.value);
    ASSERT_NE(for_page, nullptr) << "the page has nothing to say";
    EXPECT_TRUE(for_page->before_pane);
    EXPECT_EQ(for_page->key, *actions::device_local_operation_key(actions::bluetooth_operation_id, request));
    EXPECT_EQ(for_page->message, device_did_not_answer);
    executor->collect();
    EXPECT_EQ(executor->poll(handle, false), failed(std::string(device_did_not_answer)));
    EXPECT_FALSE(executor->operation_running());

    // A change that may still happen says so.
    hold_time(with);
    ASSERT_TRUE(started(start(actions::time_date_operation_id, automatic_time_off)));
    const auto outcome = executor->poll(handle, false);
    ASSERT_TRUE(std::holds_alternative<PollOutcome::Failed>(outcome.value));
    EXPECT_NE(std::get<PollOutcome::Failed>(outcome.value).message.find("check the setting"), std::string::npos);

    release_and_collect();
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_FALSE(executor->operation_running());
}

// An operation ends at its one deadline whatever its pane does: a command no
// pane took is withdrawn, one a pane took and never answered fails saying it
// may still have been carried out, and the pane's late answer is dropped.
TEST_F(OffTheInterfaceThread, AnOperationEndsAtItsOneDeadlineAndALateAnswerIsDropped)
{
    auto with = executor_services();
    with.operation_deadline = std::chrono::milliseconds(0);
    use_executor(with);
    const std::string request = bt("Connect", mouse);
    const auto key = *actions::device_local_operation_key(actions::bluetooth_operation_id, request);

    ASSERT_TRUE(started(start(actions::bluetooth_operation_id, request)));
    settle();
    EXPECT_EQ(executor->poll(handle, false), failed(std::string(not_begun_in_time)));
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_FALSE(executor->operation_running());

    ASSERT_TRUE(started(start(actions::bluetooth_operation_id, request)));
    settle();
    // A pane takes the command and never answers in time.
    ASSERT_TRUE(cells.device_local_command.publish(DeviceLocalCommand::none()).published);
    EXPECT_EQ(executor->poll(handle, false), failed(std::string(no_answer_in_time)));
    EXPECT_FALSE(executor->operation_running());
    EXPECT_FALSE(publish_outcome(cells.status, key, true, "Connected to Office Mouse."));
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());
}

TEST_F(OffTheInterfaceThread, AnOperationItsRouteDeclaresLongKeepsItsLongerDeadline)
{
    auto with = executor_services();
    with.operation_deadline = std::chrono::milliseconds(0);
    use_executor(with);
    EXPECT_EQ(operation_length(actions::update_operation_id), OperationLength::Long);
    EXPECT_EQ(operation_length(actions::bluetooth_operation_id), OperationLength::Bounded);
    ASSERT_TRUE(started(start(actions::update_operation_id, R"("Check")")));
    settle();
    EXPECT_TRUE(executor->poll(handle, false).is_none());
    EXPECT_TRUE(executor->operation_running());
}

TEST_F(OffTheInterfaceThread, AnAbsentServiceFailsWithItsUnavailableSentence)
{
    auto with = executor_services();
    with.live = std::make_shared<ServicesLiveState>(LiveSources{});
    with.immediate.time = nullptr;
    use_executor(with);
    struct Case {
        std::string_view action_id;
        std::string payload;
        std::string sentence;
    };
    const Case cases[] = {
        {actions::bluetooth_operation_id, bt("Connect", mouse), "Bluetooth is unavailable on this device"},
        {actions::bluetooth_operation_id, bt("Forget", mouse), "Bluetooth is unavailable on this device"},
        {actions::network_operation_id, R"({"SetWiredEnabled":{"enabled":true}})",
         "Networking is unavailable on this device"},
        {actions::time_date_operation_id, std::string(automatic_time_off), "The time service is unavailable on this device"},
        {actions::time_date_operation_id, R"({"SetTimezone":{"timezone":"Europe/Paris"}})",
         "The time service is unavailable on this device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        ASSERT_TRUE(started(start(c.action_id, c.payload)));
        EXPECT_EQ(poll_until_answered(), failed(c.sentence));
        EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    }
}

// Reads of the live state, counted.
class CountingState final : public LiveState {
public:
    explicit CountingState(std::shared_ptr<LiveState> inner) : inner_(std::move(inner)) {}
    std::atomic<int> reads{0};

    vesk::Result<std::optional<os_actions::network::WiredState>> wired() override { return (++reads, inner_->wired()); }
    vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> bluetooth_devices() override
    {
        return (++reads, inner_->bluetooth_devices());
    }
    vesk::Result<bool> bluetooth_powered() override { return (++reads, inner_->bluetooth_powered()); }
    vesk::Result<std::optional<os_actions::battery::ChargeCapability>> charge_capability() override
    {
        return (++reads, inner_->charge_capability());
    }
    vesk::Result<std::vector<os_actions::printing::PrintQueue>> print_queues() override
    {
        return (++reads, inner_->print_queues());
    }
    vesk::Result<std::vector<os_actions::printing::PrintJob>> print_jobs() override
    {
        return (++reads, inner_->print_jobs());
    }
    vesk::Result<media::audio::AudioGraph> audio_graph() override { return (++reads, inner_->audio_graph()); }
    std::optional<settings_store::hardware::DisplayHardwareSnapshot> display_snapshot() override
    {
        return (++reads, inner_->display_snapshot());
    }
    vesk::Result<LocalUsers> local_users() override { return (++reads, inner_->local_users()); }
    vesk::Result<bool> automatic_login(const std::string& username) override
    {
        return (++reads, inner_->automatic_login(username));
    }

private:
    std::shared_ptr<LiveState> inner_;
};

// What needs no device is answered by the start itself, as ever: refused
// with its sentence, or handed to the pane.
TEST_F(OffTheInterfaceThread, WhatNeedsNoDeviceIsAnsweredByTheStartWithoutReadingIt)
{
    auto with = executor_services();
    auto counting = std::make_shared<CountingState>(with.live);
    with.live = counting;
    use_executor(with);
    struct Case {
        std::string_view action_id;
        std::string payload;
        std::string refusal;  // empty: handed to the pane
    };
    const Case cases[] = {
        {actions::power_operation_id, R"({"SetProfile":{"profile":"Turbo"}})", "unsupported power profile"},
        {actions::audio_operation_id, R"({"SetOutputVolume":{"value":1.5}})", "output volume must be between 0 and 1"},
        {actions::display_operation_id, R"({"SetScale":{"label":"110%"}})", "unsupported display scale"},
        {actions::user_operation_id, R"({"Remove":{"username":"../sam","remove_files":true}})",
         "that is not a valid user name"},
        {actions::agent_model_operation_id, R"({"Start":{"id":"-rf"}})", "agent model identifier is not valid"},
        {actions::power_operation_id, R"({"SetProfile":{"profile":"Balanced"}})", ""},
        {actions::audio_operation_id, R"({"SetOutputVolume":{"value":0.5}})", ""},
        {actions::display_operation_id, R"({"SetScale":{"label":"125%"}})", ""},
        {actions::bluetooth_operation_id, R"({"SetPowered":{"enabled":false}})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto outcome = start(c.action_id, c.payload);
        EXPECT_FALSE(executor->awaiting_device());
        if (c.refusal.empty()) {
            ASSERT_TRUE(started(outcome)) << failure_text(outcome);
            EXPECT_TRUE(cells.status.get().is_pending_with(
                *actions::device_local_operation_key(c.action_id, c.payload)));
            // Not taken by any pane yet: withdrawn.
            EXPECT_TRUE(std::holds_alternative<PollOutcome::Cancelled>(executor->poll(handle, true).value));
        } else {
            EXPECT_EQ(failure_text(outcome), c.refusal);
        }
        EXPECT_FALSE(executor->operation_running());
    }
    // A payload that does not read is refused by the start too.
    EXPECT_NE(failure_text(start(actions::bluetooth_operation_id, R"({"Connect":{}})")), "<not a failure>");
    EXPECT_EQ(counting->reads.load(), 0);
}

} // namespace
} // namespace settings::executor::off_thread
