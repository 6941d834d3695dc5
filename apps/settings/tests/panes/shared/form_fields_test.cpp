// Writing a text field's content into the form document, as the field's
// binding does after every keystroke.
#include "panes/shared/form_fields.hpp"

#include <gtest/gtest.h>

namespace settings::panes::fields {
namespace {

// The Lamport counter the document's next write takes: one per character it
// ever held, so it shows what the document kept.
std::uint64_t next_counter(collab_doc::Document& form)
{
    EXPECT_TRUE(form.put(collab_doc::ROOT, "probe", true));
    return form.get_changes({}).value().back().start_op();
}

TEST(ReplaceText, SplicesOnlyWhatDiffers)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"", "Ada"},
        {"Ada", "Ada Lovelace"},
        {"Ada Lovelace", "Ada Byron Lovelace"},       // typed in the middle
        {"Ada Byron Lovelace", "Ada Lovelace"},       // cut from the middle
        {"caf\u00e9", "caf\u00e8"},                   // scalars sharing a lead byte
        {"\u00e9\u00e9", "\u00e9\u00e8\u00e9"},
        {"a\U0001F600b", "a\U0001F601b"},
        {"aaa", "aa"},                                // ambiguous: either a goes
        {"x", ""},
    };
    for (const auto& c : cases) {
        collab_doc::Document form;
        replace_text(form, "field", c.before);
        replace_text(form, "field", c.after);
        EXPECT_EQ(read_text(form, "field"), c.after) << c.before << " -> " << c.after;
        // The replica of a second party reads the same.
        collab_doc::Document copy;
        ASSERT_TRUE(copy.apply_changes(form.get_changes({}).value()));
        EXPECT_EQ(read_text(copy, "field"), c.after);
    }
}

TEST(ReplaceText, RefusesTextThatIsNotUtf8)
{
    collab_doc::Document form;
    replace_text(form, "field", "ok");
    replace_text(form, "field", "ok\xC3");
    EXPECT_EQ(read_text(form, "field"), "ok");
}

// Every keystroke hands the binding the whole text; the document must keep
// one character per character typed, not a copy of the text per keystroke.
TEST(ReplaceText, TypingKeepsNoCopyPerKeystroke)
{
    collab_doc::Document form;
    std::string typed;
    for (int i = 0; i < 2000; ++i) {
        typed += static_cast<char>('a' + i % 26);
        replace_text(form, "field", typed);
    }
    for (int i = 0; i < 500; ++i) {
        typed.pop_back();
        replace_text(form, "field", typed);
    }
    EXPECT_EQ(read_text(form, "field"), typed);
    EXPECT_LE(next_counter(form), 2000u + 10u);
    EXPECT_LE(form.get_changes({}).value().size(), 4u);

    // Cancelling the form empties the field; what the run typed goes with it.
    collab_doc::Document cancelled;
    for (int i = 1; i <= 300; ++i)
        replace_text(cancelled, "field", std::string(static_cast<std::size_t>(i), 'n'));
    replace_text(cancelled, "field", "");
    EXPECT_EQ(read_text(cancelled, "field"), "");
    EXPECT_LE(next_counter(cancelled), 10u);
}

} // namespace
} // namespace settings::panes::fields
