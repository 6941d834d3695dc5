/*
 * Tests the editing buffer behind text input: caret moves, selection, deletion, filtering of
 * inserted text, and copying. Positions are byte offsets into UTF-8 text, while the length counts
 * characters, so the tests use characters of one to four bytes to keep the two apart.
 */
#include <gtest/gtest.h>

#include "vesk_ui/widgets/text_buffer.hpp"

namespace vesk_ui {
namespace {

TEST(TextBufferTest, BackspaceAndDeleteRemoveWholeCharacters)
{
    // The characters take 1, 2, 3 and 4 bytes, ten in all, yet the length is 4. The caret starts
    // at the end, so Backspace removes the last one whole.
    TextBuffer buffer("aé€😀");
    ASSERT_EQ(buffer.length(), 4u);
    EXPECT_TRUE(buffer.backspace());
    EXPECT_EQ(buffer.text(), "aé€");
    buffer.move_home(false);
    buffer.move_right(false);
    EXPECT_TRUE(buffer.delete_forward());
    EXPECT_EQ(buffer.text(), "a€");
    EXPECT_EQ(buffer.caret(), 1u);
    buffer.move_home(false);
    EXPECT_FALSE(buffer.backspace());
    buffer.move_end(false);
    EXPECT_FALSE(buffer.delete_forward());
}

TEST(TextBufferTest, TypingReplacesTheSelection)
{
    TextBuffer buffer("hello world");
    buffer.move_home(false);
    for (int i = 0; i < 5; ++i)
        buffer.move_right(true);
    EXPECT_EQ(buffer.selected(), "hello");
    EXPECT_TRUE(buffer.insert("bye"));
    EXPECT_EQ(buffer.text(), "bye world");
    EXPECT_FALSE(buffer.has_selection());
    buffer.select_all();
    EXPECT_TRUE(buffer.backspace());
    EXPECT_EQ(buffer.text(), "");
}

TEST(TextBufferTest, ControlCharactersAndBrokenBytesNeverEnter)
{
    TextBuffer buffer;
    // Newline, carriage return and bell are dropped and the tab becomes a space. The bytes c2 85
    // encode a control character, ff is never valid UTF-8, and e2 82 is a three-byte character cut
    // short. The literal is split so that "c" and "e" are not read as hex digits.
    EXPECT_TRUE(buffer.insert("a\nb\r\x07" "c\td\xc2\x85" "e\xff\xe2\x82"));
    EXPECT_EQ(buffer.text(), "abc de");
    EXPECT_FALSE(buffer.insert("\n"));
}

TEST(TextBufferTest, CaretNeverLandsInsideACharacter)
{
    TextBuffer buffer("€x");  // € is three bytes
    buffer.set_caret(2, false);
    EXPECT_EQ(buffer.caret(), 0u);
    buffer.set_caret(99, false);
    EXPECT_EQ(buffer.caret(), 4u);
    EXPECT_EQ(buffer.previous_boundary(3), 0u);
    EXPECT_EQ(buffer.next_boundary(0), 3u);
}

TEST(TextBufferTest, ArrowWithoutShiftCollapsesToTheSelectionEdge)
{
    TextBuffer buffer("abcd");
    buffer.move_home(false);
    buffer.move_right(true);
    buffer.move_right(true);
    // The caret stands at 2 with "ab" selected. A plain left arrow goes to the selection's left
    // edge, 0, and not one step back to 1.
    buffer.move_left(false);
    EXPECT_EQ(buffer.caret(), 0u);
    EXPECT_FALSE(buffer.has_selection());
}

} // namespace
} // namespace vesk_ui

namespace vesk_ui {
namespace {

TEST(TextBufferTest, CopiesAndMovesKeepTheirOwnCaret)
{
    TextBuffer a("abc");
    a.move_left(false);
    TextBuffer b = a;
    b.insert("x");
    EXPECT_EQ(a.text(), "abc");
    EXPECT_EQ(b.text(), "abxc");
    a = std::move(b);
    EXPECT_EQ(a.text(), "abxc");
    EXPECT_EQ(a.caret(), 3u);
    a = TextBuffer("z");
    EXPECT_EQ(a.text(), "z");
}

} // namespace
} // namespace vesk_ui
