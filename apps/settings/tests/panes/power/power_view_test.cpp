// What the Power pane shows of the machine, and its controls used as a
// person would: a click and the keyboard on a dropdown, a click on the
// toggle, each ending on the machine or in settings.json.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures.hpp"
#include "power_fixture.hpp"
#include "vesk_ui/event.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace {

using power_fixture::PowerApp;

// Null when no widget has the id and also when the widget found is not a dropdown, so callers
// assert on the result before they use it.
vesk_ui::Dropdown* dropdown(vesk_ui::testing::Harness& harness, std::string_view id)
{
    return dynamic_cast<vesk_ui::Dropdown*>(harness.find_by_id(id));
}

TEST_F(PowerApp, ShowsTheBatteryDevicesAndChargeCapOfTheMachine)
{
    EXPECT_EQ(card_titles(), (std::vector<std::string>{"Battery", "Power devices", "Power profile",
                                                        "Automatic power saving", "Power behaviour"}));
    for (const char* text : {"64%", "Charging \u00b7 30 min until full", "40", "96%",
                             "Main Battery", "Battery \u00b7 64% \u00b7 Charging", "ups0",
                             "UPS \u00b7 100% \u00b7 Fully charged",
                             "The kernel exposes a hardware stop threshold. A lower cap can reduce long-term battery "
                             "wear.",
                             "You'll be warned at 15% and this action runs at 5%."})
        EXPECT_TRUE(shows(text)) << text;
    // This machine's battery history is long enough to draw one chart. The class with a single
    // sample further down expects none.
    EXPECT_EQ(harness.find_by_type("Sparkline").size(), 1u);
    auto* cap = dropdown(harness, "power.charge_limit");
    ASSERT_NE(cap, nullptr);
    EXPECT_TRUE(cap->is_enabled());
    // selected() is an index into options(). Going through at() turns an index outside the list
    // into an exception that fails the test, instead of a read past the end.
    EXPECT_EQ(cap->options(), (std::vector<std::string>{"60%", "80%", "100%"}));
    EXPECT_EQ(cap->options().at(cap->selected()), "80%");
}

// The names are checked in one direction: each one listed must be found among the labels. A
// control added to the pane without being listed here still passes, provided it has an
// accessibility node and a known role.
TEST_F(PowerApp, EveryControlHasANameAndRoleForAssistiveTechnology)
{
    const char* names[] = {"Charge cap",
                           "Profile",
                           "Suspend when idle",
                           "Suspend after",
                           "Blank screen when idle",
                           "Lock after",
                           "Power Saver suspend",
                           "Balanced suspend",
                           "Performance suspend",
                           "When the lid is closed",
                           "When the power key is pressed",
                           "When the battery is critically low"};
    std::vector<vesk_ui::Widget*> controls = harness.find_by_type("Dropdown");
    auto toggles = harness.find_by_type("Toggle");
    // Toggles join the dropdowns in one list, so both kinds go through the same checks and a name
    // may belong to either.
    controls.insert(controls.end(), toggles.begin(), toggles.end());
    std::vector<std::string> labels;
    for (auto* control : controls) {
        auto node = control->accessibility();
        ASSERT_TRUE(node.has_value());
        EXPECT_NE(node->role, vesk_ui::role::Unknown) << node->label;
        labels.push_back(node->label);
    }
    for (const char* name : names)
        EXPECT_NE(std::ranges::find(labels, name), labels.end()) << name;
}

// The controls below the fold are reached in a window tall enough to show
// the whole page.
void show_whole_page(vesk_ui::testing::Harness& harness)
{
    harness.set_viewport(vesk_ui::Viewport{1280.0, 1800.0, 1.0f, 1.0f});
    // The frames run here let the page take up the new size before a caller looks up a control or
    // clicks it.
    harness.run_until_settled(20);
}

TEST_F(PowerApp, ADropdownChoiceMadeWithTheKeyboardIsSaved)
{
    show_whole_page(harness);
    auto* blank = dropdown(harness, "power.blank");
    ASSERT_NE(blank, nullptr);
    // The arrow key moves from the option already selected, so the starting point has to be
    // certain: one step down from "10 minutes" is "15 minutes", the 15 waited for below.
    ASSERT_EQ(blank->options().at(blank->selected()), "10 minutes");
    ASSERT_TRUE(harness.click(*blank));
    harness.run_until_settled(20);
    harness.press_key(vesk_ui::Key::ArrowDown);
    harness.press_key(vesk_ui::Key::Enter);
    // The choice is stored off the interface thread: waited for, not
    // counted in frames.
    harness.run_until([&] { return stored().blank_minutes == 15u && !app->operation_executor().operation_running(); });
    // The stored value changes before the pane has necessarily drawn it, so more frames are run
    // before the widgets are read.
    harness.run_until_settled(40);

    // Nothing checks how the wait above ended. If the choice was never stored, this is the line
    // that reports it.
    EXPECT_EQ(stored().blank_minutes, 15u);
    // Looked up afresh, so the check does not depend on the earlier widget having outlived the
    // frames run since the click.
    blank = dropdown(harness, "power.blank");
    EXPECT_EQ(blank->options().at(blank->selected()), "15 minutes");
    // A saved choice leaves no message behind: the status is idle, not succeeded, and no operation
    // is left running.
    EXPECT_EQ(app->status_cell().get(), settings::OperationStatus::idle());
    EXPECT_FALSE(app->operation_executor().operation_running());
}

// On this fixture's machine the list is 60%, 80%, 100% with 80% selected, so one step up picks
// 60%.
TEST_F(PowerApp, AChargeCapPickedFromTheListReachesTheHardware)
{
    auto* cap = dropdown(harness, "power.charge_limit");
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(harness.click(*cap));
    harness.run_until_settled(20);
    harness.press_key(vesk_ui::Key::ArrowUp);
    harness.press_key(vesk_ui::Key::Enter);
    // These frames let the pane act on the choice before the test waits for its worker. The second
    // run, after the wait, brings the worker's answer to the screen.
    harness.run_until_settled(40);
    // The battery answers on the pane's worker.
    ASSERT_TRUE(pane().model().wait_for_service(std::chrono::seconds(20)));
    harness.run_until_settled(40);

    // Read from the battery service itself, so a pane that only claims the new cap fails here. The
    // text the pane shows is checked separately on the next line.
    EXPECT_EQ(services.battery->charge_capability().value()->current, 60u);
    EXPECT_TRUE(shows("Hardware confirmed a 60% charge cap."));
}

TEST_F(PowerApp, TheAutomaticSuspendToggleIsSaved)
{
    show_whole_page(harness);
    auto* toggle = dynamic_cast<vesk_ui::Toggle*>(harness.find_by_id("power.auto_suspend"));
    ASSERT_NE(toggle, nullptr);
    // A click flips the value, so the "off" expected below means something only if the toggle
    // starts on.
    ASSERT_TRUE(toggle->value());
    ASSERT_TRUE(harness.click(*toggle));
    harness.run_until_settled(40);
    EXPECT_FALSE(stored().auto_suspend);
    toggle = dynamic_cast<vesk_ui::Toggle*>(harness.find_by_id("power.auto_suspend"));
    EXPECT_FALSE(toggle->value());
}

// A machine on AC power with no battery. It still lists a UPS and one history sample, and its
// active profile, "performance", is left out of the available ones on purpose.
class PowerAppOnMains : public PowerApp {
protected:
    PowerAppOnMains()
        : PowerApp(R"({"power": {"on_ac": true, "battery": {"present": false},
                     "devices": [{"name": "ups0", "kind": "ups", "percent": 100, "state": "fully-charged"}],
                     "profiles": {"active": "performance", "available": ["power-saver", "balanced"]},
                     "history": [{"time": 1763100000, "percent": 90}]}})")
    {
    }
};

// A "Power source" card stands where "Battery" and "Power devices" would be, even though the
// machine lists a UPS.
TEST_F(PowerAppOnMains, ShowsThePowerSourceAndNoBatteryControls)
{
    EXPECT_EQ(card_titles(),
              (std::vector<std::string>{"Power source", "Power profile", "Automatic power saving", "Power behaviour"}));
    EXPECT_TRUE(shows("AC power"));
    EXPECT_TRUE(harness.find_by_type("Sparkline").empty());
    // Without a battery the control is absent altogether. A battery that merely lacks charge
    // control keeps the dropdown, disabled, as the next class shows.
    EXPECT_EQ(harness.find_by_id("power.charge_limit"), nullptr);
    // The profile the machine runs is offered although it is not listed.
    auto* profile = dropdown(harness, "power.profile");
    ASSERT_NE(profile, nullptr);
    // Two profiles are listed as available and three are offered: the active one is added, and it
    // is also the one selected.
    EXPECT_EQ(profile->options(), (std::vector<std::string>{"Power Saver", "Balanced", "Performance"}));
    EXPECT_EQ(profile->options().at(profile->selected()), "Performance");
}

// A discharging battery with no charge limit described, no profiles and one history sample, so
// each of those parts of the pane has to cope with missing data.
class PowerAppWithoutChargeControl : public PowerApp {
protected:
    PowerAppWithoutChargeControl()
        : PowerApp(R"({"power": {"battery": {"present": true, "percent": 50, "state": "discharging"},
                     "history": [{"time": 1763100000, "percent": 90}]}})")
    {
    }
};

TEST_F(PowerAppWithoutChargeControl, TheChargeCapIsShownDisabledWithItsReason)
{
    auto* cap = dropdown(harness, "power.charge_limit");
    ASSERT_NE(cap, nullptr);
    EXPECT_FALSE(cap->is_enabled());
    // With no options there is nothing for selected() to point at, so this test does not look up a
    // selected text as the others do.
    EXPECT_TRUE(cap->options().empty());
    auto node = cap->accessibility();
    ASSERT_TRUE(node.has_value());
    // The disabled state must reach assistive technology as well as the widget itself.
    EXPECT_TRUE(node->states.disabled);
    // A single sample draws no chart.
    EXPECT_TRUE(harness.find_by_type("Sparkline").empty());
    EXPECT_TRUE(shows("Not reported by this device"));
    // Without the profile service the pane says why, once, and offers no
    // profiles; a service that cannot tell its profile is not asked for the others.
    EXPECT_TRUE(shows("Unavailable"));
    // These words are part of the sentence expected on the next line. Both checks can hold only
    // because shows() matches a whole text and not a piece of one.
    EXPECT_FALSE(shows("power-profiles-daemon is not running"));
    EXPECT_TRUE(shows("The power profile could not be read: power-profiles-daemon is not running."));
    // The explanation of the profiles goes away together with the dropdown it describes.
    EXPECT_FALSE(shows("Only modes supported by this device are shown. Balanced trades performance for battery "
                       "life; Power Saver favours runtime; Performance favours speed."));
    EXPECT_EQ(harness.find_by_id("power.profile"), nullptr);
}

// docs/panes/power.png, over the seed machine.
class PowerPicture : public PowerApp {
protected:
    PowerPicture() : PowerApp(sim::Machine::seed_text()) {}
};

TEST_F(PowerPicture, SeededMachine)
{
    // Checked ahead of the skip, so a run that writes no pictures still tests that the seed
    // machine's page begins with its battery.
    EXPECT_EQ(card_titles().front(), "Battery");
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    settings::testing::pane_pictures("power", settings::testing::PictureSet::Light).front().write(harness);
}

} // namespace
