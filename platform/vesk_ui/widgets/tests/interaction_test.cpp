/*
 * Checks what input does to the stock controls and to the state cells they are bound to. Most
 * tests hand the harness a function that builds a page, run a frame so that the widgets have
 * rectangles, send input by id or by point, and then read the cell or the widget. Cells and other
 * variables are declared before the harness because its builder captures them by reference.
 * Changes published from outside need another frame before a widget shows them, whereas a cell can
 * be read right after the input.
 */
#include <functional>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/testing/rebuilding.hpp"

// Each control driven through the toolkit's frame loop as a person would:
// pointer presses and releases, keys and typed text.
namespace vesk_ui {
namespace {

using testing::Harness;

// Casting to a reference makes a wrong type throw std::bad_cast, so a test cannot go on with a
// widget of another kind under that id.
template <typename W>
W& find(Harness& h, std::string_view id)
{
    Widget* w = h.find_by_id(id);
    EXPECT_NE(w, nullptr) << id;
    return dynamic_cast<W&>(*w);
}

// A page column: the widgets one under the other, each at its own size.
template <typename... W>
WidgetBox page(W&&... widgets)
{
    // The widgets are pushed in the order of the arguments, which is also the order in which Tab
    // visits them.
    Column column;
    column.gap = 12.0f;
    column.padding = Edges::all(16.0f);
    (column.push(boxed(std::forward<W>(widgets))), ...);
    return boxed(std::move(column));
}

TEST(StockInput, ClickingAToggleFlipsItsCell)
{
    LocalState<bool> cell(false);
    Harness h([&] { return page(Toggle("network.wifi", "Wi-Fi").with_id("wifi").from_state(cell)); });
    h.frame();
    ASSERT_TRUE(h.click_id("wifi"));
    EXPECT_TRUE(cell.get());
    // The click also moves the focus to the toggle, which is why the Space key further down
    // reaches it.
    EXPECT_EQ(h.runtime().focused(), h.find_by_id("wifi"));
    h.click_id("wifi");
    EXPECT_FALSE(cell.get());
    // Space on the focused toggle flips it too.
    h.press_key(Key::Space);
    EXPECT_TRUE(cell.get());
    // A change made elsewhere shows at the next frame.
    cell.publish(false);
    h.frame();
    EXPECT_FALSE(find<Toggle>(h, "wifi").value());
}

TEST(StockInput, DisabledToggleDoesNotFlip)
{
    LocalState<bool> cell(false);
    Harness h([&] { return page(Toggle("k", "L").with_id("t").from_state(cell).with_enabled(false)); });
    h.frame();
    h.click_id("t");
    EXPECT_FALSE(cell.get());
}

TEST(StockInput, PressOutsideThenReleaseInsideDoesNotFlip)
{
    LocalState<bool> cell(false);
    Harness h([&] { return page(Toggle("k", "L").with_id("t").from_state(cell)); });
    h.frame();
    Rect r = find<Toggle>(h, "t").get_rect();
    // The press lands on nothing, as the harness says.
    EXPECT_NONFATAL_FAILURE(h.press_at(Point{r.right + 50, r.top + 5}), "reached no widget");
    // The release falls in the middle of the toggle, but the press did not begin there, so it
    // makes no click.
    h.release_at(r.center());
    EXPECT_FALSE(cell.get());
}

TEST(StockInput, DraggingASliderMovesItsCellWithinRange)
{
    LocalState<double> cell(30.0);
    Harness h([&] {
        return page(Slider("display.brightness", "Brightness").with_id("brightness").with_range(0, 100).with_step(1).from_state(cell));
    });
    h.frame();
    Rect r = find<Slider>(h, "brightness").get_rect();
    ASSERT_GT(r.width(), 0.0);
    // The press alone sets the value, before any movement: halfway along a range of 0 to 100 is
    // about 50.
    h.press_at(Point{r.left + r.width() * 0.5, r.center().y});
    EXPECT_NEAR(cell.get(), 50.0, 2.0);
    EXPECT_TRUE(find<Slider>(h, "brightness").wants_pointer_capture());
    // Far past the right end, and outside the slider: it stops at the end.
    h.move_to(Point{r.right + 300, r.bottom + 80});
    EXPECT_EQ(cell.get(), 100.0);
    h.move_to(Point{r.left - 300, r.center().y});
    EXPECT_EQ(cell.get(), 0.0);
    // A quarter of the width is about 25. The checks below only require a value between 0 and 50,
    // so they do not depend on the exact shape of the track.
    h.move_to(Point{r.left + r.width() * 0.25, r.center().y});
    h.release_at(Point{r.left + r.width() * 0.25, r.center().y});
    double released = cell.get();
    EXPECT_GT(released, 0.0);
    EXPECT_LT(released, 50.0);
    EXPECT_FALSE(find<Slider>(h, "brightness").wants_pointer_capture());
    // After the release the pointer moves freely.
    h.move_to(Point{r.right - 1, r.center().y});
    EXPECT_EQ(cell.get(), released);
    // The arrows step it while it has focus.
    h.press_key(Key::ArrowRight);
    // One arrow press moves by the step of 1 set above.
    EXPECT_EQ(cell.get(), released + 1.0);
    h.press_key(Key::End);
    EXPECT_EQ(cell.get(), 100.0);
    // At the maximum a further step is held at 100 and does not run past the range.
    h.press_key(Key::ArrowUp);
    EXPECT_EQ(cell.get(), 100.0);
}

TEST(StockInput, TypingIntoAFieldFillsItsTextCell)
{
    LocalState<std::string> cell(std::string{});
    Harness h([&] { return page(TextInput().with_id("name").with_placeholder("Device name").from_state(cell)); });
    h.frame();
    ASSERT_TRUE(h.click_id("name"));
    h.type_text("abc");
    h.press_key(Key::Backspace);
    EXPECT_EQ(cell.get(), "ab");
    // With the cursor in front of "ab", Delete removes the character after it, the "a", and leaves
    // "b".
    h.press_key(Key::Home);
    h.press_key(Key::Delete);
    EXPECT_EQ(cell.get(), "b");
    h.press_key(Key::End);
    // In UTF-8 these two characters take two and three bytes. Two Shift+Left presses have to
    // select both whole, so that typing "x" replaces them and gives "bx"; moving byte by byte
    // would leave broken text behind.
    h.type_text("é€");
    h.press_key(Key::ArrowLeft, Modifiers{.shift = true});
    h.press_key(Key::ArrowLeft, Modifiers{.shift = true});
    h.type_text("x");
    EXPECT_EQ(cell.get(), "bx");
    EXPECT_TRUE(find<TextInput>(h, "name").needs_commit());
    // Text typed once the field lost the focus reaches nothing, as the
    // harness says, and does not land here.
    h.runtime().focus(nullptr);
    // The harness reports lost input as a test failure. The macro expects that failure, so the
    // test passes only if it occurs.
    EXPECT_NONFATAL_FAILURE(h.type_text("zzz"), "no widget had the keyboard focus");
    EXPECT_EQ(cell.get(), "bx");
}

TEST(StockInput, FieldFollowsItsCellWhenSomethingElsePublishes)
{
    LocalState<std::string> cell(std::string("old"));
    Harness h([&] { return page(TextInput().with_id("f").from_state(cell)); });
    h.frame();
    cell.publish("new name");
    h.frame();
    // The field shows the published text after the frame although it had neither focus nor input.
    EXPECT_EQ(find<TextInput>(h, "f").text(), "new name");
}

TEST(StockInput, DropdownOpensAndPicksTheSecondOptionByPointer)
{
    LocalState<std::uint8_t> cell(0);
    Harness h([&] {
        return page(Dropdown({"Light", "Dark", "Nord"}, "appearance.theme", "Theme").with_id("theme").from_state(cell),
                    Button("below", "Below"));
    });
    h.frame();
    ASSERT_TRUE(h.click_id("theme"));
    auto& dropdown = find<Dropdown>(h, "theme");
    ASSERT_TRUE(dropdown.is_open());
    Rect list = *dropdown.list_rect();
    // The list lies over the button below; the click still picks the option.
    Rect below = h.find_by_id("below")->get_rect();
    ASSERT_TRUE(list.intersect(below).has_area());
    // The list has 4 units above and 4 below its three equal rows. One and a half rows down is the
    // middle of the second: a list 104 high has rows of 32, and the click lands 4 + 48 = 52 below
    // its top.
    double row = (list.height() - 8.0) / 3.0;
    h.click_at(Point{list.center().x, list.top + 4.0 + row * 1.5});
    EXPECT_EQ(cell.get(), 1);
    EXPECT_FALSE(dropdown.is_open());
    // The button under the list must not receive the click as well.
    EXPECT_FALSE(dynamic_cast<Button*>(h.find_by_id("below"))->take_pressed());
    EXPECT_EQ(dropdown.accessibility()->value, "Dark");
}

TEST(StockInput, DropdownPicksByKeysAndClosesOnEscapeOrAClickElsewhere)
{
    LocalState<std::uint8_t> cell(0);
    Harness h([&] {
        return page(Dropdown({"Light", "Dark", "Nord"}, "k", "Theme").with_id("theme").from_state(cell),
                    Button("other", "Other"));
    });
    h.frame();
    auto& dropdown = find<Dropdown>(h, "theme");
    // Setting the focus directly avoids a click, which would open the list before the keys are
    // tried.
    h.runtime().focus(&dropdown);
    h.press_key(Key::Enter);
    ASSERT_TRUE(dropdown.is_open());
    // The highlight begins at the selected option, 0, so two presses reach option 2. The cell
    // changes only when Enter picks it.
    h.press_key(Key::ArrowDown);
    h.press_key(Key::ArrowDown);
    h.press_key(Key::Enter);
    EXPECT_EQ(cell.get(), 2);
    EXPECT_FALSE(dropdown.is_open());

    h.press_key(Key::Space);
    ASSERT_TRUE(dropdown.is_open());
    // Moves the highlight to another option before Escape, so that the unchanged cell shows the
    // highlight was dropped and not picked.
    h.press_key(Key::ArrowUp);
    h.press_key(Key::Escape);
    EXPECT_FALSE(dropdown.is_open());
    EXPECT_EQ(cell.get(), 2);

    h.press_key(Key::Enter);
    ASSERT_TRUE(dropdown.is_open());
    // A click away from the list closes it, and like Escape it picks nothing.
    h.click_at(Point{700, 500});
    EXPECT_FALSE(dropdown.is_open());
    EXPECT_EQ(cell.get(), 2);
}

TEST(StockInput, TypingOnADropdownHighlightsTheOptionItBeginsWith)
{
    LocalState<std::uint8_t> cell(0);
    Harness h([&] {
        return page(Dropdown({"Australian Dollar", "Euro", "Swiss Franc", "Swedish Krona", "Pound Sterling",
                              "US Dollar", "Uruguayan Peso"},
                             "k", "Currency")
                        .with_id("currency")
                        .from_state(cell));
    });
    h.frame();
    auto& dropdown = find<Dropdown>(h, "currency");
    h.runtime().focus(&dropdown);
    // A letter opens the list on the first option that begins with it; the
    // same letter again goes on to the next; Enter picks.
    h.type_text("s");
    ASSERT_TRUE(dropdown.is_open());
    // Index 2 is "Swiss Franc", the first name that begins with "s"; index 3 is "Swedish Krona".
    EXPECT_EQ(dropdown.highlighted(), 2u);
    // The capital letter counts as the same letter again: case plays no part in the match.
    h.type_text("S");
    EXPECT_EQ(dropdown.highlighted(), 3u);
    h.press_key(Key::Enter);
    EXPECT_EQ(cell.get(), 3);

    // After a pause, typing starts afresh; letters that follow each other
    // narrow it down, a space among them included; Escape keeps the choice.
    h.advance(2 * Dropdown::TypeAheadPause);
    h.type_text("u");
    EXPECT_EQ(dropdown.highlighted(), 5u);
    // The letters now read "ur", which rules out "US Dollar" at 5 and leaves "Uruguayan Peso" at
    // 6.
    h.type_text("r");
    EXPECT_EQ(dropdown.highlighted(), 6u);
    h.press_key(Key::Escape);
    EXPECT_EQ(cell.get(), 3);
    h.advance(2 * Dropdown::TypeAheadPause);
    for (std::string_view typed : {"p", "o", "u", "n", "d"})
        h.type_text(typed);
    // One stroke of the space bar arrives as a key press and then as text, so both are sent. The
    // key must not pick while a name is being typed, and the text adds the space that makes "pound
    // s" match "Pound Sterling" at 4.
    h.press_key(Key::Space);
    ASSERT_TRUE(dropdown.is_open()) << "a space while typing picked";
    h.type_text(" ");
    h.type_text("s");
    EXPECT_EQ(dropdown.highlighted(), 4u);
    // What no option begins with leaves the highlight where it was.
    h.type_text("q");
    EXPECT_EQ(dropdown.highlighted(), 4u);
    h.press_key(Key::Enter);
    EXPECT_EQ(cell.get(), 4);
    // A space on its own opens the list as the key does, and picks nothing.
    h.advance(2 * Dropdown::TypeAheadPause);
    h.press_key(Key::Space);
    // The text half of the same stroke follows the key. It must neither pick the highlighted
    // option nor move the highlight away from the chosen one, 4.
    h.type_text(" ");
    EXPECT_TRUE(dropdown.is_open());
    EXPECT_EQ(dropdown.highlighted(), 4u);
}

TEST(TypeAhead, WhatIsTypedNamesTheOptionItBegins)
{
    // The names are already in lower case, as is the typed text in the cases below. Three of them
    // begin with "s", at 1, 2 and 4, which gives the repeated letter something to step through.
    const std::vector<std::string> folded = {"euro", "swiss franc", "swedish krona", "us dollar", "swiss gold"};
    struct Case {
        std::string_view typed;
        std::optional<std::size_t> from;
        std::optional<std::size_t> found;
    };
    // A single or repeated letter searches after the starting option, so "s" from 1 gives 2.
    // Different letters search from the starting option itself, so "swi" from 1 stays at 1, while
    // from 2 it passes "swedish krona" and "us dollar" and stops at 4.
    const Case cases[] = {
        {"s", std::nullopt, 1},  // from the top
        {"s", 1, 2},             // one letter: the next that begins with it
        {"ss", 2, 4},            // the same letter again: on to the next
        {"s", 4, 1},             // round the end
        {"swi", 2, 4},           // more letters: the first from here on
        {"swi", 1, 1},           // which may be the one highlighted
        {"us d", 0, 3},          // a space is a letter of the name
        {"x", 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(type_ahead_match(folded, c.typed, c.from), c.found) << c.typed;
}

TEST(StockInput, ButtonPressesOnClickAndOnEnterOrSpace)
{
    Harness h([] { return page(Button("apply", "Apply")); });
    h.frame();
    auto& button = find<Button>(h, "apply");
    h.click_id("apply");
    EXPECT_TRUE(button.take_pressed());
    // Reading the press clears it, so one click is reported once.
    EXPECT_FALSE(button.take_pressed());
    h.press_key(Key::Enter);
    EXPECT_TRUE(button.take_pressed());
    h.press_key(Key::Space);
    EXPECT_TRUE(button.take_pressed());
    // A press dragged off the button before the release is no click.
    Rect r = button.get_rect();
    h.press_at(r.center());
    // The button is pressed again here, but the release is 10 units past its right edge, and both
    // have to be on the button.
    h.release_at(Point{r.right + 10, r.center().y});
    EXPECT_FALSE(button.take_pressed());
}

TEST(StockInput, AConfirmingButtonIgnoresTheSecondClickOfADoubleClick)
{
    struct Case {
        const char* name;
        std::function<void(Harness&, Point)> use; // the second use, on the confirming button
    };
    for (const auto& [name, use] : {Case{"click", [](Harness& h, Point at) { h.click_at(at); }},
                                    Case{"Enter", [](Harness& h, Point) { h.press_key(Key::Enter); }}}) {
        SCOPED_TRACE(name);
        // The view's builder reads this flag by reference, so setting it and calling rebuild()
        // swaps the first button for the confirming one.
        bool confirming = false;
        testing::Rebuilding* view = nullptr;
        Harness h([&] {
            auto made = std::make_unique<testing::Rebuilding>([&]() -> WidgetBox {
                if (confirming)
                    return boxed(Button("confirm", "Remove printer").with_press_guard());
                return boxed(Button("remove", "Remove\u2026"));
            });
            // The harness takes ownership of the view; this plain pointer only lets the test call
            // rebuild() on it later.
            view = made.get();
            return made;
        });
        h.frame();
        // The point is kept for the whole test, as the pointer stays in place during a double
        // click while the button under it changes.
        const Point at = h.find_by_id("remove")->get_rect().center();
        h.click_at(at);
        ASSERT_TRUE(find<Button>(h, "remove").take_pressed());
        confirming = true;
        view->rebuild();
        h.frame();
        h.frame();
        // The click focuses the confirming button but does not press it.
        h.click_at(at);
        // This use still falls within the double-click time, because the test clock is not
        // advanced until later. The guard has to hold for the keyboard as well as for the pointer.
        use(h, at);
        auto& confirm = find<Button>(h, "confirm");
        EXPECT_FALSE(confirm.take_pressed());
        // A deliberate use after the double-click time confirms.
        h.advance(double_click_time);
        h.frame();
        use(h, at);
        EXPECT_TRUE(confirm.take_pressed());
    }
}

TEST(StockInput, AControlRebuiltBetweenPressAndReleaseStillTakesTheClick)
{
    // The click has to survive a rebuild only if the control is still the same one to the user:
    // the same id and, for a button, the same label. A new id or a new label means that the
    // release would trigger something the user did not press.
    struct Case {
        const char* name;
        bool toggle;
        const char* id_after; // the rebuilt control's id
        bool clicked;
        // The rebuilt button's label.
        const char* label_after = "Apply";
    };
    for (auto [name, toggle, id_after, clicked, label_after] :
         {Case{"button, same id", false, "apply", true}, Case{"toggle, same id", true, "apply", true},
          Case{"button, another id", false, "other", false}, Case{"toggle, another id", true, "other", false},
          // "Forget…" turned into "Confirm forget" under the held press.
          Case{"button, same id, another label", false, "apply", false, "Confirm"}}) {
        SCOPED_TRACE(name);
        LocalState<bool> cell(false);
        std::string id = "apply";
        std::string label = "Apply";
        testing::Rebuilding* view = nullptr;
        Harness h([&] {
            // The id, the label and the cell are captured by reference, so the changes made
            // between press and release reach the next build. The toggle flag is copied, as it
            // stays the same for the whole case.
            auto made = std::make_unique<testing::Rebuilding>([&, toggle]() -> WidgetBox {
                if (toggle)
                    return boxed(Toggle("k", "Continuity").with_id(id).from_state(cell));
                return boxed(Button(id, label));
            });
            view = made.get();
            return made;
        });
        h.frame();
        const Point centre = h.find_by_id("apply")->get_rect().center();
        h.press_at(centre);
        // From here until the release the press is held, while the control under it is replaced.
        id = id_after;
        label = label_after;
        view->rebuild();
        h.frame();
        h.release_at(centre);
        // Looked up again after the rebuild, because the widget that took the press may no longer
        // exist.
        Widget* after = h.find_by_id(id_after);
        ASSERT_NE(after, nullptr);
        if (toggle)
            EXPECT_EQ(cell.get(), clicked);
        else
            EXPECT_EQ(dynamic_cast<Button&>(*after).take_pressed(), clicked);
        // The press ended with the release: the next release alone is no click.
        h.release_at(centre);
        // The toggle's cell must not flip back and the button must report no second press.
        if (toggle)
            EXPECT_EQ(cell.get(), clicked);
        else
            EXPECT_FALSE(dynamic_cast<Button&>(*after).take_pressed());
    }
}

TEST(StockInput, TabMovesFocusThroughTheControlsInOrder)
{
    Harness h([] {
        // The nested row shows that the focus order goes into a container's children before it
        // moves on to the container's next sibling.
        Row row;
        row.push(boxed(Button("first", "First")));
        row.push(boxed(Text("not focusable")));
        row.push(boxed(Toggle("k", "Second").with_id("second")));
        return page(std::move(row), TextInput().with_id("third"), TextInput().with_id("skipped").with_disabled(true),
                    Dropdown({"a"}, "k", "Fourth").with_id("fourth"),
                    ShortcutRecorder("fifth", "Fifth", "Ctrl+F"));
    });
    h.frame();
    std::vector<std::string> order;
    // There are five focusable controls, so the sixth Tab comes round to the first again. The
    // plain text and the disabled field are passed over.
    for (int i = 0; i < 6; ++i) {
        h.press_key(Key::Tab);
        Widget* focused = h.runtime().focused();
        ASSERT_NE(focused, nullptr);
        order.push_back(*focused->widget_id());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "fourth", "fifth", "first"}));
    // Going backwards from the first control wraps round to the last.
    h.press_key(Key::Tab, Modifiers{.shift = true});
    EXPECT_EQ(*h.runtime().focused()->widget_id(), "fifth");
}

TEST(StockInput, RecorderRecordsTheNextShortcutAndStopsWhenFocusLeaves)
{
    LocalState<std::string> cell(std::string("Ctrl+Alt+T"));
    Harness h([&] {
        return page(ShortcutRecorder("shortcut.terminal", "Terminal", "Ctrl+Alt+T").from_state(cell),
                    Button("other", "Other"));
    });
    h.frame();
    auto& recorder = find<ShortcutRecorder>(h, "shortcut.terminal");
    h.click_id("shortcut.terminal");
    ASSERT_TRUE(recorder.is_recording());
    // The event carries a small "k" with the modifiers as flags; what is stored has the modifier
    // names first and the letter as a capital. The first complete shortcut also ends the
    // recording.
    h.send(Event::character("k", Modifiers{.shift = true, .ctrl = true}));
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_EQ(cell.get(), "Ctrl+Shift+K");

    h.press_key(Key::Enter);
    ASSERT_TRUE(recorder.is_recording());
    // Escape ends the recording instead of being recorded, so the cell keeps its shortcut.
    h.press_key(Key::Escape);
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_EQ(cell.get(), "Ctrl+Shift+K");

    h.press_key(Key::Space);
    ASSERT_TRUE(recorder.is_recording());
    // The click moves the focus to the other button, and that ends the recording.
    h.click_id("other");
    EXPECT_FALSE(recorder.is_recording());
}

} // namespace
} // namespace vesk_ui

namespace vesk_ui {
namespace {

TEST(StockInput, PasswordFieldWritesIntoTheSharedSecretAndFollowsItsClearing)
{
    // The test and the field share this one buffer: typing goes into it directly, and clearing it
    // from outside has to reach the field.
    auto secret = std::make_shared<vesk::SecretString>();
    testing::Harness h([&] {
        Column column;
        column.push(boxed(TextInput().with_id("pw").with_kind(input_kind::Password).with_external_buffer(secret)));
        return boxed(std::move(column));
    });
    h.frame();
    h.click_id("pw");
    h.type_text("s3cret!");
    h.press_key(Key::Backspace);
    EXPECT_EQ(secret->expose(), "s3cret");
    secret->clear();
    // The field notices the cleared secret at the next frame, so without this one it could still
    // hold the old text.
    h.frame();
    EXPECT_EQ(dynamic_cast<TextInput*>(h.find_by_id("pw"))->text(), "");
}

} // namespace
} // namespace vesk_ui

namespace vesk_ui {
namespace {

TEST(StockInput, DraggingAcrossAFieldSelectsAndTypingReplacesTheSelection)
{
    LocalState<std::string> cell(std::string("hello world"));
    testing::Harness h([&] {
        Column column;
        column.padding = Edges::all(10.0f);
        column.push(boxed(TextInput().with_id("f").from_state(cell)));
        return boxed(std::move(column));
    });
    h.frame();
    Rect r = h.find_by_id("f")->get_rect();
    // From before the first character to past the last one.
    h.press_at(Point{r.left + 2, r.center().y});
    // The button is still held here, so the movement extends the selection from where the press
    // began.
    h.move_to(Point{r.right - 2, r.center().y});
    h.release_at(Point{r.right - 2, r.center().y});
    auto& field = dynamic_cast<TextInput&>(*h.find_by_id("f"));
    EXPECT_EQ(field.buffer().selected(), "hello world");
    h.type_text("bye");
    EXPECT_EQ(cell.get(), "bye");
    h.press_key(Key::Home);
    // Home has put the cursor at the start with nothing selected, so the selection found below can
    // only come from Ctrl+A.
    h.send(Event::character("a", Modifiers{.ctrl = true}));
    EXPECT_EQ(field.buffer().selected(), "bye");
    h.press_key(Key::Delete);
    EXPECT_EQ(cell.get(), "");
}

TEST(StockInput, InterfaceScaleEnlargesTheControls)
{
    for (float scale : {1.0f, 2.0f}) {
        testing::HarnessOptions options;
        // The third value is the interface scale under test; the window size stays the same in
        // both runs.
        options.viewport = Viewport{800, 600, scale, 1.0f};
        testing::Harness h([] {
            Column column;
            column.push(boxed(Button("b", "Apply")));
            column.push(boxed(Toggle("k", "L").with_id("t")));
            return boxed(std::move(column));
        }, options);
        h.frame();
        // Rectangles are given in scaled units: a control 32 high at scale 1 is 64 high at scale
        // 2.
        EXPECT_EQ(h.find_by_id("b")->get_rect().height(), 32.0 * scale);
        EXPECT_EQ(h.find_by_id("t")->get_rect().height(), 32.0 * scale);
    }
}

} // namespace
} // namespace vesk_ui
