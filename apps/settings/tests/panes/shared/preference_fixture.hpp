#pragma once

// The application over the seed machine in a private home, and what a test
// reads back: "settings.json", the window's theme, the open pane's form.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "form/form.hpp"
#include "prefs/prefs.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace preference_fixture {

inline std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PreferenceApp : public ::testing::Test {
protected:
    PreferenceApp() { app.harness.run_until_settled(20); }

    std::filesystem::path config() const { return app.home.path() / "config" / "vesk"; }
    std::filesystem::path settings_file() const { return config() / "settings.json"; }
    settings::prefs::SettingsPrefs stored() const { return settings::prefs::load_at(settings_file()); }

    void write_settings(std::string_view text)
    {
        std::filesystem::create_directories(config());
        std::ofstream(settings_file()) << text;
    }

    void open(std::string_view slug)
    {
        auto opened = app.harness.start_action("settings.section:" + std::string(slug), "open");
        ASSERT_TRUE(opened.has_value()) << opened.error().text;
        app.harness.run_until_settled(20);
    }

    // Starts a section action as another desktop component would and polls
    // it to its end: "completed: <message>" or "failed: <text>".
    std::string run(std::string_view slug, std::string_view verb, std::string_view args = "{}")
    {
        auto parsed = vesk_ui::ActionHost::args_from_json(args);
        EXPECT_TRUE(parsed.has_value());
        auto started = app.harness.start_action("settings.section:" + std::string(slug), verb, *parsed);
        if (!started)
            return "refused: " + started.error().text;
        return settings::testing::ended_in_words(app.harness, *started);
    }

    // Starts "settings.action" itself, as a component that sends its own
    // change would: {"SetSetting":{"key":…,"value":…}}.
    std::string dispatch(std::string_view key, std::string_view value_json)
    {
        const std::string payload =
            R"({"SetSetting":{"key":")" + std::string(key) + R"(","value":)" + std::string(value_json) + "}}";
        return settings::testing::ended_in_words(app.harness, app.harness.start_operation(0, "settings.action", payload));
    }

    template <typename Pane>
    Pane& pane(std::string_view type)
    {
        auto found = app.harness.find_by_type(type);
        EXPECT_EQ(found.size(), 1u) << type;
        return *dynamic_cast<Pane*>(found.front());
    }

    // Frames until every change on its way to its store has its answer.
    void settle() { ASSERT_TRUE(settings::testing::settle_executor(app.harness, *app.app)); }

    bool shows(std::string_view text)
    {
        return app.harness.accessibility_json().find(std::string(text)) != std::string::npos;
    }

    // The window's theme once every change has its answer and the stored
    // document, read beside the interface thread, is in.
    const vesk_ui::Theme& window_theme()
    {
        EXPECT_TRUE(settings::testing::settle_executor(app.harness, *app.app));
        return app.harness.runtime().theme();
    }

    settings::testing::AppHarness app;
};

} // namespace preference_fixture
