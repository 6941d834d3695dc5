/*
 * Sends one table of key sequences to two widgets and compares the text they end with, then tests
 * list searching, password copying and which shortcuts count as handled. A row's steps are
 * variants that run() turns, in order, into typed text, a clipboard write or a key event on a
 * Harness. Those events name no target, so each test draws a frame and focuses its widget before
 * it sends anything.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "vesk_ui/testing/harness.hpp"

// The editing keys of every text field, driven through the frame loop as a
// person types them: the same table for a plain field and for the search
// line of a searchable list, then what a password field keeps to itself.
namespace vesk_ui::text_editing_test {
namespace {

using testing::Harness;

constexpr Modifiers Ctrl{.ctrl = true};
constexpr Modifiers Shift{.shift = true};
constexpr Modifiers CtrlShift{.shift = true, .ctrl = true};

struct Typed {
    std::string text;
};
// Something else put this text on the clipboard.
struct Clip {
    std::string text;
};
struct Pressed {
    Key key;
    Modifiers modifiers;
    // Empty for named keys such as Home; run() copies it into the event's text.
    std::string character;
};
using Step = std::variant<Typed, Pressed, Clip>;

Step type(std::string text) { return Typed{std::move(text)}; }
Step key(Key k, Modifiers m = {}) { return Pressed{k, m, {}}; }
// Key::Character does not say which character, so the letter travels as text: ctrl('a') is Ctrl
// held with "a".
Step ctrl(char c) { return Pressed{Key::Character, Ctrl, std::string(1, c)}; }

// Each row starts from an empty field; `expected` is the whole text after the last step, and
// `what` labels a failure.
struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string expected;
};

const std::vector<Case>& cases()
{
    // "São Paulo" needs exactly two deletions, "Paulo" and then "São ", so a non-ASCII letter must
    // not end a word. With the arrows, three Shift+Left select "def", the cut leaves "abc ", and
    // pasting at the start gives "defabc ".
    static const std::vector<Case> table = {
        {"Ctrl+A then typing replaces all", {type("New York"), ctrl('a'), type("Mumbai")}, "Mumbai"},
        {"Ctrl+Backspace deletes the word before", {type("New York"), key(Key::Backspace, Ctrl)}, "New "},
        {"Ctrl+Backspace over blanks and a word", {type("one two  "), key(Key::Backspace, Ctrl)}, "one "},
        {"Shift+Home selects to the start", {type("New York"), key(Key::Home, Shift), type("Oslo")}, "Oslo"},
        {"Shift+End selects to the end",
         {type("New York"), key(Key::Home), key(Key::ArrowRight), key(Key::End, Shift), key(Key::Backspace)},
         "N"},
        {"Shift+arrows, cut, paste at the start",
         {type("abc def"), key(Key::ArrowLeft, Shift), key(Key::ArrowLeft, Shift), key(Key::ArrowLeft, Shift),
          ctrl('x'), key(Key::Home), ctrl('v')},
         "defabc "},
        {"copy leaves the text, paste adds it", {type("abc"), ctrl('a'), ctrl('c'), key(Key::End), ctrl('v')},
         "abcabc"},
        {"paste replaces the selection", {type("abc"), ctrl('a'), ctrl('c'), type("x"), ctrl('a'), ctrl('v')},
         "abc"},
        {"Ctrl+Left goes back a word", {type("one two"), key(Key::ArrowLeft, Ctrl), key(Key::Backspace, Ctrl)},
         "two"},
        {"Ctrl+Delete deletes the word after", {type("one two three"), key(Key::Home), key(Key::Delete, Ctrl)},
         " two three"},
        {"Ctrl+Shift+Left selects a word", {type("one two"), key(Key::ArrowLeft, CtrlShift), type("X")}, "one X"},
        {"Ctrl+Right then Ctrl+Shift+Right",
         {type("one two three"), key(Key::Home), key(Key::ArrowRight, Ctrl), key(Key::ArrowRight, CtrlShift),
          key(Key::Delete)},
         "one three"},
        {"Shift+Delete cuts, Shift+Insert pastes",
         {type("ab"), ctrl('a'), key(Key::Delete, Shift), key(Key::Insert, Shift), key(Key::Insert, Shift)}, "abab"},
        {"Ctrl+Insert copies", {type("ab"), ctrl('a'), key(Key::Insert, Ctrl), key(Key::End), ctrl('v')}, "abab"},
        {"a word may be of any letters", {type("São Paulo"), key(Key::Backspace, Ctrl), key(Key::Backspace, Ctrl)},
         ""},
        {"a pasted line break does not enter", {type("a"), Clip{"b\nc"}, ctrl('v')}, "abc"},
    };
    return table;
}

// The result of send() is dropped here, so a row is judged only by the text it leaves.
void run(Harness& h, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        if (const auto* typed = std::get_if<Typed>(&step)) {
            h.type_text(typed->text);
        } else if (const auto* clip = std::get_if<Clip>(&step)) {
            // Written straight to the clipboard, past the widget, so the line break in "b\nc" is
            // still there when the paste reads it.
            h.runtime().clipboard().set_text(clip->text);
        } else {
            // Only Pressed is left by now. A further type added to Step needs its own branch
            // above, or std::get throws.
            const auto& pressed = std::get<Pressed>(step);
            Event event = Event::key_press(pressed.key, pressed.modifiers);
            event.text = pressed.character;
            h.send(event);
        }
    }
}

WidgetBox page(WidgetBox child)
{
    Column column;
    column.padding = Edges::all(16.0f);
    column.stretch_children = true;
    column.fill_width = true;
    column.push(std::move(child));
    return boxed(std::move(column));
}

TEST(EditingKeys, APlainFieldAnswersEveryEditingKey)
{
    for (const Case& c : cases()) {
        // A new cell for each row keeps text from leaking into the next. It is declared before the
        // harness because the builder captures it by reference, and locals are destroyed in
        // reverse order.
        LocalState<std::string> cell(std::string{});
        Harness h([&] { return page(boxed(TextInput().with_id("f").from_state(cell))); });
        h.frame();
        ASSERT_TRUE(h.click_id("f"));
        run(h, c.steps);
        EXPECT_EQ(cell.get(), c.expected) << c.what;
    }
}

TEST(EditingKeys, TheSearchLineOfAListAnswersTheSameKeys)
{
    // No option contains "Mumbai", which one row types: the query is compared here, not the
    // matches.
    std::vector<std::string> options = {"America/New_York", "Asia/Kolkata", "Europe/Oslo"};
    for (const Case& c : cases()) {
        Harness h([&] { return page(boxed(SearchableDropdown(options, "zone", "Time zone").with_id("zone"))); });
        h.frame();
        // The reference is kept while the steps run, so the test relies on this same widget object
        // living through them.
        auto& list = dynamic_cast<SearchableDropdown&>(*h.find_by_id("zone"));
        h.runtime().focus(&list);
        h.frame();
        run(h, c.steps);
        EXPECT_TRUE(list.is_open()) << c.what;
        EXPECT_EQ(list.query(), c.expected) << c.what;
    }
}

TEST(EditingKeys, AListSearchedForOneCityThenAnotherFindsTheSecond)
{
    std::vector<std::string> options = {"America/New_York", "Asia/Kolkata", "Asia/Mumbai"};
    LocalState<std::string> cell(std::string{});
    Harness h([&] {
        return page(boxed(SearchableDropdown(options, "zone", "Time zone").with_id("zone").from_state(cell)));
    });
    h.frame();
    auto& list = dynamic_cast<SearchableDropdown&>(*h.find_by_id("zone"));
    h.runtime().focus(&list);
    run(h, {type("New York"), ctrl('a'), type("Mumbai")});
    // Index 2 is "Asia/Mumbai". Had Ctrl+A not selected the first search, the query would read
    // "New YorkMumbai". Enter below depends on this single match.
    ASSERT_EQ(list.matches(), (std::vector<std::size_t>{2}));
    // The search line shows the query it ranks by.
    bool shown = false;
    // The comparison is with the whole drawn string, so a row drawn as "Asia/Mumbai" does not
    // count as the search line.
    for (const auto& command : h.runtime().scene().commands())
        if (const auto* text = std::get_if<draw::Text>(&command))
            shown = shown || text->text == "Mumbai";
    EXPECT_TRUE(shown);
    h.press_key(Key::Enter);
    EXPECT_EQ(cell.get(), "Asia/Mumbai");
    // Pasting on the closed list searches for what was pasted.
    h.runtime().clipboard().set_text("Kolkata");
    h.send(Event::character("v", Ctrl));
    EXPECT_TRUE(list.is_open());
    EXPECT_EQ(list.matches(), (std::vector<std::size_t>{1}));
}

TEST(EditingKeys, APasswordNeverReachesTheClipboard)
{
    // Shared with the field, so the test can read what the field holds through its own pointer.
    auto secret = std::make_shared<vesk::SecretString>();
    LocalState<std::string> plain(std::string{});
    Harness h([&] {
        Column column;
        column.push(boxed(TextInput().with_id("pw").with_kind(input_kind::Password).with_external_buffer(secret)));
        column.push(boxed(TextInput().with_id("plain").from_state(plain)));
        return boxed(std::move(column));
    });
    h.frame();
    // A known value shows up any write: if copy, cut or Shift+Delete reached the clipboard,
    // "before" would be gone.
    h.runtime().clipboard().set_text("before");
    ASSERT_TRUE(h.click_id("pw"));
    run(h, {type("hunter2 hunter3"), ctrl('a'), ctrl('c'), ctrl('x'), key(Key::Delete, Shift)});
    EXPECT_EQ(h.runtime().clipboard().text(), "before");
    // A refused cut must not delete either, so the selected text has to survive both cutting keys.
    EXPECT_EQ(secret->expose(), "hunter2 hunter3");
    // Pasting into a password works; a word there is the whole field.
    run(h, {key(Key::End), ctrl('v'), key(Key::Backspace, Ctrl)});
    // The paste at the end makes "hunter2 hunter3before". Deleting by words as in a plain field
    // would leave "hunter2 ", which would show where the blank is.
    EXPECT_EQ(secret->expose(), "");
    ASSERT_TRUE(h.click_id("plain"));
    run(h, {ctrl('v')});
    EXPECT_EQ(plain.get(), "before");
}

// The result of send() tells whether the event was taken; false leaves it for the window to act
// on.
TEST(EditingKeys, ShortcutsThatAreNotEditingKeysGoOnToTheWindow)
{
    Harness h([&] { return page(boxed(TextInput().with_id("f"))); });
    h.frame();
    ASSERT_TRUE(h.click_id("f"));
    h.type_text("abc");
    EXPECT_TRUE(h.send(Event::character("a", Ctrl)));
    // Ctrl+F (find) and Alt+A are the window's.
    EXPECT_FALSE(h.send(Event::character("f", Ctrl)));
    // The same letter as the Ctrl+A taken above, so the modifier decides and not the character.
    EXPECT_FALSE(h.send(Event::character("a", Modifiers{.alt = true})));
}

} // namespace
} // namespace vesk_ui::text_editing_test
