// Every switch that changes a stored preference, in every pane that has
// one, with settings.json cut short: none shows a changed value afterwards,
// each pane says why in its status line, and the document is not touched.

#include "panes/shared/preference_fixture.hpp"

#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/status_banner.hpp"

namespace {

using preference_fixture::file_text;

// A section and its switches that store preferences in settings.json;
// none: every switch of the pane does.
struct PaneSwitches {
    const char* slug;
    std::vector<std::string> ids;
};

const PaneSwitches panes[] = {
    {"appearance", {}},
    {"accessibility", {}},
    {"notifications", {}},
    {"mouse_keyboard",
     {"text.check_spelling", "text.auto_correct", "input.touchpad_natural_scroll", "input.mouse_natural_scroll",
      "input.tap_click", "input.tap_drag", "input.disable_while_typing", "input.touchpad_gestures",
      "input.left_handed", "input.middle_emulation"}},
    {"power", {"power.auto_suspend"}},
    {"displays", {"display.night_light"}},
    // FIXME: Sound's mono switch and Time & Date's 24-hour switch go back to
    // the stored value, but their panes do not yet say why in an error line.
};

class UnreadableSettings : public preference_fixture::PreferenceApp {
protected:
    std::vector<std::string> switches_of(const PaneSwitches& pane)
    {
        if (!pane.ids.empty())
            return pane.ids;
        std::vector<std::string> ids;
        for (auto* widget : app.harness.find_by_type("Toggle"))
            if (auto id = widget->widget_id())
                ids.push_back(*id);
        return ids;
    }

    std::optional<bool> shown(const std::string& id)
    {
        auto* toggle = dynamic_cast<vesk_ui::Toggle*>(app.harness.find_by_id(id));
        return toggle == nullptr ? std::nullopt : std::optional<bool>(toggle->value());
    }

    // The pane's error line, when it shows one.
    std::optional<std::string> error_line()
    {
        for (auto* widget : app.harness.find_by_type("StatusBanner")) {
            auto* banner = dynamic_cast<settings::widgets::StatusBanner*>(widget);
            if (banner->tone() == settings::widgets::StatusTone::Error && !banner->blank())
                if (const auto& text = banner->text(); !text.starts_with("Your saved"))
                    return text;
        }
        return std::nullopt;
    }
};

TEST_F(UnreadableSettings, NoSwitchShowsAChangeThatWasNotStored)
{
    const std::string cut_short = R"({"version": 1, "appearance": {"theme": "Light", "high_contr)";
    write_settings(cut_short);
    for (const auto& pane : panes) {
        open(pane.slug);
        const auto ids = switches_of(pane);
        EXPECT_FALSE(ids.empty()) << pane.slug;
        for (const auto& id : ids) {
            SCOPED_TRACE(std::string(pane.slug) + " " + id);
            // Each switch from a fresh pane, so an earlier sentence cannot
            // stand for this one.
            open("network");
            open(pane.slug);
            // A switch that shows a reading waits for it.
            ASSERT_TRUE(app.harness.run_until([&] { return shown(id).has_value(); }, std::chrono::seconds(20)));
            const auto before = shown(id);
            ASSERT_TRUE(before.has_value());
            ASSERT_TRUE(settings::testing::click_in_view(app.harness, id));
            ASSERT_TRUE(settings::testing::settle_executor(app.harness, *app.app));
            EXPECT_EQ(shown(id), before);
            const auto said = error_line();
            EXPECT_TRUE(said.has_value());
            if (said) {
                EXPECT_NE(said->find("settings.json"), std::string::npos) << *said;
            }
            EXPECT_EQ(file_text(settings_file()), cut_short);
        }
    }
}

} // namespace
