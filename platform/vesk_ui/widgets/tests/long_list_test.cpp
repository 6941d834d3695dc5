/*
 * Drives dropdowns, text fields and a form's default button through a test harness that builds a
 * widget tree, runs frames and takes keys, clicks and wheel turns. The tests mostly build a small
 * tree, run a frame, find a widget by its id, act on it, then read back its state, its rectangles
 * or the texts in the scene. The LongList fixture keeps one focused searchable dropdown for the
 * keyboard and wheel tests and reads the choice from a state cell. The placement tests set their
 * own window size, since scrolling, opening above and cutting labels depend on it.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "vesk_ui/testing/harness.hpp"

// Lists longer than a window: the searchable dropdown with hundreds of
// options, where any dropdown's list stands, scrolls and cuts its text, and
// what a text field cut short offers.
namespace vesk_ui::long_list_test {
namespace {

using testing::Harness;
using testing::HarnessOptions;

// The number is padded to three digits, so index 7 reads "Option 007" and index 599 "Option 599".
// A test can therefore tell from the text which index was chosen.
std::vector<std::string> numbered(std::size_t count)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(fmt::format("Option {:03}", i));
    return out;
}

// One control in a column whose top padding puts it where the test wants.
template <typename W>
WidgetBox at_height(W&& widget, float top)
{
    Column column;
    // The second edge is the top one. The control starts that many units down the window, while
    // the other sides keep a margin of 16.
    column.padding = Edges{16.0f, top, 16.0f, 16.0f};
    column.push(boxed(std::forward<W>(widget)));
    return boxed(std::move(column));
}

HarnessOptions window(double width, double height)
{
    HarnessOptions options;
    // With a display scale of 1, layout units and device pixels are the same, so the wheel tests
    // can pass a point taken from a layout rectangle unchanged.
    options.viewport = Viewport{width, height, 1.0f, 1.0f};
    return options;
}

Rect window_rect(Harness& h) { return Rect{0.0, 0.0, h.runtime().viewport().width, h.runtime().viewport().height}; }

// Shared edges count as inside, so a list that reaches exactly to the window's edge still passes.
bool inside(const Rect& inner, const Rect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The text runs drawn in the last frame.
std::vector<std::string> drawn_texts(Harness& h)
{
    std::vector<std::string> out;
    // Texts come out in scene order and as drawn, so a label that was cut appears here with its
    // ellipsis and not as its full name.
    for (const auto& command : h.runtime().scene().commands())
        if (const auto* text = std::get_if<draw::Text>(&command))
            out.push_back(text->text);
    return out;
}

// The cell is declared before the harness and so is destroyed after it, which keeps it alive as
// long as the widgets bound to it. The dropdown pointer only points into the harness's tree and
// owns nothing.
struct LongList : ::testing::Test {
    LocalState<std::string> cell{std::string()};
    std::unique_ptr<Harness> h;
    SearchableDropdown* dropdown = nullptr;

    // Leaves the dropdown focused but closed, so the next key or typed text goes to it. The
    // defaults put it near the top of an 800 by 600 window.
    void build(std::vector<std::string> options, float top = 16.0f, double width = 800.0, double height = 600.0)
    {
        h = std::make_unique<Harness>(
            [&] {
                return at_height(SearchableDropdown(std::move(options), "k", "Layout")
                                     .with_id("picker")
                                     .with_placeholder("Choose")
                                     .from_state(cell),
                                 top);
            },
            window(width, height));
        h->frame();
        dropdown = dynamic_cast<SearchableDropdown*>(h->find_by_id("picker"));
        ASSERT_NE(dropdown, nullptr);
        h->runtime().focus(dropdown);
        h->frame();
    }

    // The visible rows run from the first one up to, but not including, first plus count. With 10
    // rows shown from 590, rows 590 to 599 pass and 600 fails.
    void expect_highlight_in_view()
    {
        ASSERT_TRUE(dropdown->highlighted());
        const std::size_t row = *dropdown->highlighted();
        EXPECT_GE(row, dropdown->first_visible_row());
        EXPECT_LT(row, dropdown->first_visible_row() + dropdown->visible_rows());
    }
};

TEST_F(LongList, TheLastOfSixHundredOptionsIsReachedByKeysAndChosen)
{
    build(numbered(600));
    h->press_key(Key::ArrowDown);
    ASSERT_TRUE(dropdown->is_open());
    EXPECT_TRUE(inside(*dropdown->list_rect(), window_rect(*h)));
    // Fewer rows shown than options proves that the list has to scroll; otherwise the view checks
    // below would hold trivially.
    EXPECT_LT(dropdown->visible_rows(), 600u);

    struct Step {
        Key key;
        std::size_t highlighted;
    };
    // A page is one row less than what is shown, so one row stays in sight across the jump. With
    // 12 visible rows the page is 11, and PageUp from 599 lands on 588.
    const std::size_t page = dropdown->visible_rows() - 1;
    // The steps build on each other: each expected row starts from where the key before it left
    // the highlight. With a page of 11 they run 599, 588, 0, 11, 12, 11, 599, and the last End is
    // what makes Enter choose option 599.
    const Step steps[] = {
        {Key::End, 599},        {Key::PageUp, 599 - page}, {Key::Home, 0},
        {Key::PageDown, page},  {Key::ArrowDown, page + 1}, {Key::ArrowUp, page},
        {Key::End, 599},
    };
    for (const auto& step : steps) {
        h->press_key(step.key);
        // The highlight is optional, and an empty one is unequal to any row, so losing the
        // highlight fails here too.
        EXPECT_EQ(dropdown->highlighted(), step.highlighted) << static_cast<int>(step.key);
        expect_highlight_in_view();
    }
    h->press_key(Key::Enter);
    // Enter does two jobs: on an open list it chooses the highlighted row and closes, and on the
    // closed control, as below, it opens the list.
    EXPECT_FALSE(dropdown->is_open());
    EXPECT_EQ(cell.get(), "Option 599");
    EXPECT_EQ(dropdown->selected(), 599u);
    // Opened again, the list shows the chosen option.
    h->press_key(Key::Enter);
    EXPECT_EQ(dropdown->highlighted(), 599u);
    expect_highlight_in_view();
}

TEST_F(LongList, TypingFiltersAndEnterPicksTheBestMatch)
{
    // The order matters, since matches are reported as indices into this list. For "swe", options
    // 4 and 5 begin with the query and keep their list order, and option 2 follows because
    // "Swedish" stands after its dash.
    build({"Danish", "English (US)", "Finnish \u2014 Swedish (Finland)", "German", "Swedish",
           "Swedish \u2014 Dvorak", "America/New_York", "Europe/London"});
    // Typing on the closed control opens it with the query.
    h->type_text("swe");
    ASSERT_TRUE(dropdown->is_open());
    EXPECT_EQ(dropdown->query(), "swe");
    // Options beginning with the query first, then a word inside one.
    EXPECT_EQ(dropdown->matches(), (std::vector<std::size_t>{4, 5, 2}));
    // This adds to the open query and makes it "swedish". The best match is highlighted without
    // any arrow key, so Enter takes option 4.
    h->type_text("dish");
    EXPECT_EQ(dropdown->highlighted(), 4u);
    h->press_key(Key::Enter);
    EXPECT_EQ(cell.get(), "Swedish");

    // A space and "_" match alike; Backspace edits the query.
    h->type_text("new yorkx");
    // The query started afresh after the last choice. Had "swedish" still been in front, removing
    // the final "x" could not bring up option 6 below.
    EXPECT_TRUE(dropdown->matches().empty());
    h->press_key(Key::Backspace);
    EXPECT_EQ(dropdown->matches(), (std::vector<std::size_t>{6}));
    h->press_key(Key::Enter);
    EXPECT_EQ(cell.get(), "America/New_York");

    // Escape closes without choosing.
    h->type_text("lon");
    // "lon" occurs in "Europe/London", so Enter here would have had an option to choose. Escape
    // has to leave the cell as it was and also clear the query.
    h->press_key(Key::Escape);
    EXPECT_FALSE(dropdown->is_open());
    EXPECT_EQ(cell.get(), "America/New_York");
    EXPECT_TRUE(dropdown->query().empty());
}

TEST(SearchRanking, OptionsAreRankedByWhereTheQueryStands)
{
    struct Case {
        const char* query;
        std::vector<std::size_t> expected;
    };
    const std::vector<std::string> options{"Europe/London", "America/New_York", "Swedish",
                                           "Finnish \u2014 Swedish", "Unswedish", "Ukrainian"};
    // The options are folded once up front and the query for each case, because the ranking
    // compares folded text on both sides. That is how "SWEDISH" finds "Swedish" and how "_" and a
    // space come to match.
    std::vector<std::string> folded;
    for (const auto& option : options)
        folded.push_back(fold_for_search(option));
    // A blank query keeps all options in list order. "SWEDISH" shows the three ranks: option 2
    // begins with it, option 3 has it at the start of a later word, option 4 inside a word. For
    // "u", options 4 and 5 begin with it and option 0 has it only within "Europe", so it comes
    // last although it is first in the list.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 5}},
        {"  ", {0, 1, 2, 3, 4, 5}},
        {"SWEDISH", {2, 3, 4}},
        {"new_york", {1}},
        {"new york", {1}},
        {"u", {4, 5, 0}},
        {"zz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rank_matches(folded, fold_for_search(c.query)), c.expected) << c.query;
}

TEST_F(LongList, TheWheelScrollsTheListAndLeavesThePage)
{
    build(numbered(300));
    h->press_key(Key::Enter);
    ASSERT_TRUE(dropdown->is_open());
    // The point is taken once and reused for all three wheel events, because scrolling changes the
    // rows in the list and not where the list stands.
    const Point over = dropdown->list_rect()->center();
    // Positive lines show what is below.
    EXPECT_TRUE(h->send(Event::wheel(over, 0.0, 2.0)));
    const std::size_t moved = dropdown->first_visible_row();
    EXPECT_GT(moved, 0u);
    // Going back one line after two lines down must lower the first row without needing to reach
    // the top.
    h->send(Event::wheel(over, 0.0, -1.0));
    EXPECT_LT(dropdown->first_visible_row(), moved);
    // Far past the end it stops at the last row.
    h->send(Event::wheel(over, 0.0, 1000.0));
    // The last row sits at the bottom and no blank rows follow it. With 10 visible rows the first
    // would be 290.
    EXPECT_EQ(dropdown->first_visible_row() + dropdown->visible_rows(), 300u);
    // A click on a row picks the option drawn there.
    const Rect list = *dropdown->list_rect();
    // Ten units above the list's bottom edge is meant to fall on the last row, past the padding.
    // With the list scrolled to its end, that row is option 299.
    h->click_at(Point{list.center().x, list.bottom - 10.0});
    EXPECT_EQ(cell.get(), "Option 299");
}

TEST(PopupPlacement, TheListFitsTheWindowWhereverTheControlStands)
{
    struct Case {
        const char* name;
        float top;
        double width, height;
        std::size_t options;
        // True when the whole list must end at or above the control's top edge.
        bool opens_above;
    };
    // In the second case the control starts at 520 of 600, leaving at most 80 units for itself and
    // anything below, so five rows have to go above. In the fourth, 500 units above beat the 100
    // or fewer below, and the list must still be shortened to fit.
    const Case cases[] = {
        {"room below", 16.0f, 800.0, 600.0, 5, false},
        {"near the bottom", 520.0f, 800.0, 600.0, 5, true},
        {"long list near the top", 16.0f, 800.0, 600.0, 400, false},
        {"long list near the bottom", 500.0f, 800.0, 600.0, 400, true},
        {"window narrower than the list", 16.0f, 200.0, 300.0, 400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool searchable : {false, true}) {
            HarnessOptions options = window(c.width, c.height);
            std::vector<std::string> texts = numbered(c.options);
            Harness h(
                [&]() -> WidgetBox {
                    if (searchable)
                        return at_height(SearchableDropdown(texts, "k", "L").with_id("d"), c.top);
                    // The plain dropdown is given at most 200 options, so the cases with 400 run
                    // it with 200, while the searchable one gets them all.
                    if (texts.size() > 200)
                        texts.resize(200);
                    return at_height(Dropdown(texts, "k", "L").with_id("d"), c.top);
                },
                options);
            h.frame();
            Widget* control = h.find_by_id("d");
            h.click(*control);
            std::optional<Rect> list = searchable ? dynamic_cast<SearchableDropdown*>(control)->list_rect()
                                                  : dynamic_cast<Dropdown*>(control)->list_rect();
            ASSERT_TRUE(list);
            EXPECT_TRUE(inside(*list, window_rect(h))) << list->top << " " << list->bottom;
            EXPECT_EQ(list->bottom <= control->get_rect().top, c.opens_above);
            // The list may touch the control along an edge, since a shared edge has no area, but
            // it must not cover any of it.
            EXPECT_FALSE(list->intersect(control->get_rect()).has_area());
        }
    }
}

TEST(PopupPlacement, ALabelWiderThanTheListIsEllipsisedInsideIt)
{
    const std::string wide = "English (US) \u2014 English (Macintosh, international, with dead keys and extras)";
    Harness h([&] { return at_height(SearchableDropdown({"Short", wide}, "k", "L").with_id("d"), 16.0f); },
              window(400.0, 300.0));
    h.frame();
    auto& control = dynamic_cast<SearchableDropdown&>(*h.find_by_id("d"));
    h.click(control);
    ASSERT_TRUE(control.is_open());
    bool cut = false;
    for (const auto& text : drawn_texts(h)) {
        EXPECT_NE(text, wide);
        cut = cut || (text.starts_with("English (US)") && text.ends_with("\u2026"));
    }
    // The loop alone would pass if the long label were not drawn at all. This asks for a run that
    // keeps the name's start and ends in an ellipsis.
    EXPECT_TRUE(cut);
    const Rect list = *control.list_rect();
    EXPECT_LE(list.right, 400.0);
}

TEST(PopupPlacement, TheListGivesALongOptionItsRoomWhereTheWindowHasIt)
{
    // A layout's name, longer than the control and the list's least width.
    const std::string wide = "German (Switzerland, no dead keys) \u2014 French (Switzerland, no dead keys)";
    Harness h([&] { return at_height(SearchableDropdown({"Short", wide}, "k", "L").with_id("d"), 16.0f); },
              window(1280.0, 400.0));
    h.frame();
    auto& control = dynamic_cast<SearchableDropdown&>(*h.find_by_id("d"));
    h.click(control);
    ASSERT_TRUE(control.is_open());
    const auto texts = drawn_texts(h);
    // An exact match means the name was drawn uncut. On failure the message prints the whole list
    // of drawn texts, which needs the fmt ranges header.
    EXPECT_NE(std::ranges::find(texts, wide), texts.end()) << fmt::format("{}", texts);
    EXPECT_GT(control.list_rect()->width(), control.get_rect().width());
    EXPECT_TRUE(inside(*control.list_rect(), window_rect(h)));
}

TEST(SearchableDropdownAccess, TheComboBoxNamesItsChoiceAndTakesAValue)
{
    LocalState<std::string> cell{std::string("Europe/London")};
    SearchableDropdown dropdown = SearchableDropdown({"America/New_York", "Europe/London"}, "k", "Time zone")
                                      .from_state(cell)
                                      .with_id("time.timezone")
                                      .on_action(widget_test::binding_to("settings.section:time_date", "timezone"));
    // No harness is used here: the widget is laid out directly and asked for its accessibility
    // node.
    widget_test::lay_out(dropdown, 220, 32);
    auto node = dropdown.accessibility();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role, role::ComboBox);
    EXPECT_EQ(node->label, "Time zone");
    EXPECT_EQ(node->value, "Europe/London");
    EXPECT_FALSE(node->action.empty());
    // A value that is not among the options is refused, so an assistive tool cannot set a choice
    // that the list does not have.
    EXPECT_FALSE(dropdown.perform_action(AccessibilityAction::set_value("Mars/Olympus")));
    EXPECT_TRUE(dropdown.perform_action(AccessibilityAction::set_value("America/New_York")));
    EXPECT_EQ(cell.get(), "America/New_York");
    // Taking the invocation also removes it, and the last check relies on that: a repeated choice
    // is accepted with true, yet leaves nothing new to take.
    auto invocation = dropdown.take_control_invocation();
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->address.action, "timezone");
    // Choosing what is chosen asks for nothing.
    EXPECT_TRUE(dropdown.perform_action(AccessibilityAction::set_value("America/New_York")));
    EXPECT_FALSE(dropdown.take_control_invocation());
}

} // namespace
} // namespace vesk_ui::long_list_test

namespace vesk_ui::form_frame_test {
namespace {

using testing::Harness;

// A form: two fields, a secondary button and the default one, in a card.
WidgetBox form(bool with_default)
{
    Column body;
    body.gap = 8.0f;
    body.push(boxed(TextInput().with_id("name")));
    body.push(boxed(TextInput().with_id("bound").on_action(widget_test::binding_to("r", "submit"))));
    body.push(boxed(Button("cancel", "Cancel")));
    auto save = Button("save", "Save");
    // Only the default mark differs between the two forms. The id stays "save", so the test can
    // look the button up either way.
    body.push(boxed(with_default ? std::move(save).with_default() : std::move(save)));
    Column page;
    page.push(boxed(Card(boxed(std::move(body)))));
    // This field is a sibling of the card and not a child, so Enter in it must not reach the
    // card's default button.
    page.push(boxed(TextInput().with_id("outside")));
    return boxed(std::move(page));
}

TEST(FormFrame, EnterInAFieldPressesTheFormsDefaultButtonOnce)
{
    struct Case {
        const char* focused;
        bool with_default;
        bool pressed;
    };
    const Case cases[] = {
        {"name", true, true},
        // A bound field submits to its own action; Enter is its own.
        {"bound", true, false},
        // No default button, or a field outside the form: nothing.
        {"name", false, false},
        {"outside", true, false},
        // Enter on a button presses that button, not the default.
        {"cancel", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        // A fresh harness for each case keeps a press or a focus from one case out of the next.
        Harness h([&] { return form(c.with_default); });
        h.frame();
        // The bound field's action is offered, so it takes the focus.
        const widget_test::Available offered({vesk_actions::ActionAddress{"r", "submit"}.encode()});
        // The encoded address has to name the same "r" and "submit" that the field was bound to in
        // the form, or the field would not count as offered.
        h.find_by_id("bound")->refresh_control_action_availability(offered);
        ASSERT_TRUE(h.runtime().focus(h.find_by_id(c.focused)));
        h.press_key(Key::Enter);
        auto& save = dynamic_cast<Button&>(*h.find_by_id("save"));
        EXPECT_EQ(save.take_pressed(), c.pressed);
        // Taking a press clears it, so a second take must find nothing: one Enter leaves one
        // press.
        EXPECT_FALSE(save.take_pressed());
    }
}

} // namespace
} // namespace vesk_ui::form_frame_test

namespace vesk_ui::long_list_test {
namespace {

TEST(PopupPlacement, OptionsCutToTheListWidthNeverReadTheSame)
{
    // Names that share a long start, as keyboard layouts do; the Swiss ones
    // also end alike after the word that tells them apart.
    const std::vector<std::vector<std::string>> lists = {
        {
            "Arabic (Morocco) \u2014 Berber (Morocco, Tifinagh)",
            "Arabic (Morocco) \u2014 Berber (Morocco, Tifinagh alt.)",
            "Arabic (Morocco) \u2014 Berber (Morocco, Tifinagh phonetic, alt.)",
            "Arabic (Morocco) \u2014 Berber (Morocco, Tifinagh extended)",
            "Arabic (Morocco) \u2014 Berber (Morocco, Tifinagh phonetic)",
            "Arabic (Morocco) \u2014 Berber (Morocco, Tifinagh extended phonetic)",
            "Arabic (Morocco) \u2014 French (Morocco)",
            "Armenian",
        },
        {
            "German (Switzerland)",
            "German (Switzerland) \u2014 French (Switzerland)",
            "German (Switzerland) \u2014 French (Switzerland, Macintosh)",
            "German (Switzerland) \u2014 French (Switzerland, no dead keys)",
            "German (Switzerland) \u2014 German (Switzerland, legacy)",
            "German (Switzerland) \u2014 German (Switzerland, Macintosh)",
            "German (Switzerland) \u2014 German (Switzerland, no dead keys)",
        },
    };
    for (const auto& names : lists) {
        // All names in a list share this first letter, "A" or "G", which tells the rows from other
        // drawn texts such as the label "Layout".
        const std::string start = names.front().substr(0, 1);
        for (double width : {260.0, 330.0, 420.0}) {
            Harness h([&] { return at_height(SearchableDropdown(names, "k", "Layout").with_id("d"), 16.0f); },
                      window(width, 400.0));
            h.frame();
            auto& control = dynamic_cast<SearchableDropdown&>(*h.find_by_id("d"));
            h.click(control);
            ASSERT_TRUE(control.is_open());
            // A row may also begin with an ellipsis when its front was cut away, so both kinds are
            // collected.
            std::vector<std::string> rows;
            for (const auto& text : drawn_texts(h))
                if (text.starts_with(start) || text.starts_with("\u2026"))
                    rows.push_back(text);
            // Each name must give exactly one row, which also means the whole list fits without
            // scrolling. The messages below pair row i with name i and so rely on rows being drawn
            // in option order.
            ASSERT_EQ(rows.size(), names.size()) << width << fmt::format(" {}", fmt::join(drawn_texts(h), " | "));
            // Each pair is compared once: 28 pairs for the eight Arabic and Armenian names, 21 for
            // the seven German ones.
            for (std::size_t i = 0; i < rows.size(); ++i)
                for (std::size_t j = i + 1; j < rows.size(); ++j)
                    EXPECT_NE(rows[i], rows[j]) << "at " << width << ": " << names[i] << " and " << names[j];
            // The narrowest list cuts every long name, and still starts
            // where the name starts.
            if (width == 260.0) {
                // Row 1 serves as the sample because it is a long name in both lists, whereas the
                // second list opens with the short "German (Switzerland)".
                EXPECT_TRUE(rows[1].starts_with(start) && rows[1] != names[1]) << rows[1];
            }
        }
    }
}

TEST(PopupPlacement, AnOptionOrAChoiceCutShortOffersItsWholeText)
{
    const std::vector<std::string> names = {
        "German (Switzerland) \u2014 French (Switzerland, Macintosh)",
        "German (Switzerland) \u2014 German (Switzerland, Macintosh)",
        "Swiss",
    };
    // Selecting option 1 makes the closed control show a long name, so the first tooltip checked
    // belongs to the choice and not to a row.
    Harness h([&] { return at_height(Dropdown(names, "k", "Layout").with_id("d").with_selected(1), 16.0f); },
              window(260.0, 400.0));
    h.frame();
    auto& control = dynamic_cast<Dropdown&>(*h.find_by_id("d"));
    auto tip = control.tooltip_at(control.get_rect().center());
    ASSERT_TRUE(tip) << "the cut choice offers no tooltip";
    EXPECT_EQ(tip->second, names[1]);
    h.click(control);
    ASSERT_TRUE(control.is_open());
    h.frame();
    const Rect list = *control.list_rect();
    // Row height is worked out from the list, which holds only while all three rows are shown. For
    // a list 100 high with padding 5 it would be 30, putting the centres of rows 0 and 2 at 20 and
    // 80 below the top.
    const double row = (list.height() - 2.0 * PopupList::Padding) / static_cast<double>(names.size());
    auto row_centre = [&](std::size_t i) {
        return Point{list.center().x, list.top + PopupList::Padding + row * (static_cast<double>(i) + 0.5)};
    };
    auto first = control.tooltip_at(row_centre(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->second, names[0]);
    EXPECT_FALSE(control.tooltip_at(row_centre(2))) << "a row shown whole needs no tooltip";
}

TEST(TextField, APlaceholderOrAValueCutShortOffersItsWholeText)
{
    const std::string hint = "Username (defaults to your address on this server)";
    const std::string value = "a.very.long.user.name@mail.example.org";
    Harness h(
        [&] {
            Column column;
            column.stretch_children = true;
            column.push(boxed(TextInput().with_id("hint").with_placeholder(hint)));
            column.push(boxed(TextInput().with_id("value").from_state(LocalState<std::string>(value))));
            // The password field holds the same long value as the field before it, so a missing
            // tooltip can only come from its kind and not from a text that fits.
            column.push(boxed(TextInput().with_id("secret").with_kind(input_kind::Password).from_state(
                LocalState<std::string>(value))));
            column.push(boxed(TextInput().with_id("short").with_placeholder("Name")));
            Container narrow = Container::with_child(boxed(std::move(column)));
            // The column is held to 200 units in a window of 400, so it is the field that is too
            // narrow for the long texts and not the window.
            narrow.width = 200.0f;
            return boxed(std::move(narrow));
        },
        window(400.0, 400.0));
    h.frame();
    h.frame();
    // Looks the field up again on each call and asks at its centre, as a resting pointer would.
    auto tip_of = [&](std::string_view id) {
        Widget* field = h.find_by_id(id);
        return field->tooltip_at(field->get_rect().center());
    };
    // Drawn with an ellipsis, never cut mid-glyph.
    bool ellipsised = false;
    for (const auto& command : h.runtime().scene().commands())
        if (const auto* run = std::get_if<draw::Text>(&command))
            ellipsised = ellipsised || (run->text.starts_with("Username") && run->text.ends_with("\u2026"));
    EXPECT_TRUE(ellipsised);
    ASSERT_TRUE(tip_of("hint"));
    EXPECT_EQ(tip_of("hint")->second, hint);
    ASSERT_TRUE(tip_of("value"));
    EXPECT_EQ(tip_of("value")->second, value);
    EXPECT_FALSE(tip_of("secret")) << "a password is never shown as a tooltip";
    EXPECT_FALSE(tip_of("short")) << "a hint shown whole needs no tooltip";
}

} // namespace
} // namespace vesk_ui::long_list_test
