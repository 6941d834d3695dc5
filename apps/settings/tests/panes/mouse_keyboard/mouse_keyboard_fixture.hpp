#pragma once

// The application over the seed machine with its Mouse & Keyboard section
// selected, a system root whose layout rules are a small fixture (so the
// labels do not depend on the machine running the tests), and what a test
// reads back: the stored preferences, the pane and its controls.

#include "vesk_test_source_dir.hpp"
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/mouse_keyboard/mouse_keyboard_pane.hpp"
#include "prefs/prefs.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace mouse_keyboard_fixture {

namespace fs = std::filesystem;

inline fs::path fixtures() { return fs::path(vesk_test_source_dir()) / "../../tests/panes/mouse_keyboard/fixtures"; }

// A system root holding the small rules file as evdev.xml.
struct RulesRoot {
    sim::testing::TempDir dir;
    vesk::testing::ScopedEnv root;

    RulesRoot() : root("VESK_SYSTEM_ROOT", dir.path().string())
    {
        const fs::path rules = dir.path() / "usr/share/X11/xkb/rules/evdev.xml";
        fs::create_directories(rules.parent_path());
        fs::copy_file(fixtures() / "small_rules.xml", rules);
    }
};

inline vesk_ui::testing::HarnessOptions tall()
{
    auto options = settings::testing::AppHarness::default_options();
    // Every card on screen at once, so a click reaches any control.
    options.viewport = vesk_ui::Viewport{1280.0, 2600.0, 1.0f, 1.0f};
    return options;
}

struct InputApp {
    RulesRoot rules;
    settings::testing::IsolatedHome home;
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;

    // `before` runs once the home exists, before the application starts
    // (to store preferences the pane then reads).
    explicit InputApp(const std::function<void(const fs::path& config)>& before = {})
        : harness(
              [this, &before]() -> vesk_ui::WidgetBox {
                  if (before)
                      before(config());
                  auto made = settings::testing::make_test_app();
                  app = made.get();
                  return made;
              },
              tall())
    {
        harness.run_until_settled(20);
        EXPECT_TRUE(harness.start_action("settings.section:mouse_keyboard", "open").has_value());
        harness.run_until_settled(20);
    }

    fs::path config() const { return home.path() / "config" / "vesk"; }
    fs::path settings_file() const { return config() / "settings.json"; }
    settings::prefs::InputPrefs stored() const { return settings::prefs::load_at(settings_file()).input; }
    nlohmann::json stored_section(std::string_view name) const
    {
        std::ifstream in(settings_file());
        if (!in)
            return nullptr;
        auto document = nlohmann::json::parse(in, nullptr, false);
        if (!document.is_object() || !document.contains(name))
            return nullptr;
        return document[std::string(name)];
    }

    settings::panes::MouseKeyboardPane& pane()
    {
        auto found = harness.find_by_type("MouseKeyboardPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<settings::panes::MouseKeyboardPane*>(found.front());
    }
    template <typename W>
    W& control(std::string_view id)
    {
        auto* widget = harness.find_by_id(id);
        EXPECT_NE(widget, nullptr) << id;
        auto* typed = dynamic_cast<W*>(widget);
        EXPECT_NE(typed, nullptr) << id;
        return *typed;
    }
    bool shows(std::string_view text) { return settings::testing::shows_text(harness, text); }
    // Frames until every change on its way to its store has its answer.
    void settle() { ASSERT_TRUE(settings::testing::settle_executor(harness, *app)); }

    // Starts an operation and polls it to its end.
    vesk_ui::PollOutcome run(std::string_view action_id, std::string_view payload)
    {
        auto started = harness.start_operation(1, action_id, payload);
        if (!std::holds_alternative<vesk_ui::StartOutcome::Started>(started.outcome.value)) {
            ADD_FAILURE() << "not started: " << payload;
            return vesk_ui::PollOutcome::none();
        }
        auto outcome = harness.poll_until_done(started.handle);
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
};

} // namespace mouse_keyboard_fixture
