// The Screenshots section: its switch and its action store the same value in
// the section's own part of settings.json, the page shows what is stored and
// puts the switch back when a change is refused, and the search finds the
// section by its switch.

#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "panes/screenshots/screenshots_keys.hpp"
#include "panes/screenshots/screenshots_pane.hpp"
#include "panes/shared/personal_fixture.hpp"
#include "panes/shared/preference_changes.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace {

using settings::screenshots_keys::shutter_sound;

class Screenshots : public personal_fixture::PersonalApp {
protected:
    // The stored value; none while nothing is stored.
    static std::optional<bool> stored_sound()
    {
        auto value = settings::preference_changes::section_value(shutter_sound);
        if (!value || !*value)
            return std::nullopt;
        const bool* on = std::get_if<bool>(&(*value)->value);
        return on ? std::optional<bool>(*on) : std::nullopt;
    }

    settings::panes::ScreenshotsPane& shown() { return pane<settings::panes::ScreenshotsPane>("ScreenshotsPane"); }
    // What the switch on the page shows.
    bool switch_on() { return dynamic_cast<vesk_ui::Toggle&>(*app->find_by_id(shutter_sound)).value(); }
};

TEST_F(Screenshots, TheSwitchStoresTheShutterSound)
{
    open("screenshots");
    EXPECT_TRUE(shown().stored_switch(shutter_sound));
    EXPECT_EQ(stored_sound(), std::nullopt);
    ASSERT_TRUE(settings::testing::click_in_view(*app, shutter_sound));
    // Until every change on its way has its answer.
    settle();
    EXPECT_FALSE(shown().stored_switch(shutter_sound));
    EXPECT_FALSE(switch_on());
    EXPECT_EQ(stored_sound(), false);
}

TEST_F(Screenshots, TheActionStoresItAndTheOpenPaneShowsIt)
{
    open("screenshots");
    EXPECT_EQ(run("settings.section:screenshots", "shutter-sound", R"({"value":false})"),
              "completed: Shutter sound turned off.");
    settle();
    EXPECT_FALSE(shown().stored_switch(shutter_sound));
    EXPECT_FALSE(switch_on());
    EXPECT_EQ(stored_sound(), false);
}

TEST_F(Screenshots, APageOpenedLaterShowsWhatIsStored)
{
    // Read from the window's reading of settings.json: the page never reads
    // the file on the interface thread.
    write_settings(R"({"screenshots":{"screenshots.shutter_sound":false}})");
    open("screenshots");
    EXPECT_FALSE(shown().stored_switch(shutter_sound));
    EXPECT_FALSE(switch_on());
}

TEST_F(Screenshots, ARefusedChangePutsTheSwitchBackAndSaysWhy)
{
    // A part of settings.json that is not the section's object is never
    // written over.
    const std::string kept = R"({"screenshots":"someone else's"})";
    write_settings(kept);
    open("screenshots");
    EXPECT_TRUE(switch_on());
    ASSERT_TRUE(settings::testing::click_in_view(*app, shutter_sound));
    settle();
    EXPECT_TRUE(shown().stored_switch(shutter_sound));
    EXPECT_TRUE(switch_on());
    EXPECT_TRUE(shows("is not an object"));
    EXPECT_EQ(personal_fixture::file_text(settings_file()), kept);
}

TEST_F(Screenshots, TheSearchFindsTheSectionByItsSwitch)
{
    start();
    for (std::string_view query : {"shutter", "sound"}) {
        SCOPED_TRACE(query);
        ASSERT_TRUE(app->click_id("settings.search"));
        app->type_text(query);
        app->run_until_settled(20);
        EXPECT_NE(app->find_by_id("Screenshots"), nullptr);
        EXPECT_EQ(app->find_by_id("Network"), nullptr);
        for (std::size_t i = 0; i < query.size(); ++i)
            app->press_key(vesk_ui::Key::Backspace);
        app->run_until_settled(20);
    }
}

} // namespace
