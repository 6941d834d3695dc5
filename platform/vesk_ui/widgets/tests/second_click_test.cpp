#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/testing/rebuilding.hpp"
#include "vesk_ui/widgets/widgets.hpp"

// What a quick second press reaches when the first one changed the page:
// the rest of a double-click never presses a control that took the place of
// the one pressed, Escape backs out of an armed step, and a sticky box stays
// in view over a scrolled page without moving it.
namespace vesk_ui {
namespace {

using testing::Harness;

Button& button(Harness& h, std::string_view id)
{
    Widget* w = h.find_by_id(id);
    EXPECT_NE(w, nullptr) << id;
    return dynamic_cast<Button&>(*w);
}

WidgetBox column_of(std::vector<WidgetBox> children)
{
    Column column;
    column.gap = 12.0f;
    column.padding = Edges::all(16.0f);
    for (auto& child : children)
        column.push(std::move(child));
    return boxed(std::move(column));
}

TEST(SecondClick, GoesOnlyToTheControlTheFirstOneReached)
{
    struct Case {
        const char* name;
        // The page before and after the first press; the button pressed
        // first is "first", the one looked at afterwards "then".
        std::function<WidgetBox(bool pressed)> page;
        // The second use, at the first press's place.
        std::function<void(Harness&, Point)> again;
        bool pressed_by_second;
    };
    auto click = [](Harness& h, Point at) { h.click_at(at); };
    auto space = [](Harness& h, Point) { h.press_key(Key::Space); };
    const Case cases[] = {
        {"another button shows where the pointer is",
         [](bool pressed) {
             return pressed ? boxed(Button("then", "Create")) : boxed(Button("first", "Add user\u2026"));
         },
         click, false},
        {"the same button relabelled",
         [](bool pressed) {
             return boxed(pressed ? Button("first", "Confirm forget") : Button("first", "Forget\u2026"));
         },
         click, false},
        {"the same button relabelled, by key",
         [](bool pressed) {
             return boxed(pressed ? Button("first", "Confirm forget") : Button("first", "Forget\u2026"));
         },
         space, false},
        {"the same button built again",
         [](bool) { return boxed(Button("first", "Next")); }, click, true},
        {"the same button built again, by key",
         [](bool) { return boxed(Button("first", "Next")); }, space, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool pressed = false;
        testing::Rebuilding* view = nullptr;
        Harness h([&] {
            auto made = std::make_unique<testing::Rebuilding>([&] {
                std::vector<WidgetBox> children;
                children.push_back(c.page(pressed));
                return column_of(std::move(children));
            });
            view = made.get();
            return made;
        });
        h.frame();
        const Point at = h.find_by_id("first")->get_rect().center();
        // Focus first, long before; then the first use, as the second will be.
        h.click_at(at);
        (void)button(h, "first").take_pressed();
        h.advance(double_click_time);
        h.frame();
        c.again(h, at);
        ASSERT_TRUE(button(h, "first").take_pressed());
        pressed = true;
        view->rebuild();
        h.frame();
        h.frame();
        const std::string_view then = h.find_by_id("then") != nullptr ? "then" : "first";
        c.again(h, at);
        EXPECT_EQ(button(h, then).take_pressed(), c.pressed_by_second);
        // A third as quick counts from the first: a triple click is no
        // deliberate press either.
        c.again(h, at);
        EXPECT_EQ(button(h, then).take_pressed(), c.pressed_by_second) << "the third click";
        // A deliberate use after the double-click time always presses.
        h.advance(double_click_time);
        h.frame();
        c.again(h, at);
        EXPECT_TRUE(button(h, then).take_pressed());
    }
}

TEST(SecondClick, ANewControlElsewhereTakesAQuickClick)
{
    bool pressed = false;
    testing::Rebuilding* view = nullptr;
    Harness h([&] {
        auto made = std::make_unique<testing::Rebuilding>([&] {
            std::vector<WidgetBox> children;
            children.push_back(boxed(Button("first", "Open")));
            if (pressed)
                children.push_back(boxed(Button("then", "Shown below")));
            return column_of(std::move(children));
        });
        view = made.get();
        return made;
    });
    h.frame();
    h.click_id("first");
    pressed = true;
    view->rebuild();
    h.frame();
    h.frame();
    ASSERT_TRUE(h.click_id("then"));
    EXPECT_TRUE(button(h, "then").take_pressed());
}

TEST(Escape, PressesTheCancelOfAnArmedStep)
{
    struct Case {
        const char* name;
        bool usable;
        bool pressed;
    };
    for (auto [name, shown, expected] : {Case{"a cancel button in the page", true, true},
                                         Case{"a cancel button that is off", false, false}}) {
        SCOPED_TRACE(name);
        Harness h([shown] {
            std::vector<WidgetBox> children;
            children.push_back(boxed(Button("other", "Other")));
            children.push_back(boxed(Button("back", "Cancel").with_cancel().with_enabled(shown)));
            return boxed(AppShell(boxed(Column()), column_of(std::move(children))));
        });
        h.frame();
        h.click_id("other");
        h.press_key(Key::Escape);
        EXPECT_EQ(button(h, "back").take_pressed(), expected);
    }
}

TEST(Sticky, StaysInViewOverTheScrolledPageWithoutMovingIt)
{
    Harness h([] {
        std::vector<WidgetBox> children;
        for (int i = 0; i < 8; ++i) {
            Container filler;
            filler.height = 120.0f;
            children.push_back(boxed(std::move(filler)));
        }
        children.push_back(boxed(Container::sticky(boxed(Button("apply", "Apply")))));
        children.push_back(boxed(Button("below", "Below")));
        auto area = Scrollable::with_child(column_of(std::move(children)));
        area.height = 400.0f;
        return boxed(std::move(area));
    });
    h.frame();
    auto& area = dynamic_cast<Scrollable&>(*h.find_by_type("Scrollable").front());
    const Rect window = area.get_rect();
    // Below the window: pinned to its bottom edge, and it takes clicks there.
    Rect pinned = h.find_by_id("apply")->get_rect();
    EXPECT_NEAR(pinned.bottom, window.bottom, 1.0);
    ASSERT_TRUE(h.click_id("apply"));
    EXPECT_TRUE(button(h, "apply").take_pressed());
    // Scrolled to the end, it is in its own place and the page under it
    // did not move for it.
    area.scroll_to(area.max_offset());
    h.frame();
    const Rect placed = h.find_by_id("apply")->get_rect();
    const Rect below = h.find_by_id("below")->get_rect();
    EXPECT_NEAR(below.top - placed.bottom, 12.0, 1.0);
    EXPECT_LT(placed.bottom, window.bottom);
}

} // namespace
} // namespace vesk_ui
