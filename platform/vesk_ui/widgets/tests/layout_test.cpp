#include <functional>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/testing/rebuilding.hpp"

namespace vesk_ui {
namespace {

using testing::Harness;
using testing::HarnessOptions;

HarnessOptions window(double width, double height)
{
    HarnessOptions options;
    options.viewport = Viewport{width, height, 1.0f, 1.0f};
    return options;
}

// A labelled row as the pages build it: label, flexible spacer, control in
// a 220 px box.
WidgetBox labeled_row(std::string label, WidgetBox control)
{
    Container box = Container::with_child(std::move(control));
    box.width = 220.0f;
    Row row;
    row.push(boxed(Text(std::move(label))));
    row.push(boxed(Spacer()));
    row.push(boxed(std::move(box)));
    return boxed(std::move(row));
}

TEST(StockLayout, LabeledRowKeepsTheLabelLeftAndReservesTheControlColumnRight)
{
    Harness h(
        [] {
            std::vector<WidgetBox> rows;
            rows.push_back(labeled_row("Wi-Fi", boxed(Toggle("network.wifi", "Wi-Fi").with_id("wifi"))));
            rows.push_back(labeled_row("Theme", boxed(Dropdown({"Light", "Dark"}, "k", "Theme").with_id("theme"))));
            return boxed(Section::with_gap(std::move(rows), 12));
        },
        window(600, 300));
    h.frame();
    auto containers = h.find_by_type("Container");
    ASSERT_EQ(containers.size(), 2u);
    for (Widget* box : containers) {
        EXPECT_EQ(box->get_rect().width(), 220.0);
        EXPECT_EQ(box->get_rect().right, 600.0);
    }
    auto texts = h.find_by_type("Text");
    EXPECT_EQ(texts[0]->get_rect().left, 0.0);
    // The narrow switch sits at the right edge of its column.
    EXPECT_EQ(h.find_by_id("wifi")->get_rect().right, 600.0);
    // The second row starts 12 px under the first.
    EXPECT_EQ(containers[1]->get_rect().top, containers[0]->get_rect().bottom + 12.0);
}

TEST(StockLayout, CardPutsItsHeaderControlBesideTheTitleAndTheBodyBelow)
{
    Harness h(
        [] {
            return widget::card::surface("Bluetooth", boxed(Toggle("bluetooth.enabled", "Bluetooth").with_id("power")),
                                         boxed(Text("No devices").with_id("body")));
        },
        window(500, 300));
    h.frame();
    Rect card = h.find_by_type("Card").front()->get_rect();
    Rect power = h.find_by_id("power")->get_rect();
    Rect body = h.find_by_id("body")->get_rect();
    EXPECT_EQ(power.right, card.right - 16.0);
    EXPECT_GT(body.top, power.bottom);
    EXPECT_EQ(body.left, card.left + 16.0);
}

WidgetBox shell_factory()
{
    Column nav;
    nav.push(boxed(Button("nav.network", "Network")));
    nav.push(boxed(Button("nav.sound", "Sound")));
    Column content;
    content.push(boxed(Text("Network").with_id("title")));
    AppShell shell = AppShell(boxed(std::move(nav)), boxed(std::move(content)))
                         .with_search(TextInput().with_id("search").with_kind(input_kind::Search))
                         .with_narrow_screen();
    return boxed(std::move(shell));
}

TEST(StockLayout, ShellHasASidebarBesideTheContentAndOnePartAtATimeWhenNarrow)
{
    Harness h(shell_factory, window(1000, 700));
    h.frame();
    h.frame();
    auto& shell = dynamic_cast<AppShell&>(*h.find_by_type("AppShell").front());
    EXPECT_FALSE(shell.is_narrow());
    Rect search = h.find_by_id("search")->get_rect();
    Rect nav = h.find_by_id("nav.network")->get_rect();
    Rect title = h.find_by_id("title")->get_rect();
    EXPECT_LT(search.right, 264.0 + 0.5);
    EXPECT_GT(nav.top, search.bottom);
    EXPECT_GE(title.left, 264.0);
    EXPECT_EQ(title.top, 0.0);
    EXPECT_EQ(h.find_by_id("shell.back"), nullptr) << "a way back beside the navigation";

    // Narrow: the navigation alone, the width of the window.
    h.set_viewport(Viewport{500, 700, 1.0f, 1.0f});
    h.frame();
    h.frame();
    EXPECT_TRUE(shell.is_narrow());
    EXPECT_EQ(h.find_by_id("title"), nullptr) << "the content shows under the navigation";
    search = h.find_by_id("search")->get_rect();
    EXPECT_GT(search.width(), 400.0);
    h.press_key(Key::Tab);
    EXPECT_EQ(*h.runtime().focused()->widget_id(), "search");
    h.press_key(Key::Tab);
    EXPECT_EQ(*h.runtime().focused()->widget_id(), "nav.network");

    // Something chosen: the content alone, under its way back, with its
    // margins; the navigation takes no keys meanwhile.
    shell.show_content();
    h.frame();
    h.frame();
    EXPECT_EQ(h.find_by_id("nav.network"), nullptr);
    EXPECT_EQ(h.find_by_id("search"), nullptr);
    ASSERT_NE(h.find_by_id("shell.back"), nullptr);
    const Rect back = h.find_by_id("shell.back")->get_rect();
    title = h.find_by_id("title")->get_rect();
    EXPECT_GE(title.top, back.bottom);
    EXPECT_DOUBLE_EQ(title.left, 24.0);
    EXPECT_LE(title.right, 500.0 - 24.0);
    EXPECT_LT(title.top, 100.0) << "the content does not start at the window's top";
    h.press_key(Key::Tab);
    EXPECT_EQ(*h.runtime().focused()->widget_id(), "shell.back");

    // Back by the button and by Alt+Left; Ctrl+F brings the search field.
    struct Way {
        const char* what;
        std::function<void()> go_back;
    };
    const Way ways[] = {
        {"the button", [&] { h.click_id("shell.back"); }},
        {"Alt+Left", [&] { h.press_key(Key::ArrowLeft, Modifiers{.alt = true}); }},
        {"Ctrl+F", [&] { h.send(Event::character("f", Modifiers{.ctrl = true})); }},
    };
    for (const auto& way : ways) {
        shell.show_content();
        h.frame();
        h.frame();
        ASSERT_EQ(h.find_by_id("nav.network"), nullptr) << way.what;
        way.go_back();
        h.frame();
        h.frame();
        EXPECT_NE(h.find_by_id("nav.network"), nullptr) << way.what;
        EXPECT_EQ(h.find_by_id("title"), nullptr) << way.what;
        EXPECT_FALSE(shell.content_in_front()) << way.what;
    }
    EXPECT_EQ(*h.runtime().focused()->widget_id(), "search") << "Ctrl+F left the keyboard elsewhere";

    // Wide again: both, whichever was in front.
    h.set_viewport(Viewport{1000, 700, 1.0f, 1.0f});
    h.frame();
    h.frame();
    EXPECT_NE(h.find_by_id("nav.network"), nullptr);
    EXPECT_NE(h.find_by_id("title"), nullptr);
}

WidgetBox long_list()
{
    Column column;
    column.stretch_children = true;
    for (int i = 0; i < 30; ++i)
        column.push(boxed(Button("item" + std::to_string(i), "Item " + std::to_string(i))));
    Scrollable area = Scrollable::with_child(boxed(std::move(column)));
    area.height = 200.0f;
    Column page;
    page.push(boxed(std::move(area)));
    page.push(boxed(Button("after", "After")));
    return boxed(std::move(page));
}

TEST(StockLayout, AWheelNotchIsThreeLinesOrMoreInATallView)
{
    struct Case {
        double view;
        double least;
        double most;
    };
    // Three lines in a short view; in a tall one a long page (12,000 px, a
    // list of a hundred applications) takes a reasonable number of notches.
    for (auto [view, least, most] : {Case{100.0, 48.0, 48.0}, Case{400.0, 54.0, 55.0}, Case{700.0, 78.0, 80.0},
                                     Case{1200.0, 112.0, 113.0}}) {
        EXPECT_GE(wheel_notch(view), least) << view;
        EXPECT_LE(wheel_notch(view), most) << view;
        EXPECT_LT(wheel_notch(view), view / 2.0 + 48.0) << view << ": a notch jumps past what the view shows";
    }
    EXPECT_LE(12000.0 / wheel_notch(700.0), 160.0);
}

TEST(StockLayout, WheelScrollsAndTheContentMovesUnderTheClip)
{
    Harness h(long_list, window(400, 400));
    h.frame();
    auto& area = dynamic_cast<Scrollable&>(*h.find_by_type("Scrollable").front());
    EXPECT_EQ(area.get_rect().height(), 200.0);
    EXPECT_GT(area.max_offset(), 0.0);
    double first_top = h.find_by_id("item0")->get_rect().top;
    h.send(Event::wheel(area.get_rect().center(), 0.0, 2.0));
    h.frame();
    EXPECT_GT(area.offset(), 0.0);
    EXPECT_EQ(h.find_by_id("item0")->get_rect().top, first_top - area.offset());
    // Far past the end it stops at the end.
    h.send(Event::wheel(area.get_rect().center(), 0.0, 500.0));
    h.frame();
    EXPECT_EQ(area.offset(), area.max_offset());
    // A wheel turn over the button below the area leaves the area alone.
    double offset = area.offset();
    h.send(Event::wheel(h.find_by_id("after")->get_rect().center(), 0.0, -3.0));
    h.frame();
    EXPECT_EQ(area.offset(), offset);
    // The button below the area is not covered by scrolled content.
    Rect after = h.find_by_id("after")->get_rect();
    EXPECT_EQ(after.top, area.get_rect().bottom);
    h.click_id("after");
    EXPECT_TRUE(dynamic_cast<Button*>(h.find_by_id("after"))->take_pressed());
}

// A click on an item scrolled out of the area's view fails the test and
// clicks nothing: below the window it says so; inside the window it names
// what lies over the item's centre instead.
TEST(StockLayout, AClickOnAnItemScrolledOutOfViewFailsTheTest)
{
    Harness h(long_list, window(400, 400));
    h.frame();
    const Rect area = h.find_by_type("Scrollable").front()->get_rect();
    Button* under_the_button = nullptr;
    for (int i = 0; i < 30 && under_the_button == nullptr; ++i)
        if (auto* item = dynamic_cast<Button*>(h.find_by_id("item" + std::to_string(i)));
            item->get_rect().center().y > area.bottom && item->get_rect().center().y < 400.0)
            under_the_button = item;
    ASSERT_NE(under_the_button, nullptr);
    auto& below_the_window = dynamic_cast<Button&>(*h.find_by_id("item20"));
    ASSERT_GT(below_the_window.get_rect().center().y, 400.0);

    bool clicked = true;
    EXPECT_NONFATAL_FAILURE(clicked = h.click(below_the_window),
                            "a click on Button \"Item 20\" (id item20) reached no widget: (41, 656) is outside "
                            "the window (400 \u00d7 400)");
    EXPECT_FALSE(clicked);
    EXPECT_NONFATAL_FAILURE(clicked = h.click(*under_the_button), "reached Button \"After\" (id after) instead");
    EXPECT_FALSE(clicked);
    for (const char* id : {"item20", "after"})
        EXPECT_FALSE(dynamic_cast<Button*>(h.find_by_id(id))->take_pressed()) << id;
    EXPECT_FALSE(under_the_button->take_pressed());
}

// Frames with nothing changed lay nothing out, a text field in the window
// or not; a wheel moves the content to where a full layout puts it.
TEST(StockLayout, AWheelMovesTheContentWithoutLayingTheWindowOut)
{
    Harness h(
        [] {
            Column page;
            page.push(boxed(TextInput().with_id("field")));
            page.push(long_list());
            return boxed(std::move(page));
        },
        window(400, 500));
    h.frame();
    h.frame();
    EXPECT_FALSE(h.frame().laid_out);

    auto& area = dynamic_cast<Scrollable&>(*h.find_by_type("Scrollable").front());
    h.runtime().dispatch(Event::wheel(area.get_rect().center(), 0.0, 2.0));
    const FrameReport report = h.frame();
    EXPECT_FALSE(report.laid_out);
    EXPECT_TRUE(report.drawn);
    ASSERT_GT(area.offset(), 0.0);
    std::vector<Rect> moved;
    for (int i = 0; i < 30; ++i)
        moved.push_back(h.find_by_id("item" + std::to_string(i))->get_rect());

    // A full layout at the same size places everything where it stands.
    h.set_viewport(window(401, 500).viewport);
    h.set_viewport(window(400, 500).viewport);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(h.find_by_id("item" + std::to_string(i))->get_rect(), moved[static_cast<std::size_t>(i)]) << i;
    h.click_id("item5");
    EXPECT_TRUE(dynamic_cast<Button*>(h.find_by_id("item5"))->take_pressed());
}

TEST(StockLayout, FocusingAControlOutOfViewScrollsItIn)
{
    Harness h(long_list, window(400, 400));
    h.frame();
    auto& area = dynamic_cast<Scrollable&>(*h.find_by_type("Scrollable").front());
    Widget* last = h.find_by_id("item29");
    ASSERT_GT(last->get_rect().top, area.get_rect().bottom);
    h.runtime().focus(last);
    h.frame();
    h.frame();
    Rect r = last->get_rect();
    EXPECT_GE(r.top, area.get_rect().top);
    EXPECT_LE(r.bottom, area.get_rect().bottom);
    // A press on a control scrolled out of the window does not reach it.
    Widget* first = h.find_by_id("item0");
    ASSERT_LT(first->get_rect().bottom, area.get_rect().top);
    EXPECT_FALSE(area.get_rect().contains(first->get_rect().center()));
}

// A 200 px scroll area around a column of buttons `item0`… built afresh on
// every rebuild of `view`; `extra` may add a widget after an item.
WidgetBox rebuilt_list(testing::Rebuilding*& view, const int& items,
                       std::function<void(Column&, int)> extra = [](Column&, int) {})
{
    auto made = std::make_unique<testing::Rebuilding>([&items, extra]() -> WidgetBox {
        Column column;
        column.stretch_children = true;
        for (int i = 0; i < items; ++i) {
            column.push(boxed(Button("item" + std::to_string(i), "Item " + std::to_string(i))));
            extra(column, i);
        }
        return boxed(std::move(column));
    });
    view = made.get();
    Scrollable area = Scrollable::with_child(std::move(made));
    area.height = 200.0f;
    return boxed(std::move(area));
}

TEST(StockLayout, WhatAppearsOutOfViewIsScrolledInByTheLeastThatShowsIt)
{
    struct Case {
        const char* name;
        int place;           // the row the result appears after
        double start_offset; // where the page stands when it appears
        bool scrolls;
    };
    for (auto [name, place, start_offset, scrolls] :
         {Case{"below the window", 28, 0.0, true}, Case{"above the window", 0, 600.0, true},
          Case{"in view", 2, 0.0, false}}) {
        SCOPED_TRACE(name);
        bool shown = false;
        const int items = 30;
        testing::Rebuilding* view = nullptr;
        Harness h(
            [&] {
                return rebuilt_list(view, items, [&shown, place](Column& column, int i) {
                    if (shown && i == place)
                        column.push(boxed(Container::revealing(boxed(Button("result", "Keep")))));
                });
            },
            window(400, 400));
        h.frame();
        auto& area = dynamic_cast<Scrollable&>(*h.find_by_type("Scrollable").front());
        area.scroll_to(start_offset);
        h.run_until_settled(10);
        const double before = area.offset();
        shown = true;
        view->rebuild();
        h.run_until_settled(10);
        Rect result = h.find_by_id("result")->get_rect();
        Rect window_rect = area.get_rect();
        EXPECT_GE(result.top, window_rect.top);
        EXPECT_LE(result.bottom, window_rect.bottom);
        if (!scrolls) {
            EXPECT_EQ(area.offset(), before);
            continue;
        }
        // The least: the result sits at the edge it came in from.
        const double gap = std::min(result.top - window_rect.top, window_rect.bottom - result.bottom);
        EXPECT_LE(gap, 8.0);
    }
}

// Content that shrinks under a scrolled view (a listing read again after an
// install) leaves what the person looks at where it stood; the room it left
// goes as they scroll back up, and content that grows again takes it back.
TEST(StockLayout, ContentThatShrinksUnderAScrolledViewMovesNothingInView)
{
    int items = 30;
    testing::Rebuilding* view = nullptr;
    Harness h([&] { return rebuilt_list(view, items); }, window(400, 400));
    h.frame();
    auto& area = dynamic_cast<Scrollable&>(*h.find_by_type("Scrollable").front());
    area.scroll_to(1e9);
    h.run_until_settled(10);
    const double end = area.offset();
    ASSERT_GT(end, 0.0);
    const Rect kept = h.find_by_id("item24")->get_rect();
    ASSERT_TRUE(area.get_rect().contains(kept.center()));

    items = 25;
    view->rebuild();
    h.run_until_settled(10);
    EXPECT_EQ(area.offset(), end);
    EXPECT_EQ(h.find_by_id("item24")->get_rect(), kept);
    // The wheel down finds no more room; up, the room goes with the turn.
    h.send(Event::wheel(kept.center(), 0.0, 1.0));
    h.run_until_settled(10);
    EXPECT_EQ(area.offset(), end);
    h.send(Event::wheel(kept.center(), 0.0, -1.0));
    h.run_until_settled(10);
    EXPECT_LT(area.offset(), end);
    EXPECT_EQ(area.max_offset(), area.offset());

    // Grown past the room again, the content ends where it ends.
    items = 40;
    view->rebuild();
    h.run_until_settled(10);
    area.scroll_to(1e9);
    h.run_until_settled(10);
    const Rect last = h.find_by_id("item39")->get_rect();
    EXPECT_LE(last.bottom, area.get_rect().bottom);
    EXPECT_GE(last.bottom, area.get_rect().bottom - 1.0);
}

// A page built again while the person turns the wheel (a pane that reads
// its service every few seconds) never holds the wheel at the control that
// has the keyboard: not the switch just clicked, whose successor takes the
// keyboard under its id, nor a field that asks for the keyboard in every
// build.
TEST(StockLayout, APageBuiltAgainAndAgainScrollsToItsEndAfterAClickOnASwitch)
{
    struct Case {
        const char* name;
        bool field_asks_for_the_keyboard;
    };
    for (auto [name, asks] : {Case{"a switch keeps the keyboard", false}, Case{"a field asks for it", true}}) {
        SCOPED_TRACE(name);
        testing::Rebuilding* view = nullptr;
        Harness h(
            [&] {
                auto made = std::make_unique<testing::Rebuilding>([&, asks]() -> WidgetBox {
                    Column column;
                    column.stretch_children = true;
                    TextInput field = TextInput().with_id("name");
                    column.push(boxed(asks ? std::move(field).with_focus_request() : std::move(field)));
                    for (int i = 0; i < 30; ++i)
                        column.push(boxed(
                            Toggle("k" + std::to_string(i), "Switch").with_id("switch" + std::to_string(i))));
                    return boxed(std::move(column));
                });
                view = made.get();
                Scrollable area = Scrollable::with_child(std::move(made));
                area.height = 200.0f;
                return boxed(std::move(area));
            },
            window(400, 400));
        h.run_until_settled();
        // The field has had the keyboard it asked for.
        view->rebuild();
        h.run_until_settled();
        auto& area = dynamic_cast<Scrollable&>(*h.find_by_type("Scrollable").front());
        ASSERT_TRUE(h.click_id("switch1"));
        ASSERT_EQ(h.runtime().focused(), h.find_by_id("switch1"));
        const Point inside = area.get_rect().center();
        for (int turn = 0; turn < 60 && area.offset() < area.max_offset(); ++turn) {
            h.send(Event::wheel(inside, 0.0, 1.0));
            view->rebuild();
            h.frame();
            h.frame();
        }
        EXPECT_EQ(area.offset(), area.max_offset()) << "the page was held at " << area.offset();
        EXPECT_GT(area.max_offset(), 0.0);
        EXPECT_EQ(h.runtime().focused(), h.find_by_id("switch1")) << "the keyboard left the switch clicked";
    }
}

} // namespace
} // namespace vesk_ui
