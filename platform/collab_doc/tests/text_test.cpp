#include "collab_doc/document.hpp"

#include <gtest/gtest.h>
#include <random>

using namespace collab_doc;

namespace {

class TextEditing : public ::testing::Test {
protected:
    void SetUp() override { text = doc.put_object(ROOT, "field", ObjType::Text).value(); }

    Document doc;
    ObjId text;
};

TEST_F(TextEditing, SplicesInsertAndDelete)
{
    struct Case {
        std::size_t pos;
        std::size_t del;
        const char* insert;
        const char* expected;
    };
    const Case steps[] = {
        {0, 0, "hello world", "hello world"},
        {5, 0, ",", "hello, world"},
        {0, 1, "H", "Hello, world"},
        {7, 5, "there", "Hello, there"},
        {12, 0, "!", "Hello, there!"},
        {5, 8, "", "Hello"},
        {0, 5, "", ""},
    };
    for (const Case& s : steps) {
        ASSERT_TRUE(doc.splice_text(text, s.pos, s.del, s.insert)) << s.expected;
        EXPECT_EQ(doc.text(text).value(), s.expected);
    }
    EXPECT_EQ(doc.length(text).value(), 0u);
}

TEST_F(TextEditing, PositionsCountUnicodeScalarValues)
{
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "caf\u00e9 \U0001F600!"));
    EXPECT_EQ(doc.length(text).value(), 7u); // c a f é space 😀 !
    ASSERT_TRUE(doc.splice_text(text, 5, 1, "\u4e16"));
    EXPECT_EQ(doc.text(text).value(), "caf\u00e9 \u4e16!");
    ASSERT_TRUE(doc.splice_text(text, 3, 1, "e\u0301")); // a combining accent is its own scalar
    EXPECT_EQ(doc.text(text).value(), "cafe\u0301 \u4e16!");
    EXPECT_EQ(doc.length(text).value(), 8u);
    ASSERT_TRUE(doc.splice_text(text, 8, 0, "\U0001F600"));
    EXPECT_EQ(doc.text(text).value(), "cafe\u0301 \u4e16!\U0001F600");
}

TEST_F(TextEditing, RefusedSplicesChangeNothing)
{
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "\u00e9t\u00e9"));
    auto heads = doc.get_heads();
    struct Case {
        std::size_t pos;
        std::size_t del;
        std::string insert;
        ErrorCode code;
    };
    const Case cases[] = {
        {4, 0, "x", ErrorCode::IndexOutOfBounds},          // beyond the end
        {3, 1, "", ErrorCode::IndexOutOfBounds},           // deleting past the end
        {1, 3, "x", ErrorCode::IndexOutOfBounds},
        {0, SIZE_MAX, "", ErrorCode::IndexOutOfBounds},    // no overflow in the range check
        {SIZE_MAX, 1, "", ErrorCode::IndexOutOfBounds},
        {0, 1, "\xC3", ErrorCode::InvalidUtf8},            // cut short
        {0, 0, "\x80", ErrorCode::InvalidUtf8},            // stray continuation byte
        {0, 0, "\xC0\xAF", ErrorCode::InvalidUtf8},        // overlong
        {0, 0, "\xED\xA0\x80", ErrorCode::InvalidUtf8},    // surrogate
        {0, 0, "\xF4\x90\x80\x80", ErrorCode::InvalidUtf8}, // past U+10FFFF
    };
    for (const Case& c : cases) {
        Status status = doc.splice_text(text, c.pos, c.del, c.insert);
        ASSERT_FALSE(status) << c.pos << "/" << c.del;
        EXPECT_EQ(status.error().code, c.code) << c.pos << "/" << c.del;
        EXPECT_EQ(doc.text(text).value(), "\u00e9t\u00e9");
        EXPECT_EQ(doc.get_heads(), heads);
    }
}

std::string to_utf8(const std::u32string& scalars)
{
    std::string out;
    for (char32_t c : scalars) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The way a text input edits: one scalar at a time, at a cursor that mostly
// moves forward, with the odd backspace. Thousands of characters must stay
// cheap and exact.
TEST_F(TextEditing, CharacterByCharacterEditingMatchesAPlainString)
{
    const char32_t alphabet[] = {U'a', U'b', U' ', U'\u00e9', U'\u4e16', U'\U0001F600'};
    std::mt19937 rng(7);
    std::u32string model;
    std::size_t cursor = 0;
    for (int step = 0; step < 4000; ++step) {
        unsigned roll = rng() % 20;
        if (roll == 0) {
            cursor = rng() % (model.size() + 1);
        } else if (roll <= 2 && cursor > 0) {
            ASSERT_TRUE(doc.splice_text(text, cursor - 1, 1, ""));
            model.erase(cursor - 1, 1);
            --cursor;
        } else {
            char32_t c = alphabet[rng() % std::size(alphabet)];
            ASSERT_TRUE(doc.splice_text(text, cursor, 0, to_utf8(std::u32string(1, c))));
            model.insert(cursor, 1, c);
            ++cursor;
        }
    }
    EXPECT_GT(model.size(), 2500u);
    EXPECT_EQ(doc.length(text).value(), model.size());
    EXPECT_EQ(doc.text(text).value(), to_utf8(model));

    // Runs of typing grown into one change still replay as typed.
    Document copy;
    ASSERT_TRUE(copy.apply_changes(doc.get_changes({}).value()));
    EXPECT_EQ(copy.text(text).value(), to_utf8(model));
}

// The counter the next write gets: one per character the document ever held.
std::uint64_t next_counter(Document& doc)
{
    EXPECT_TRUE(doc.put(ROOT, "probe", true));
    return doc.get_changes({}).value().back().start_op();
}

// A field typed into a character at a time must cost a character per
// character kept, not a change, and not a copy, per keystroke.
TEST_F(TextEditing, TypingAtTheEndGrowsOneChangeUntilItIsSeen)
{
    const std::string typed = "typed one character at a time";
    for (std::size_t i = 0; i < typed.size(); ++i)
        ASSERT_TRUE(doc.splice_text(text, i, 0, typed.substr(i, 1)));
    for (std::size_t i = 0; i < 6; ++i) // backspace the last word and "a "
        ASSERT_TRUE(doc.splice_text(text, typed.size() - 1 - i, 1, ""));
    const std::string kept = typed.substr(0, typed.size() - 6);
    EXPECT_EQ(doc.text(text).value(), kept);
    EXPECT_EQ(doc.get_changes({}).value().size(), 2u); // the object, one run of typing
    // Characters typed and taken back left nothing behind.
    EXPECT_EQ(next_counter(doc), 1 + kept.size() + 1);

    // Once heads were handed out, that change stays as it was seen.
    Document seen;
    ASSERT_TRUE(seen.apply_changes(doc.get_changes({}).value()));
    const auto heads = doc.get_heads();
    ASSERT_TRUE(doc.splice_text(text, kept.size(), 0, "!"));
    ASSERT_TRUE(doc.splice_text(text, kept.size() + 1, 0, "?"));
    ASSERT_TRUE(seen.apply_changes(doc.get_changes(heads).value()));
    EXPECT_EQ(seen.text(text).value(), kept + "!?");
    EXPECT_EQ(doc.get_changes(heads).value().size(), 1u);
}

TEST_F(TextEditing, ErasingAllOfAnUnseenRunRestoresTheHeads)
{
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "kept"));
    const auto heads = doc.get_heads();
    for (std::size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(doc.splice_text(text, 4 + i, 0, "x"));
    ASSERT_TRUE(doc.splice_text(text, 5, 2, ""));
    ASSERT_TRUE(doc.splice_text(text, 4, 1, ""));
    EXPECT_EQ(doc.text(text).value(), "kept");
    EXPECT_EQ(doc.get_heads(), heads);
    EXPECT_EQ(next_counter(doc), 1 + 4 + 1);

    // Deleting on backwards past the run is a change of its own.
    for (std::size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(doc.splice_text(text, 4 + i, 0, "y"));
    ASSERT_TRUE(doc.splice_text(text, 3, 3, ""));
    EXPECT_EQ(doc.text(text).value(), "kep");
    Document copy;
    ASSERT_TRUE(copy.apply_changes(doc.get_changes({}).value()));
    EXPECT_EQ(copy.text(text).value(), "kep");
}

} // namespace
