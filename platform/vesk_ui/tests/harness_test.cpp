/*
 * Drives small widget trees through the test harness and checks both where input lands and what
 * the harness reports when it lands nowhere. A test hands the harness a function that builds the
 * tree, sends clicks, keys or text, and then reads counters, focus or text from the widgets
 * themselves. Input that reaches no widget is meant to fail the running test, so those cases catch
 * the failure and compare its message. The last test checks that a blocking call made during a
 * frame ends the process, while the same call between frames does not.
 */
#include <functional>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "base/interface_thread.hpp"
#include "test_widgets.hpp"
#include "vesk_ui/testing/harness.hpp"

using namespace vesk_ui;
using namespace vesk_ui::test;
using vesk_ui::testing::Harness;
using vesk_ui::testing::HarnessOptions;

namespace {

// Two boxes side by side that share an edge, and a third below.
WidgetBox neighbours()
{
    // With no gaps, left covers x 0 to 100 and right 100 to 200, both at y 0 to 40; below covers x
    // 0 to 200 at y 40 to 80. The points used in the tests rely on these numbers.
    auto column = std::make_unique<Stack>(column_style(0));
    auto row = std::make_unique<Stack>(row_style(0));
    // The tree owns the box; the plain pointer serves only to set focusable, and it stays good
    // when the row is moved into the column, since that moves the owner and not the widget.
    auto* left = row->add_get(std::make_unique<ColorBox>("left", Color{1, 0, 0, 1}, 100, 40));
    auto* right = row->add_get(std::make_unique<ColorBox>("right", Color{0, 1, 0, 1}, 100, 40));
    left->focusable = true;
    right->focusable = true;
    column->add(std::move(row));
    auto* below = column->add_get(std::make_unique<ColorBox>("below", Color{0, 0, 1, 1}, 200, 40));
    below->focusable = true;
    return column;
}

// The id must belong to a ColorBox in the tree, because the result of the cast is dereferenced
// without a check.
ColorBox& box(Harness& h, std::string_view id) { return *dynamic_cast<ColorBox*>(h.find_by_id(id)); }

} // namespace

TEST(HarnessClicks, TheWidgetUnderThePointGetsThePressNotItsNeighbour)
{
    struct Case {
        const char* name;
        Point at;
        const char* receiver;
    };
    // A box owns its left and top edges but not its right and bottom ones: x 100 goes to right and
    // 99.5 to left, y 40 goes to below and 39.9 to the row.
    const Case cases[] = {
        {"left edge of right", {100, 10}, "right"},
        {"just before the shared edge", {99.5, 10}, "left"},
        {"top edge of below", {150, 40}, "below"},
        {"last row of the row", {150, 39.9}, "right"},
        {"left edge of left", {0, 0}, "left"},
    };
    // The points are the same at both display scales, so the receiver must not depend on how many
    // device pixels a unit covers.
    for (float display : {1.0f, 2.0f}) {
        for (const auto& c : cases) {
            HarnessOptions options;
            options.viewport = Viewport{400, 200, 1.0f, display};
            // A new harness for each case starts the counters at zero, so an expected count of 1
            // means this click alone.
            Harness h(neighbours, options);
            h.click_at(c.at);
            for (const char* id : {"left", "right", "below"}) {
                int expected = std::string_view(id) == c.receiver ? 1 : 0;
                EXPECT_EQ(box(h, id).presses, expected) << c.name << " / " << id << " at scale " << display;
                EXPECT_EQ(box(h, id).releases, expected) << c.name << " / " << id << " at scale " << display;
            }
        }
    }
}

TEST(HarnessClicks, OutsideEveryWidgetNobodyGetsItAndTheTestFails)
{
    // EXPECT_NONFATAL_FAILURE passes only if its statement produces exactly one non-fatal failure
    // whose message contains the given text; that failure is then not charged to this test.
    Harness h(neighbours);
    // Right edge of "right": belongs to nothing.
    EXPECT_NONFATAL_FAILURE(h.click_at(Point{200, 10}), "a press at (200, 10) reached no widget: only the bare root");
    EXPECT_EQ(box(h, "left").presses + box(h, "right").presses + box(h, "below").presses, 0);
    // The hit test still answers with the root here, so it is reaching nothing but the root that
    // counts as a miss, not a null result.
    EXPECT_EQ(h.runtime().hit_test(Point{200, 10}), &h.root());
}

// A click on an id the tree lacks, a press beside the window, a key while
// nothing has the focus, a wheel turned below the window: each fails the
// test with what was there instead. (A click on a widget scrolled out of
// view: StockLayout.)
TEST(HarnessMisses, InputThatReachesNoWidgetFailsTheTestSayingWhatWasThere)
{
    struct Case {
        const char* name;
        std::function<void(Harness&)> send;
        const char* said;
    };
    const Case cases[] = {
        {"a click on an id the tree does not have",
         [](Harness& h) { EXPECT_FALSE(h.click_id("about")); },
         "a click on the widget with id about reached no widget: the tree has none with that id"},
        {"a press beside the window", [](Harness& h) { h.press_at(Point{450, 10}); },
         "a press reached no widget: (450, 10) is outside the window"},
        {"a key while nothing has the focus", [](Harness& h) { h.press_key(Key::Escape); },
         "the key Escape reached no widget: no widget had the keyboard focus and none took it"},
        {"text while nothing has the focus", [](Harness& h) { h.type_text("ada"); },
         "the text \"ada\" reached no widget"},
        {"a wheel turned below the window", [](Harness& h) { h.send(Event::wheel(Point{50, 70}, 0, -1)); },
         "a wheel turn reached no widget: (50, 70) is outside the window (400 \u00d7 60)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HarnessOptions options;
        // The window is 400 by 60, so x 450 lies beside it and y 70 below it, as two of the cases
        // need.
        options.viewport = Viewport{400, 60, 1.0f, 1.0f};
        Harness h(neighbours, options);
        EXPECT_NONFATAL_FAILURE(c.send(h), c.said);
        EXPECT_EQ(box(h, "left").presses + box(h, "right").presses + box(h, "below").presses, 0);
    }
}

TEST(HarnessClicks, ClickOnAWidgetFocusesIt)
{
    Harness h(neighbours);
    ASSERT_TRUE(h.click_id("below"));
    EXPECT_EQ(box(h, "below").presses, 1);
    EXPECT_TRUE(box(h, "below").focused);
    EXPECT_EQ(h.runtime().focused(), h.find_by_id("below"));
    // (150, 50) lies inside below, which starts at y 40.
    EXPECT_EQ(h.runtime().cursor_at(Point{150, 50}), cursor::PointingHand);
}

TEST(HarnessFocus, TabAndShiftTabWalkTheFocusableWidgetsInOrder)
{
    Harness h(neighbours);
    // Gives an empty string when nothing has the focus; a focused widget must have an id, since it
    // is dereferenced.
    auto focused_id = [&] { return h.runtime().focused() ? *h.runtime().focused()->widget_id() : std::string(); };
    // With no focus yet, Tab takes the first focusable widget. The order is that of the tree,
    // left, right, below, and it wraps at both ends: Tab from below returns to left, and Shift+Tab
    // from left goes back to below.
    h.press_key(Key::Tab);
    EXPECT_EQ(focused_id(), "left");
    h.press_key(Key::Tab);
    EXPECT_EQ(focused_id(), "right");
    EXPECT_FALSE(box(h, "left").focused);
    h.press_key(Key::Tab);
    EXPECT_EQ(focused_id(), "below");
    h.press_key(Key::Tab);
    EXPECT_EQ(focused_id(), "left");
    h.press_key(Key::Tab, Modifiers{.shift = true});
    EXPECT_EQ(focused_id(), "below");
}

TEST(HarnessLookup, FindsByIdTypeAndLabel)
{
    Harness h(neighbours);
    EXPECT_NE(h.find_by_id("right"), nullptr);
    EXPECT_EQ(h.find_by_id("nowhere"), nullptr);
    EXPECT_EQ(h.find_by_type("ColorBox").size(), 3u);
    EXPECT_EQ(h.find_by_label("below"), h.find_by_id("below"));

    auto tree = h.accessibility_tree();
    // The column holds only a row and one box, yet there are three children: the row adds no level
    // of its own to the accessibility tree.
    ASSERT_EQ(tree.children.size(), 3u);
    EXPECT_EQ(tree.children[0].node.label, "left");
    auto json = h.accessibility_json();
    EXPECT_NE(json.find("\"label\": \"right\""), std::string::npos);
    EXPECT_NE(json.find("\"role\": \"window\""), std::string::npos);
}

TEST(HarnessFrames, UiScaleReachesTheLayout)
{
    HarnessOptions options;
    options.viewport = Viewport{800, 400, 2.0f, 1.0f};
    Harness h(neighbours, options);
    // Rect holds left, top, right and bottom. A UI scale of 2 doubles the box from x 100 to 200
    // and y 0 to 40 into x 200 to 400 and y 0 to 80.
    EXPECT_EQ(h.find_by_id("right")->get_rect(), (Rect{200, 0, 400, 80}));
}

namespace {

// A one-line field that takes typed text and Backspace while focused.
class Field : public ColorBox {
public:
    using ColorBox::ColorBox;
    void handle_event(const Event& event, EventContext& context) override
    {
        // Returning without set_handled leaves the event unclaimed, so an unfocused field neither
        // changes nor swallows input. Presses are not handled here at all; the focus is given from
        // outside this method.
        if (!focused)
            return;
        if (event.kind == event_kind::TextInput) {
            text += event.text;
            context.set_handled();
        } else if (event.is_key() && event.key_state == KeyPressed && event.key == Key::Backspace) {
            // pop_back on an empty string is undefined, hence the check; Backspace in an empty
            // field still counts as handled.
            if (!text.empty())
                text.pop_back();
            context.set_handled();
        } else if (event.is_key() && event.key_state == KeyPressed && event.key == Key::Character &&
                   event.modifiers.ctrl && event.text == "u") {
            // Ctrl+U comes as a key press with the text "u", not as TextInput, so it clears the
            // field rather than adding a letter.
            text.clear();
            context.set_handled();
        }
    }
    std::string text;
};

WidgetBox two_fields()
{
    auto column = std::make_unique<Stack>(column_style(4));
    for (const char* id : {"name", "email"}) {
        auto field = std::make_unique<Field>(id, Color{1, 1, 1, 1}, 200, 30);
        field->focusable = true;
        column->add(std::move(field));
    }
    return column;
}

} // namespace

TEST(HarnessTyping, TextAndKeysReachOnlyTheFocusedField)
{
    Harness h(two_fields);
    auto& name = dynamic_cast<Field&>(*h.find_by_id("name"));
    auto& email = dynamic_cast<Field&>(*h.find_by_id("email"));
    EXPECT_NONFATAL_FAILURE(h.type_text("ignored"), "no widget had the keyboard focus");
    EXPECT_EQ(name.text, "");

    ASSERT_TRUE(h.click(name));
    h.type_text("Ann");
    h.type_text("a");
    // Backspace takes off the extra "a", so the text ends as "Ann" only if both typing and the key
    // arrived.
    h.press_key(Key::Backspace);
    EXPECT_EQ(name.text, "Ann");

    h.press_key(Key::Tab);
    h.type_text("ann@example.org");
    EXPECT_EQ(email.text, "ann@example.org");
    EXPECT_EQ(name.text, "Ann");
    h.send(Event::character("u", Modifiers{.ctrl = true}));
    EXPECT_EQ(email.text, "");
}

namespace {

// A widget that makes a blocking call when it synchronises, as a pane that
// asked a service from its frame would.
class BlockingLeaf : public PlainLeaf {
public:
    void sync(SyncContext&, const FrameInfo&) override
    {
        // Off by default, so a harness can be built around this leaf first and the blocking call
        // switched on for a chosen frame.
        if (block)
            vesk::refuse_on_interface_thread("D-Bus call to", "org.example.Stuck");
    }
    bool block = false;
};

} // namespace

// Frames, input and action-host calls run on the interface thread: a
// blocking call made from them ends the test with the call's name, while
// the test's own code between frames may call what it likes.
#ifndef NDEBUG
TEST(HarnessInterfaceThreadDeathTest, ABlockingCallFromAFrameFailsLoudly)
{
    // In this style the child process runs the test binary afresh up to the death statement,
    // instead of carrying on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Harness h([] { return std::make_unique<BlockingLeaf>(); });
            dynamic_cast<BlockingLeaf&>(h.root()).block = true;
            h.frame();
        },
        "D-Bus call to org.example.Stuck would block the interface thread");
    // The statement above ran in the child process, so this process needs a harness of its own to
    // run an ordinary frame.
    Harness h([] { return std::make_unique<BlockingLeaf>(); });
    h.frame();
    EXPECT_FALSE(vesk::on_interface_thread()) << "the mark outlived the frame";
    // Same thread, but outside a frame: this returns only because the frame took its mark away
    // when it ended.
    vesk::refuse_on_interface_thread("the test's own call");
}
#endif
