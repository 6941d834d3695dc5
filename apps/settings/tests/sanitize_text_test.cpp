/*
 * Checks two string functions: one drops control characters and stops after a given number of kept
 * characters, the other puts U+FFFD where a byte sequence is not valid UTF-8. Expected text is
 * spelled as bytes, with a literal split where the next letter would be read as part of a hex
 * escape.
 */
#include "widgets/sanitize_text.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using settings::widgets::decode_utf8_lossy;
using settings::widgets::sanitize_text;

TEST(SanitizeText, KeepsPrintableTabAndLineFeedOnly)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a\rb", "ab"},
        {"a\r\nb\x07" "c", "a\nbc"},
        {"\t\n", "\t\n"},
        {"\x01\x02\x1b\x7f", ""},
        {"no\xC2\xA0" "break", "no\xC2\xA0" "break"}, // U+00A0 survives
        {"next\xC2\x85line", "nextline"},             // U+0085 is a C1 control
        {"", ""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitize_text(c.in, 512), c.out) << c.in;
}

TEST(SanitizeText, CountsOnlyKeptCharacters)
{
    std::string long_text(600, 'x');
    EXPECT_EQ(sanitize_text(long_text, 512), std::string(512, 'x'));
    // The ten carriage returns do not use up the limit, so two letters still fit.
    std::string with_controls = std::string(10, '\r') + "abc";
    EXPECT_EQ(sanitize_text(with_controls, 2), "ab");
    // The limit counts code points, not bytes: two é take four bytes.
    EXPECT_EQ(sanitize_text("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
}

TEST(DecodeUtf8Lossy, ReplacesEveryInvalidSequence)
{
    EXPECT_EQ(decode_utf8_lossy("ok"), "ok");
    EXPECT_EQ(decode_utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(decode_utf8_lossy("\xC3"), "\xEF\xBF\xBD");            // truncated
    EXPECT_EQ(decode_utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD"); // overlong
    EXPECT_EQ(decode_utf8_lossy("\xED\xA0\x80").find("\xED"), std::string::npos); // surrogate
}

} // namespace
