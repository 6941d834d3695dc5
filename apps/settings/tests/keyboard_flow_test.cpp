// The application driven with the keyboard alone: the sidebar as one Tab
// stop moved with the arrows, the search field's keys, and finding
// sections by the labels of their controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sidebar.hpp"
#include "test_support.hpp"

namespace settings {
namespace {

using testing::AppHarness;
using vesk_ui::Key;

std::string focused_in_harness(AppHarness& h)
{
    vesk_ui::Widget* focused = h.harness.runtime().focused();
    return focused != nullptr ? focused->widget_id().value_or("") : std::string("(none)");
}

PaneId section_at(std::size_t index) { return PaneId(sidebar_order[index]); }

void press(AppHarness& h, Key key, vesk_ui::Modifiers modifiers = {})
{
    h.harness.press_key(key, modifiers);
    h.harness.run_until_settled(20);
}

TEST(KeyboardFlow, TheSidebarIsOneTabStopThatTheArrowsMoveThrough)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    // One sidebar row in the Tab order: the current section's.
    std::size_t rows_in_order = 0;
    for (vesk_ui::Widget* w : h.harness.runtime().focus_order())
        if (dynamic_cast<sidebar::SidebarRow*>(w) != nullptr)
            ++rows_in_order;
    EXPECT_EQ(rows_in_order, 1u);

    ASSERT_TRUE(h.harness.click_id("settings.search"));
    press(h, Key::Tab);
    ASSERT_EQ(focused_in_harness(h), std::string(section_at(0).title()));

    struct Step {
        Key key;
        std::size_t index;
    };
    const std::size_t last = sidebar_order.size() - 1;
    // Down from the last section of a group goes over the next header.
    const Step steps[] = {{Key::ArrowDown, 1}, {Key::ArrowDown, 2}, {Key::ArrowUp, 1}, {Key::End, last},
                          {Key::ArrowDown, last}, {Key::Home, 0},   {Key::ArrowUp, 0}, {Key::ArrowDown, 1}};
    for (const auto& step : steps) {
        press(h, step.key);
        EXPECT_EQ(focused_in_harness(h), std::string(section_at(step.index).title())) << static_cast<int>(step.key);
        EXPECT_EQ(h.app->current_pane(), section_at(step.index));
    }

    // Tab leaves the sidebar for the pane.
    press(h, Key::Tab);
    vesk_ui::Widget* focused = h.harness.runtime().focused();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(dynamic_cast<sidebar::SidebarRow*>(focused), nullptr) << focused_in_harness(h);
    EXPECT_NE(focused_in_harness(h), "settings.search");
}

TEST(KeyboardFlow, TheSearchFieldFindsOpensAndClears)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    // Ctrl+F from a control of the pane.
    h.harness.runtime().focus_next(false);
    h.harness.runtime().focus_next(false);
    h.harness.runtime().focus_next(false);
    ASSERT_NE(focused_in_harness(h), "settings.search");
    vesk_ui::Event find = vesk_ui::Event::key_press(Key::Character, vesk_ui::Modifiers{.ctrl = true});
    find.text = "f";
    h.harness.send(find);
    EXPECT_EQ(focused_in_harness(h), "settings.search");

    h.harness.type_text("bluetooth");
    h.harness.run_until_settled(20);
    press(h, Key::Enter);
    EXPECT_EQ(h.app->current_pane(), sections::bluetooth);
    EXPECT_EQ(focused_in_harness(h), "settings.search");

    // Down moves into the results.
    press(h, Key::ArrowDown);
    EXPECT_EQ(focused_in_harness(h), "Bluetooth");

    // Escape in the field empties the query.
    h.harness.send(find);
    press(h, Key::Escape);
    EXPECT_EQ(h.app->query(), "");
    EXPECT_EQ(focused_in_harness(h), "settings.search");
}

TEST(KeyboardFlow, EnterInTheSearchFieldOpensTheFirstResult)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    ASSERT_TRUE(h.harness.click_id("settings.search"));
    h.harness.type_text("compose");
    h.harness.run_until_settled(20);
    press(h, Key::Enter);
    EXPECT_EQ(h.app->current_pane(), sections::mouse_keyboard);
    // Several results: the first, in sidebar order, that sets a password.
    press(h, Key::Escape);
    h.harness.type_text("password");
    h.harness.run_until_settled(20);
    press(h, Key::Enter);
    EXPECT_EQ(h.app->current_pane(), sections::network);
}

TEST(KeyboardFlow, AControlLabelFindsItsSection)
{
    struct Case {
        const char* query;
        PaneId section;
    };
    const Case cases[] = {
        {"password", sections::users},
        {"password", sections::network},
        {"password", sections::external_accounts},
        {"Hotspot name", sections::network},
        {"Compose key", sections::mouse_keyboard},
        {"add a language", sections::mouse_keyboard},
        {"Middle-button emulation", sections::mouse_keyboard},
        {"Set time automatically", sections::time_date},
        {"Night light", sections::displays},
        {"Primary display", sections::displays},
        {"Suspend when idle", sections::power},
        {"Download schedule", sections::updates},
        {"Live captions", sections::accessibility},
        {"Disk encryption", sections::permissions},
        {"Full name", sections::users},
        {"Server URL", sections::external_accounts},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.section.matches(c.query)) << c.query << " in " << c.section.title();
}

} // namespace
} // namespace settings
