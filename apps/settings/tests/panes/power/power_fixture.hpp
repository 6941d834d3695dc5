#pragma once

#include "widgets/boxed_list.hpp"

// The application over a simulated machine, its Power section selected, and
// what a test reads back: the stored preferences, the pane's form, the texts
// on screen and the machine's own state.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "os_actions/services.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/power/power_pane.hpp"
#include "prefs/prefs.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/card.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "sim_backend/services.hpp"

namespace power_fixture {

// A laptop on mains power: a battery with a kernel stop threshold, one
// other power device, the three profiles and a short history.
inline constexpr std::string_view laptop = R"({
  "power": {
    "on_ac": true,
    "battery": {
      "present": true, "percent": 64, "state": "charging", "cycles": 40,
      "energy_full_wh": 48.0, "energy_design_wh": 50.0, "minutes_to_full": 30,
      "charge_control": {"kind": "kernel_stop", "supported": [60, 80, 100], "limit": 80}
    },
    "devices": [
      {"name": "BAT0", "model": "Main Battery", "kind": "battery", "percent": 64, "state": "charging"},
      {"name": "ups0", "kind": "ups", "percent": 100, "state": "fully-charged"}
    ],
    "profiles": {"active": "balanced", "available": ["power-saver", "balanced", "performance"]},
    "history": [{"time": 1763100000, "percent": 90}, {"time": 1763110000, "percent": 70},
                {"time": 1763120000, "percent": 64}]
  }
})";

class PowerApp : public ::testing::Test {
protected:
    // `stand_ins` may put stand-ins in place of some of the services the
    // application is given (the test's own view keeps the real ones).
    explicit PowerApp(std::string_view machine_text = laptop,
                      std::function<void(os_actions::Services&)> stand_ins = {})
        : machine(sim::testing::machine_from(machine_text)), services(sim_backend::services_over(machine)),
          harness(
              [this, stand_ins = std::move(stand_ins)]() -> vesk_ui::WidgetBox {
                  std::unique_ptr<settings::SettingsApp> made;
                  if (stand_ins) {
                      auto given = std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
                      stand_ins(*given);
                      made = settings::SettingsApp::create_with(std::move(given));
                  } else {
                      made = settings::SettingsApp::create_over(machine);
                  }
                  app = made.get();
                  return made;
              },
              settings::testing::AppHarness::default_options())
    {
        harness.run_until_settled(20);
        auto open = harness.start_action("settings.section:power", "open");
        EXPECT_TRUE(open.has_value());
        harness.run_until_settled(20);
        // The pane reads the machine on its worker; the tests start from
        // what it answered.
        EXPECT_TRUE(pane().model().wait_for_service(std::chrono::seconds(20)));
        harness.run_until_settled(20);
    }

    std::filesystem::path settings_file() const { return home.path() / "config" / "vesk" / "settings.json"; }
    settings::prefs::PowerPrefs stored() const { return settings::prefs::load_at(settings_file()).power; }

    settings::panes::PowerPane& pane()
    {
        auto found = harness.find_by_type("PowerPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<settings::panes::PowerPane*>(found.front());
    }
    std::optional<std::string> form_text(std::string_view key)
    {
        return settings::panes::fields::read_text(pane().form(), key);
    }
    bool shows(std::string_view text) { return settings::testing::shows_text(harness, text); }
    // The titles of the pane's cards, top to bottom.
    std::vector<std::string> card_titles()
    {
        std::vector<std::string> titles;
        // Cards are boxed lists whose heading is the card's title.
        for (auto* widget : harness.find_by_type("BoxedList"))
            if (const auto& title = dynamic_cast<settings::widgets::BoxedList*>(widget)->heading())
                titles.push_back(*title);
        return titles;
    }
    bool shows_starting(std::string_view text)
    {
        for (auto* widget : harness.find_by_type("Text"))
            if (dynamic_cast<vesk_ui::Text*>(widget)->text.starts_with(text))
                return true;
        return false;
    }

    // Starts the power operation with this JSON and polls it to its end.
    vesk_ui::PollOutcome run(std::string_view payload)
    {
        auto started = harness.start_operation(1, settings::actions::power_operation_id, payload);
        if (!std::holds_alternative<vesk_ui::StartOutcome::Started>(started.outcome.value)) {
            ADD_FAILURE() << "not started: " << payload;
            return vesk_ui::PollOutcome::none();
        }
        auto outcome = settings::testing::poll_until_answered(harness, started.handle);
        harness.run_until_settled(20);
        return outcome;
    }
    static std::string message_of(const vesk_ui::PollOutcome& outcome)
    {
        if (const auto* done = std::get_if<vesk_ui::PollOutcome::Completed>(&outcome.value))
            return "completed: " + done->message;
        if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&outcome.value))
            return "failed: " + failed->message;
        return "not finished";
    }

    settings::testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine;
    // A second view of the same machine, to see what the application did.
    os_actions::Services services;
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};

} // namespace power_fixture
