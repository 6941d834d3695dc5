// The Displays pane's synchronisation against a fixture machine: requests
// that change nothing end at once, staged edits add up, each outcome goes to
// the operation it belongs to, and the confirm-or-revert change is requested
// once and followed to its end.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "base/interface_thread.hpp"
#include "display_fixture.hpp"
#include "forwarding_services.hpp"
#include "os_actions/dispatcher.hpp"
#include "panes/displays/display_form.hpp"
#include "panes/shared/call_gate.hpp"

namespace {

using namespace display_fixture;
using settings::DeviceLocalCommand;
using settings::OperationStatus;
using settings::panes::FrameCells;
using settings::panes::display::DisplayModel;
using settings::panes::display::output_key;
using O = DisplayOperation;

class DisplayModelTest : public ::testing::Test {
protected:
    explicit DisplayModelTest(std::chrono::milliseconds window = hw::confirmation_window) : env(window)
    {
        cells.attach_command_cell(commands);
        cells.attach_status_cell(status);
    }

    void build() { build(env.make()); }
    template <typename Made>
    void build(Made environment)
    {
        open(std::move(environment));
        // The probe answers once; wait for it, frame by frame.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (model->probing() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
            sync();
        }
        ASSERT_FALSE(model->probing());
    }

    // A model over the environment, once its outputs are read (on the store
    // worker, as the pane opens).
    template <typename Made>
    void open(Made environment)
    {
        model = std::make_unique<DisplayModel>(std::move(environment));
        ASSERT_TRUE(model->wait_for_store(std::chrono::seconds(20)));
        sync();
        ASSERT_FALSE(model->awaits_first_snapshot());
    }

    void sync()
    {
        model->sync(form, cells, now, {});
        now += std::chrono::milliseconds(16);
    }

    // Hands the operation to the pane as the application does and runs one
    // synchronisation, and one more once the transaction store has answered
    // what it was asked then (it answers on its own worker).
    OperationStatus run(const DisplayOperation& operation)
    {
        (void)commands.publish(DeviceLocalCommand{operation});
        (void)status.publish(OperationStatus::pending(key_of(operation)));
        sync();
        if (model->storing()) {
            EXPECT_TRUE(model->wait_for_store(std::chrono::seconds(20)));
            sync();
        }
        return status.get();
    }

    // Hands the operation over and runs frames until it has ended: a
    // preference is answered once the document has been written.
    OperationStatus finish(const DisplayOperation& operation)
    {
        run(operation);
        return settle();
    }

    // Frames until the status is no longer pending (the brightness worker
    // and the preference writes answer on their own threads).
    OperationStatus settle()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::holds_alternative<OperationStatus::Pending>(status.get().value) &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
            sync();
        }
        return status.get();
    }

    void stage_monitor_scale()
    {
        ASSERT_EQ(run(O::SetOutputScale{"DP-3", "150%"}),
                  OperationStatus::succeeded(key_of(O::SetOutputScale{"DP-3", "150%"}),
                                             "Display change staged. Apply it to preview the new configuration."));
    }

    Environment env;
    settings::CommandCell commands{DeviceLocalCommand::none()};
    settings::StatusCell status{OperationStatus::idle()};
    FrameCells cells;
    collab_doc::Document form;
    DisplayModel::Clock::time_point now{std::chrono::hours(1)};
    std::unique_ptr<DisplayModel> model;
};

TEST_F(DisplayModelTest, RequestsForTheValueInForceEndAtOnce)
{
    build();
    ASSERT_FLOAT_EQ(model->current_brightness().value_or(-1.0f), 0.72f);
    const std::string nothing_staged = "That display setting is already in force; nothing was staged.";
    const struct {
        DisplayOperation operation;
        std::string message;
    } cases[] = {
        {O::SetBrightness{0.7205}, "Brightness is already 72%."},
        {O::SetAutoBrightness{false}, "Automatic brightness is already off."},
        {O::SetNightLight{false}, "Night Light is already off."},
        {O::SetNightLightTemperature{"Warm \u00b7 3700 K"}, "Night Light warmth is already Warm \u00b7 3700 K."},
        {O::SetScale{"100%"}, "Display scale is already 100%."},
        {O::SetPosition{"DP-3", "Automatic"}, nothing_staged},
        {O::SetOutputScale{"DP-3", "100%"}, nothing_staged},
        {O::SetTransformLabel{"eDP-1", "Landscape"}, nothing_staged},
        {O::SetColorProfile{"DP-3", std::nullopt}, nothing_staged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(key_of(c.operation));
        EXPECT_EQ(finish(c.operation), OperationStatus::succeeded(key_of(c.operation), c.message));
        EXPECT_FALSE(model->staged());
        EXPECT_FALSE(model->brightness_in_flight());
    }
}

// A value chosen on the page raises its operation, taken a synchronisation
// later: the value waits for it, so that operation carries it out and tells
// the change. One whose operation never came (refused while another ran)
// is still carried out.
TEST_F(DisplayModelTest, AValueChosenOnThePageWaitsForItsOperation)
{
    namespace keys = settings::panes::display::keys;
    using settings::panes::display::put_label;
    using settings::panes::display::put_switch;
    build();
    const std::vector<std::string> flipped{std::string(keys::night_light)};
    put_switch(form, keys::night_light, true);
    model->sync(form, cells, now, flipped);
    EXPECT_FALSE(env.stored->night_light);
    EXPECT_EQ(finish(O::SetNightLight{true}),
              OperationStatus::succeeded(key_of(O::SetNightLight{true}), "Night Light turned on."));
    EXPECT_TRUE(env.stored->night_light);

    const std::string very_warm = "Very warm \u00b7 2800 K";
    const std::vector<std::string> chosen{std::string(keys::night_light_temperature)};
    put_label(form, keys::night_light_temperature, very_warm);
    model->sync(form, cells, now, chosen);
    EXPECT_EQ(env.stored->night_light_temperature, 3700u);
    sync();
    ASSERT_TRUE(model->wait_for_saves(std::chrono::seconds(20)));
    sync();
    EXPECT_EQ(env.stored->night_light_temperature, 2800u);
    EXPECT_EQ(model->status_line(), "Night Light warmth set to " + very_warm + ".");
}

// The outputs are read on the store worker as the page opens, and looked at
// there again when the window wakes a second or more after the last look:
// a snapshot the compositor rewrote shows then, and nothing asks for a
// frame meanwhile.
TEST_F(DisplayModelTest, ARewrittenSnapshotShowsAtTheNextLookAfterASecond)
{
    auto written = std::make_shared<std::atomic<long long>>(1);
    auto on_interface_thread = std::make_shared<std::atomic<int>>(0);
    auto environment = env.make();
    environment.snapshot_time = [written, on_interface_thread] {
        *on_interface_thread += vesk::on_interface_thread() ? 1 : 0;
        return std::optional(std::filesystem::file_time_type(std::filesystem::file_time_type::duration(written->load())));
    };
    environment.load_snapshot = [snapshot = env.snapshot, on_interface_thread] {
        *on_interface_thread += vesk::on_interface_thread() ? 1 : 0;
        return std::optional<hw::DisplayHardwareSnapshot>(*snapshot);
    };
    // This thread stands for the interface thread: the snapshot is never
    // read on it.
    const vesk::InterfaceThreadMark mark;
    build(std::move(environment));
    ASSERT_EQ(model->outputs().size(), 2u);
    // A look asked while the probe was read is taken first.
    ASSERT_TRUE(model->wait_for_store(std::chrono::seconds(20)));
    sync();
    EXPECT_FALSE(model->wants_frames());
    EXPECT_FALSE(model->until_next_tick());

    // The monitor is unplugged.
    env.snapshot->cards[0].outputs.erase(env.snapshot->cards[0].outputs.begin());
    written->store(2);
    now += std::chrono::seconds(1);
    sync();
    ASSERT_TRUE(model->wait_for_store(std::chrono::seconds(20)));
    sync();
    ASSERT_EQ(model->outputs().size(), 1u);
    EXPECT_EQ(model->outputs()[0].connector, "eDP-1");
    EXPECT_EQ(on_interface_thread->load(), 0);
}

TEST_F(DisplayModelTest, StagedEditsAddUpAndPlaceByTheFootprint)
{
    build();
    stage_monitor_scale();
    ASSERT_TRUE(run(O::SetTransformLabel{"DP-3", "Portrait right"}).value.index() == 2);
    ASSERT_TRUE(run(O::SetPosition{"DP-3", "Left of Built-in display"}).value.index() == 2);

    ASSERT_TRUE(model->staged());
    const auto* monitor = model->staged()->find("DP-3");
    ASSERT_NE(monitor, nullptr);
    EXPECT_DOUBLE_EQ(monitor->scale, 1.5);
    EXPECT_EQ(monitor->transform, hw::OutputTransform::Rotate90);
    // 3840 × 2160 turned upright at 150%: 1440 wide.
    EXPECT_EQ(monitor->x, -1440);
    EXPECT_EQ(monitor->y, 0);
    // The layout in force is untouched, and the controls show the staged edits.
    EXPECT_DOUBLE_EQ(model->layout().find("DP-3")->scale, 1.0);
    EXPECT_EQ(settings::panes::display::read_label(form, output_key("DP-3", "scale")), "150%");
}

TEST_F(DisplayModelTest, ColourProfileMustBeOneTheOutputNames)
{
    build();
    const O::SetColorProfile unnamed{"DP-3", "unnamed"};
    EXPECT_EQ(run(unnamed),
              OperationStatus::failed(key_of(unnamed), "colour profile is no longer available for that output"));
    EXPECT_FALSE(model->staged());

    ASSERT_TRUE(run(O::SetColorProfile{"DP-3", "p3"}).value.index() == 2);
    ASSERT_TRUE(model->staged());
    EXPECT_EQ(model->staged()->find("DP-3")->color_profile, "p3");
}

TEST_F(DisplayModelTest, NightLightThatCannotBeSavedReturnsToTheStoredValue)
{
    build();
    *env.save_fault = "disk full";
    const struct {
        DisplayOperation operation;
        std::string_view key;
    } cases[] = {
        {O::SetNightLight{true}, "display.night_light"},
        {O::SetNightLightTemperature{"Subtle \u00b7 4500 K"}, "display.night_light_temperature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(key_of(c.operation));
        EXPECT_EQ(finish(c.operation),
                  OperationStatus::failed(key_of(c.operation), "Display preference could not be saved: disk full"));
        EXPECT_EQ(model->status_line(), "Display preference could not be saved: disk full");
    }
    EXPECT_EQ(settings::panes::display::read_switch(form, "display.night_light"), false);
    EXPECT_EQ(settings::panes::display::read_label(form, "display.night_light_temperature"), "Warm \u00b7 3700 K");
    EXPECT_FALSE(model->applied_prefs().night_light);
    EXPECT_EQ(model->applied_prefs().night_light_temperature, 3700u);

    // Once saving works the same request goes through.
    env.save_fault->reset();
    EXPECT_EQ(finish(O::SetNightLight{true}),
              OperationStatus::succeeded(key_of(O::SetNightLight{true}), "Night Light turned on."));
    EXPECT_TRUE(env.stored->night_light);
}

TEST_F(DisplayModelTest, BrightnessReplyCompletesOnlyItsOwnOperation)
{
    build();
    const O::SetBrightness dim{0.3};
    ASSERT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(dim).value));
    ASSERT_TRUE(model->brightness_in_flight());

    // The brightness request was given up on and another control's
    // operation is now the pending one.
    const O::SetNightLight night{true};
    (void)status.publish(OperationStatus::pending(key_of(night)));
    EXPECT_EQ(settle(), OperationStatus::succeeded(key_of(night), "Night Light turned on."));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (model->brightness_in_flight() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
        sync();
    }
    EXPECT_EQ(status.get(), OperationStatus::succeeded(key_of(night), "Night Light turned on."));
    EXPECT_FLOAT_EQ(model->current_brightness().value_or(-1.0f), 0.3f);
    EXPECT_NEAR(env.services.display->get_brightness().value(), 0.3f, 1e-4);
}

TEST_F(DisplayModelTest, BrightnessRequestEndsWithTheWorkersReply)
{
    build();
    const O::SetBrightness bright{1.0};
    ASSERT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(bright).value));
    EXPECT_EQ(settle(), OperationStatus::succeeded(key_of(bright), "Brightness set to 100%."));

    env.machine->fail_call("display.set_brightness", "backlight is busy");
    const O::SetBrightness dim{0.2};
    ASSERT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(dim).value));
    EXPECT_EQ(settle(), OperationStatus::failed(key_of(dim), "Brightness could not be changed: backlight is busy"));
    EXPECT_FLOAT_EQ(model->current_brightness().value_or(-1.0f), 1.0f);
    EXPECT_EQ(settings::panes::display::read_number(form, "display.brightness"), 1.0);

    // The refusal stands: the slider is disabled and said to have failed,
    // another level is refused with the same reason without asking again,
    // and the level in force is still so.
    EXPECT_EQ(model->brightness_refused(), std::optional<std::string>("backlight is busy"));
    EXPECT_TRUE(model->status_failed());
    const O::SetBrightness half{0.5};
    EXPECT_EQ(finish(half), OperationStatus::failed(key_of(half), "Brightness could not be changed: backlight is busy"));
    EXPECT_EQ(finish(bright), OperationStatus::succeeded(key_of(bright), "Brightness is already 100%."));
}

// A backlight whose every change waits at the gate until the test opens it.
class HeldBrightnessDispatcher final : public settings::testing::ForwardingDispatcher {
public:
    HeldBrightnessDispatcher(std::shared_ptr<os_actions::Dispatcher> inner,
                             std::shared_ptr<settings::testing::CallGate> gate)
        : ForwardingDispatcher(std::move(inner)), gate_(std::move(gate))
    {
    }
    vesk::Status set_brightness(float p) override
    {
        gate_->pass();
        return inner_->set_brightness(p);
    }

private:
    std::shared_ptr<settings::testing::CallGate> gate_;
};

// A second request while the first is still with the backlight is judged
// against the level the first leaves, never the one before it.
TEST_F(DisplayModelTest, ASecondBrightnessRequestWaitsForTheLevelTheFirstLeaves)
{
    auto gate = std::make_shared<settings::testing::CallGate>();
    env.services.dispatcher = std::make_shared<HeldBrightnessDispatcher>(env.services.dispatcher, gate);
    build();
    struct Case {
        const char* name;
        double first;
        double second;
        const char* second_outcome;
        float after;
    };
    // The backlight starts at 72 %.
    const Case cases[] = {
        {"back to the level before the first", 0.3, 0.72, "Brightness set to 72%.", 0.72f},
        {"another level", 0.5, 0.8, "Brightness set to 80%.", 0.8f},
        {"the level the first sets, in other words", 0.4, 0.4001, "Brightness is already 40%.", 0.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate->close();
        const O::SetBrightness first{c.first};
        ASSERT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(first).value));
        ASSERT_TRUE(gate->wait_for_caller());
        const O::SetBrightness second{c.second};
        EXPECT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(second).value));
        gate->open();
        auto ended = settle();
        EXPECT_EQ(ended, OperationStatus::succeeded(key_of(second), c.second_outcome)) << std::visit(
            [](const auto& v) {
                if constexpr (requires { v.message; })
                    return v.key + ": " + v.message;
                else
                    return std::string("not ended");
            },
            ended.value);
        EXPECT_FLOAT_EQ(model->current_brightness().value_or(-1.0f), c.after);
        EXPECT_NEAR(env.services.display->get_brightness().value(), c.after, 1e-4);
    }
    EXPECT_EQ(gate->on_interface_thread(), 0);
}

TEST_F(DisplayModelTest, ApplyIsRequestedOnceWhileItWaits)
{
    build();
    stage_monitor_scale();
    const O::Apply apply;
    ASSERT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(apply).value));
    for (int i = 0; i < 5; ++i)
        sync();
    EXPECT_TRUE(status.get().is_pending_with(key_of(apply)));
    auto transaction = env.store->load();
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->id, 1u);
    EXPECT_EQ(transaction->state, hw::transaction_state::AwaitingConfirmation);
    EXPECT_EQ(model->seconds_left(), 15u);
}

struct ChangeEnd {
    const char* name;
    std::optional<DisplayOperation> answer; // none: nobody answers in time
    std::string message;
    double monitor_scale;
};

class DisplayChangeEnd : public DisplayModelTest, public ::testing::WithParamInterface<ChangeEnd> {};

TEST_P(DisplayChangeEnd, EndsTheWaitingOperationsWithTheOutcome)
{
    const auto& c = GetParam();
    build();
    stage_monitor_scale();
    ASSERT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(O::Apply{}).value));
    std::string owner = key_of(O::Apply{});
    if (c.answer) {
        // Admitted beside the waiting Apply, as the application does.
        owner = key_of(*c.answer);
        run(*c.answer);
    } else {
        *env.now = env.store->load()->deadline.value() + 1;
        // The page looks at the store once a second, on its worker.
        now += std::chrono::seconds(1);
        sync();
        ASSERT_TRUE(model->wait_for_store(std::chrono::seconds(20)));
        sync();
    }
    EXPECT_EQ(status.get(), OperationStatus::succeeded(owner, c.message));
    EXPECT_FALSE(model->staged());
    // A reverted layout is the one from before: no entry for the monitor.
    const auto scale_in = [](const hw::DisplayConfig& layout) {
        const auto* monitor = layout.find("DP-3");
        return monitor != nullptr ? monitor->scale : 1.0;
    };
    EXPECT_DOUBLE_EQ(scale_in(model->layout()), c.monitor_scale);
    EXPECT_DOUBLE_EQ(scale_in(env.store->current_layout()), c.monitor_scale);
    EXPECT_EQ(settings::panes::display::read_label(form, output_key("DP-3", "scale")),
              c.monitor_scale == 1.5 ? "150%" : "100%");
}

INSTANTIATE_TEST_SUITE_P(Answers, DisplayChangeEnd,
                         ::testing::Values(ChangeEnd{"keep", O::Confirm{}, "Display changes kept.", 1.5},
                                           ChangeEnd{"revert", O::Revert{}, "Display changes reverted.", 1.0},
                                           ChangeEnd{"expire", std::nullopt, "Display changes reverted.", 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayModelTest, AChangeThatEndedBeforeThePaneBelongsToNobody)
{
    hw::DisplayConfig layout;
    layout.outputs["DP-3"].scale = 2.0;
    ASSERT_TRUE(env.store->request(layout));
    ASSERT_TRUE(env.store->request_revert(*env.store->load()));

    const O::SetNightLight night{true};
    (void)status.publish(OperationStatus::pending(key_of(night)));
    build();
    EXPECT_EQ(settle(), OperationStatus::succeeded(key_of(night), "Night Light turned on."));
}

TEST_F(DisplayModelTest, CountdownCountsAStartedSecondWhole)
{
    build();
    stage_monitor_scale();
    ASSERT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(O::Apply{}).value));
    const std::uint64_t deadline = env.store->load()->deadline.value();
    const struct {
        std::uint64_t now;
        std::uint64_t seconds;
    } cases[] = {{deadline - 15000, 15}, {deadline - 14001, 15}, {deadline - 1000, 1}, {deadline - 1, 1}};
    for (const auto& c : cases) {
        *env.now = c.now;
        EXPECT_EQ(model->seconds_left(), c.seconds) << deadline - c.now << " ms before the deadline";
    }
}

TEST_F(DisplayModelTest, AnOutputUnpluggedSinceTheCheckIsNamed)
{
    build();
    const O::SetEnabled gone{"HDMI-A-1", false};
    EXPECT_EQ(run(gone), OperationStatus::failed(key_of(gone), "display output is no longer available"));
    EXPECT_FALSE(model->staged());
}

TEST_F(DisplayModelTest, KeepOrRevertWithoutAChangeFails)
{
    build();
    const struct {
        DisplayOperation operation;
        std::string message;
    } cases[] = {
        {O::Confirm{}, "There is no display transaction to keep."},
        {O::Revert{}, "There is no display transaction to revert."},
        {O::Apply{}, "There are no staged display changes to apply."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.operation), OperationStatus::failed(key_of(c.operation), c.message));
}

// A backlight whose level cannot be read: no level is claimed, and every
// brightness request fails with the sentence instead of one of them counting
// a made-up level as the one in force.
TEST_F(DisplayModelTest, ABacklightThatCannotBeReadClaimsNoLevel)
{
    env.machine->fail_call("display.get_brightness", "The backlight reports no brightness", 1);
    build();
    EXPECT_EQ(model->current_brightness(), std::nullopt);
    EXPECT_TRUE(model->brightness_unavailable());
    EXPECT_EQ(settings::panes::display::read_number(form, "display.brightness"), std::nullopt);
    for (double level : {0.5, 0.72, 0.9}) {
        const O::SetBrightness request{level};
        EXPECT_EQ(run(request), OperationStatus::failed(key_of(request), "Brightness is unavailable on this device."));
        EXPECT_FALSE(model->brightness_in_flight());
    }
    EXPECT_EQ(settings::panes::display::read_number(form, "display.brightness"), std::nullopt);
    EXPECT_FLOAT_EQ(env.services.display->get_brightness().value(), 0.72f);
}

// Answers the probe only when the test lets it, with the level (or the
// failure) the test gives.
class HeldBacklight final : public os_actions::display::Display {
public:
    vesk::Result<float> get_brightness() override
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return answer_.has_value(); });
        return *answer_;
    }
    vesk::Result<bool> has_ambient_light_sensor() override { return false; }
    vesk::Status set_brightness(float) override { return vesk::fail("not used: the dispatcher applies"); }
    void release(vesk::Result<float> answer)
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::optional<vesk::Result<float>> answer_;
};

// A backlight at 50% with a light sensor that answers what the test gives.
class SensorAnswer final : public os_actions::display::Display {
public:
    explicit SensorAnswer(vesk::Result<bool> sensor) : sensor_(std::move(sensor)) {}
    vesk::Result<float> get_brightness() override { return 0.5f; }
    vesk::Result<bool> has_ambient_light_sensor() override { return sensor_; }
    vesk::Status set_brightness(float) override { return vesk::fail("not used: the dispatcher applies"); }

private:
    vesk::Result<bool> sensor_;
};

// Automatic brightness needs a light sensor: one that is there is used, one
// that is not is said to be missing, and a sensor service that could not
// be asked is said as such, never as a device without a sensor.
TEST_F(DisplayModelTest, AutomaticBrightnessSaysWhatWasReadOfTheSensor)
{
    const struct {
        const char* name;
        vesk::Result<bool> sensor;
        std::function<OperationStatus(const std::string&)> outcome;
    } cases[] = {
        {"no sensor", false,
         [](const std::string& key) {
             return OperationStatus::failed(
                 key, "Automatic brightness is unavailable because this device has no ambient-light sensor.");
         }},
        {"a silent sensor service",
         vesk::fail(vesk::ErrorKind::TimedOut, "The light sensor service did not answer in time"),
         [](const std::string& key) {
             return OperationStatus::failed(key, "The light sensor service did not answer in time.");
         }},
        // Last: once turned on, it is stored as on.
        {"a sensor", true,
         [](const std::string& key) { return OperationStatus::succeeded(key, "Automatic brightness enabled."); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = env.make();
        environment.display = std::make_shared<SensorAnswer>(c.sensor);
        build(std::move(environment));
        EXPECT_EQ(model->sensor_unread(),
                  c.sensor ? std::nullopt : std::optional<std::string>(c.sensor.error().text));
        const O::SetAutoBrightness request{true};
        EXPECT_EQ(finish(request), c.outcome(key_of(request)));
        model.reset();
    }
}

// A request that comes while the probe still reads is answered against the
// level the probe then reads, never against one assumed meanwhile.
TEST_F(DisplayModelTest, ARequestWhileTheProbeReadsIsAnsweredAgainstTheLevelRead)
{
    const struct {
        const char* name;
        vesk::Result<float> read;
        double requested;
        std::function<OperationStatus(const std::string&)> outcome;
        float machine_after;
    } cases[] = {
        {"in force", 0.72f, 0.72,
         [](const std::string& key) { return OperationStatus::succeeded(key, "Brightness is already 72%."); }, 0.72f},
        {"a change", 0.72f, 0.3,
         [](const std::string& key) { return OperationStatus::succeeded(key, "Brightness set to 30%."); }, 0.3f},
        {"unreadable", vesk::fail("The backlight reports no brightness"), 0.5,
         [](const std::string& key) {
             return OperationStatus::failed(key, "Brightness is unavailable on this device.");
         },
         0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto backlight = std::make_shared<HeldBacklight>();
        auto environment = env.make();
        environment.display = backlight;
        open(std::move(environment));
        const O::SetBrightness request{c.requested};
        EXPECT_TRUE(std::holds_alternative<OperationStatus::Pending>(run(request).value));
        EXPECT_TRUE(model->probing());
        EXPECT_EQ(model->current_brightness(), std::nullopt);
        backlight->release(c.read);
        EXPECT_EQ(settle(), c.outcome(key_of(request)));
        // The brightness worker's reply, when there is one, is in.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (model->brightness_in_flight() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
            sync();
        }
        EXPECT_NEAR(env.services.display->get_brightness().value(), c.machine_after, 1e-4);
        model.reset();
    }
}

} // namespace
