#pragma once

// The application over the seed machine in a private home, with the seed's
// system root published (its desktop entries) and packages installed in the
// user's application registry as a test needs them; and what a test reads
// back: "settings.json", the open pane, the tools the machine was asked to
// open.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "prefs/prefs.hpp"
#include "sim/state_json.hpp"
#include "pictures.hpp"
#include "test_support.hpp"
#include "vesk_ui/action_host.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/dropdown.hpp"

namespace personal_fixture {

inline std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PersonalApp : public ::testing::Test {
protected:

    std::filesystem::path config() const { return home.path() / "config" / "vesk"; }
    std::filesystem::path settings_file() const { return config() / "settings.json"; }
    std::filesystem::path defaults_file() const { return config() / "default-apps.json"; }
    settings::prefs::SettingsPrefs stored() const { return settings::prefs::load_at(settings_file()); }

    void write_settings(std::string_view text)
    {
        std::filesystem::create_directories(config());
        std::ofstream(settings_file()) << text;
    }

    // A package in the user's application registry.
    void install(const std::string& id, std::string_view manifest)
    {
        const auto folder = home.path() / "data" / "vesk" / "apps" / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "manifest.json") << manifest;
    }

    // Starts the window (on Network) once the test has set up the home.
    void start()
    {
        app.emplace([this]() -> vesk_ui::WidgetBox { return settings::SettingsApp::create_over(machine); },
                    settings::testing::AppHarness::default_options());
        app->run_until_settled(20);
    }

    void open(std::string_view slug)
    {
        if (!app)
            start();
        auto opened = app->start_action("settings.section:" + std::string(slug), "open");
        ASSERT_TRUE(opened.has_value()) << opened.error().text;
        app->run_until_settled(20);
        // A page reads the person's own files beside the window and says so
        // until the reading is in: a test starts from the page as read.
        app->run_until([&] { return !shows("Reading your"); }, std::chrono::seconds(20));
    }

    // Starts an action of a catalogue resource as another desktop component
    // would, and polls it to its end: "completed: <message>", "failed:
    // <text>" or "refused: <text>".
    std::string run(std::string_view resource, std::string_view verb, std::string_view args = "{}")
    {
        auto parsed = vesk_ui::ActionHost::args_from_json(args);
        EXPECT_TRUE(parsed.has_value());
        auto started = app->start_action(resource, verb, *parsed);
        if (!started)
            return "refused: " + started.error().text;
        return ended(*started);
    }

    // "settings.action" itself: {"SetSetting":{"key":…,"value":…}}.
    std::string dispatch(std::string_view key, std::string_view value_json)
    {
        const std::string payload =
            R"({"SetSetting":{"key":")" + std::string(key) + R"(","value":)" + std::string(value_json) + "}}";
        return ended(app->start_operation(0, "settings.action", payload));
    }

    std::string ended(const vesk_ui::ActionHost::Started& started)
    {
        return settings::testing::ended_in_words(*app, started);
    }

    template <typename Pane>
    Pane& pane(std::string_view type)
    {
        auto found = app->find_by_type(type);
        EXPECT_EQ(found.size(), 1u) << type;
        return *dynamic_cast<Pane*>(found.front());
    }

    vesk_ui::Dropdown& dropdown_labelled(std::string_view label)
    {
        auto* found = dynamic_cast<vesk_ui::Dropdown*>(app->find_by_label(label));
        EXPECT_NE(found, nullptr) << label;
        return *found;
    }

    void choose(vesk_ui::Dropdown& dropdown, std::string_view option)
    {
        const auto& options = dropdown.options();
        auto found = std::find(options.begin(), options.end(), option);
        ASSERT_NE(found, options.end()) << option;
        ASSERT_TRUE(dropdown.select(static_cast<std::size_t>(found - options.begin())));
        settle();
    }

    // Frames until every change on its way to its store has its answer.
    void settle()
    {
        ASSERT_TRUE(settings::testing::settle_executor(*app, dynamic_cast<settings::SettingsApp&>(app->root())));
    }

    bool shows(std::string_view text) { return app->accessibility_json().find(std::string(text)) != std::string::npos; }

    std::vector<std::string> opened_tools()
    {
        std::vector<std::string> opened;
        auto read = machine->read("test.tools", [&](const sim::Json& state) -> vesk::Status {
            if (state.contains("tools") && state["tools"].contains("opened"))
                for (const auto& tool : state["tools"]["opened"])
                    opened.push_back(tool.value("tool", std::string()));
            return {};
        });
        EXPECT_TRUE(read);
        return opened;
    }

    settings::testing::IsolatedHome home;
    settings::testing::StandInMachine stand_ins{std::string(sim::Machine::seed_text())};
    std::shared_ptr<sim::Machine> machine = stand_ins.machine();
    std::optional<vesk_ui::testing::Harness> app;
};

// The section on the seed machine (its system root published):
// panes/<name>.png, -dark.png and -2x.png.
inline void write_pictures(settings::PaneId section, std::string_view name)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture : settings::testing::pane_pictures(name)) {
        settings::testing::IsolatedHome home;
        settings::testing::StandInMachine stand_ins{std::string(sim::Machine::seed_text())};
        vesk_ui::testing::Harness app(
            settings::testing::application_over(stand_ins.machine(), section),
            picture.options());
        app.run_until_settled(20);
        picture.write(app);
    }
}

} // namespace personal_fixture
