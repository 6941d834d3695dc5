// The Screenshots section: its switch and its action store the same value in
// the section's own part of settings.json, and the pane shows what is stored.

#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "panes/screenshots/screenshots_keys.hpp"
#include "panes/screenshots/screenshots_pane.hpp"
#include "panes/shared/personal_fixture.hpp"
#include "panes/shared/preference_changes.hpp"

namespace {

class Screenshots : public personal_fixture::PersonalApp {
protected:
    // The stored value; none while nothing is stored.
    static std::optional<bool> stored_sound()
    {
        auto value = settings::preference_changes::section_value(settings::screenshots_keys::shutter_sound);
        if (!value || !*value)
            return std::nullopt;
        const bool* on = std::get_if<bool>(&(*value)->value);
        return on ? std::optional<bool>(*on) : std::nullopt;
    }

    settings::panes::ScreenshotsPane& shown() { return pane<settings::panes::ScreenshotsPane>("ScreenshotsPane"); }
};

TEST_F(Screenshots, TheSwitchStoresTheShutterSound)
{
    open("screenshots");
    EXPECT_TRUE(shown().shutter_sound());
    EXPECT_EQ(stored_sound(), std::nullopt);
    ASSERT_TRUE(settings::testing::click_in_view(*app, "screenshots.shutter_sound"));
    // Stored beside the interface thread: waited for.
    settle();
    EXPECT_FALSE(shown().shutter_sound());
    EXPECT_EQ(stored_sound(), false);
}

TEST_F(Screenshots, TheActionStoresItAndTheOpenPaneShowsIt)
{
    open("screenshots");
    EXPECT_EQ(run("settings.section:screenshots", "shutter-sound", R"({"value":false})"),
              "completed: Shutter sound turned off.");
    app->run_until_settled(20);
    EXPECT_FALSE(shown().shutter_sound());
    EXPECT_EQ(stored_sound(), false);
}

} // namespace
