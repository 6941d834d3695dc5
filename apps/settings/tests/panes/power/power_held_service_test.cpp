// A profile switch and a charge cap go to services that may be slow or
// stuck: the pane asks them on its worker. Here the service holds each such
// call until the test lets it go, and the window goes on meanwhile: the
// operation is still out, the control shows the change as pending, and the
// outcome (the operation's and the pane's text) comes with the answer.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "forwarding_services.hpp"
#include "os_actions/dispatcher.hpp"
#include "panes/power/power_labels.hpp"
#include "panes/shared/call_gate.hpp"
#include "power_fixture.hpp"
#include "vesk_ui/widgets/dropdown.hpp"

namespace {

using settings::testing::CallGate;

// What a held call answers once let go: the real service's answer, or this
// refusal in its place.
struct HeldAnswer {
    std::shared_ptr<CallGate> gate = std::make_shared<CallGate>();
    std::mutex mutex;
    std::optional<std::string> refusal;

    std::optional<std::string> pass()
    {
        gate->pass();
        std::lock_guard guard(mutex);
        return refusal;
    }
    void refuse_with(std::optional<std::string> text)
    {
        std::lock_guard guard(mutex);
        refusal = std::move(text);
    }
};

class HeldProfileDispatcher final : public settings::testing::ForwardingDispatcher {
public:
    HeldProfileDispatcher(std::shared_ptr<os_actions::Dispatcher> inner, std::shared_ptr<HeldAnswer> held)
        : ForwardingDispatcher(std::move(inner)), held_(std::move(held))
    {
    }
    vesk::Status set_power_profile(os_actions::power::PowerProfile profile) override
    {
        if (auto refusal = held_->pass())
            return vesk::fail(*refusal);
        return inner_->set_power_profile(profile);
    }

private:
    std::shared_ptr<HeldAnswer> held_;
};

class HeldCapBattery final : public os_actions::battery::Battery {
public:
    HeldCapBattery(std::shared_ptr<os_actions::battery::Battery> inner, std::shared_ptr<HeldAnswer> held)
        : inner_(std::move(inner)), held_(std::move(held))
    {
    }
    vesk::Result<os_actions::battery::ChargeCapability> set_charge_limit_checked(std::uint32_t percent) override
    {
        if (auto refusal = held_->pass())
            return vesk::fail(*refusal);
        return inner_->set_charge_limit_checked(percent);
    }
    os_actions::battery::BatteryInfo info() override { return inner_->info(); }
    vesk::Result<std::vector<os_actions::battery::PowerDevice>> power_devices() override
    {
        return inner_->power_devices();
    }
    vesk::Result<std::optional<os_actions::battery::ChargeCapability>> charge_capability() override
    {
        return inner_->charge_capability();
    }

private:
    std::shared_ptr<os_actions::battery::Battery> inner_;
    std::shared_ptr<HeldAnswer> held_;
};

// Made before the application, which is given the stand-ins.
struct HeldCalls {
    std::shared_ptr<HeldAnswer> profile = std::make_shared<HeldAnswer>();
    std::shared_ptr<HeldAnswer> cap = std::make_shared<HeldAnswer>();
};

class PowerHeldApp : protected HeldCalls, public power_fixture::PowerApp {
protected:
    PowerHeldApp()
        : PowerApp(power_fixture::laptop,
                   [profile = HeldCalls::profile, cap = HeldCalls::cap](os_actions::Services& given) {
                       given.dispatcher = std::make_shared<HeldProfileDispatcher>(given.dispatcher, profile);
                       given.battery = std::make_shared<HeldCapBattery>(given.battery, cap);
                   })
    {
    }
    ~PowerHeldApp() override
    {
        // A call still held is let go, so no worker outlives the test held.
        profile->gate->open();
        cap->gate->open();
    }

    vesk_ui::Dropdown* dropdown(std::string_view id)
    {
        return dynamic_cast<vesk_ui::Dropdown*>(harness.find_by_id(id));
    }
    // What the machine holds under a control's key, as the control shows it.
    std::string machine_value(std::string_view control)
    {
        if (control == "power.profile")
            return std::string(settings::panes::power::profile_label(services.power->get_power_profile().value()));
        return settings::panes::power::percent_label(services.battery->charge_capability().value()->current);
    }
};

TEST_F(PowerHeldApp, AChangeIsPendingWhileTheServiceHoldsItAndEndsWithItsAnswer)
{
    struct Case {
        const char* name;
        // Picked in the dropdown by the person, or started through the
        // action host with this payload.
        std::optional<std::string> payload;
        const char* control;
        const char* value;
        std::optional<std::string> refusal;
        const char* pending;
        // The operation's outcome (through the action host only).
        const char* outcome;
        const char* shown;
        // What the control and the machine hold afterwards.
        const char* after;
    };
    const Case cases[] = {
        {"profile through the host", R"({"SetProfile":{"profile":"Power Saver"}})", "power.profile", "Power Saver",
         std::nullopt, "Switching to Power Saver\u2026", "completed: Power Saver is now active.",
         "Power Saver is now active.", "Power Saver"},
        {"profile the service refuses", R"({"SetProfile":{"profile":"Performance"}})", "power.profile",
         "Performance", "power-profiles-daemon stopped", "Switching to Performance\u2026",
         "failed: Could not change the power profile: power-profiles-daemon stopped",
         "Could not change the power profile: power-profiles-daemon stopped", "Power Saver"},
        {"profile picked in the pane", std::nullopt, "power.profile", "Balanced", std::nullopt,
         "Switching to Balanced\u2026", nullptr, "Balanced is now active.", "Balanced"},
        {"charge cap through the host", R"({"SetChargeLimit":{"percent":60}})", "power.charge_limit", "60%",
         std::nullopt, "Applying a 60% charge cap\u2026", "completed: hardware confirmed a 60% charge cap",
         "Hardware confirmed a 60% charge cap.", "60%"},
        {"charge cap the firmware refuses", R"({"SetChargeLimit":{"percent":100}})", "power.charge_limit", "100%",
         "the firmware kept the old threshold", "Applying a 100% charge cap\u2026",
         "failed: Charge cap was not applied: the firmware kept the old threshold",
         "Charge cap was not applied: the firmware kept the old threshold", "60%"},
        {"charge cap picked in the pane", std::nullopt, "power.charge_limit", "80%", std::nullopt,
         "Applying a 80% charge cap\u2026", nullptr, "Hardware confirmed a 80% charge cap.", "80%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& held = std::string_view(c.control) == "power.profile" ? *profile : *cap;
        held.gate->close();
        held.refuse_with(c.refusal);
        const int calls_before = held.gate->calls();

        std::optional<vesk_ui::OperationHandle> handle;
        if (c.payload) {
            auto started = harness.start_operation(1, settings::actions::power_operation_id, *c.payload);
            ASSERT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Started>(started.outcome.value));
            handle = started.handle;
        } else {
            auto* control = dropdown(c.control);
            ASSERT_NE(control, nullptr);
            auto index = std::ranges::find(control->options(), c.value) - control->options().begin();
            ASSERT_TRUE(control->select(static_cast<std::size_t>(index)));
        }
        // The frames came back while the service holds the call.
        ASSERT_TRUE(settings::testing::frames_until_held(harness, *held.gate, calls_before))
            << "no call was held off the interface thread";
        harness.run_until_settled(20);
        if (handle) {
            EXPECT_TRUE(harness.poll(*handle).is_none());
        }
        EXPECT_TRUE(app->operation_executor().operation_running());
        EXPECT_TRUE(shows(c.pending));
        ASSERT_NE(dropdown(c.control), nullptr);
        EXPECT_FALSE(dropdown(c.control)->is_enabled());
        EXPECT_EQ(form_text(c.control), c.value);

        held.gate->open();
        ASSERT_TRUE(pane().model().wait_for_service(CallGate::limit));
        harness.run_until_settled(20);
        if (handle) {
            EXPECT_EQ(message_of(harness.poll(*handle)), c.outcome);
        }
        harness.run_until_settled(20);
        EXPECT_FALSE(app->operation_executor().operation_running());
        EXPECT_TRUE(shows(c.shown));
        EXPECT_FALSE(shows(c.pending));
        EXPECT_TRUE(dropdown(c.control)->is_enabled());
        EXPECT_EQ(form_text(c.control), c.after);
        EXPECT_EQ(machine_value(c.control), c.after);
    }
    EXPECT_EQ(profile->gate->on_interface_thread(), 0);
    EXPECT_EQ(cap->gate->on_interface_thread(), 0);
    EXPECT_EQ(profile->gate->calls(), 3);
    EXPECT_EQ(cap->gate->calls(), 3);
}

} // namespace
