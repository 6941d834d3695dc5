// What the Updates pane makes of the texts the update machinery gives it:
// the policy file, the timer state, os-release, "bootc status", the journal
// and the error text of a failed command.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "panes/updates/update_backend.hpp"
#include "panes/updates/update_command.hpp"
#include "panes/updates/update_status.hpp"

namespace {

using namespace settings::panes::updates;

TEST(UpdatePolicyFile, ReadsScheduleAndMeteredLikeTheService)
{
    struct Case {
        std::string_view text;
        std::string_view schedule;
        bool metered_allowed;
    };
    // Spaces and carriage returns around keys and values are dropped, a later line for the same
    // key wins, and a line without an equals sign sets nothing. Schedule names are matched by
    // exact case, so "Weekly" falls back to the system schedule just as "daily=now" does.
    const Case cases[] = {
        {"schedule = weekly\n", "Weekly", false},
        {"schedule = Weekly\n", "System schedule", false},
        {"schedule=daily\r\nmetered=allow\r\n", "Daily", true},
        {"metered=avoid\nmetered = allow\n", "System schedule", true},
        {"metered\nschedule\n", "System schedule", false},
        {"schedule=daily=now\n", "System schedule", false},
        {"", "System schedule", false},
    };
    for (const auto& c : cases) {
        auto policy = parse_update_policy(c.text);
        EXPECT_EQ(schedule_label_of(policy), c.schedule) << c.text;
        // A missing key counts as not allowed, the same as "avoid".
        auto metered = policy.find("metered");
        EXPECT_EQ(metered != policy.end() && metered->second == "allow", c.metered_allowed) << c.text;
    }
}

TEST(UpdateTimerState, OnlyTheKnownAnswersCount)
{
    EXPECT_EQ(timer_state_of("enabled\n"), TriState::On);
    EXPECT_EQ(timer_state_of(" enabled-runtime "), TriState::On);
    EXPECT_EQ(timer_state_of("disabled\n"), TriState::Off);
    // An answer that is neither enabled nor disabled is not taken for Off, so callers can tell a
    // stopped timer from an unknown one.
    EXPECT_EQ(timer_state_of("masked\n"), TriState::Undetermined);
    EXPECT_EQ(timer_state_of(""), TriState::Undetermined);
}

TEST(UpdateCommandOutput, DecodesToShortPrintableText)
{
    EXPECT_EQ(decode_command_output(std::string(600, 'x')), std::string(512, 'x'));
    // Only the escape byte goes; the printable rest of the sequence, "[1m", stays. Newlines and
    // tabs are kept here, unlike in strip_control_chars.
    EXPECT_EQ(decode_command_output("a\rb\n\x1b[1mc\td"), "ab\n[1mc\td");
    EXPECT_EQ(decode_command_output("  \n \n  "), "");
    EXPECT_EQ(decode_command_output("\xff\xfe!"), "\uFFFD\uFFFD!");
    // Invalid bytes count as characters toward the limit.
    EXPECT_EQ(decode_command_output(std::string(511, 'x') + "\xff" + "yz"), std::string(511, 'x') + "\uFFFD");
}

TEST(UpdateCommandOutput, StripControlCharsDropsEveryControlCharacter)
{
    // The literal is split because a hex escape takes in every hex digit after it: "\x1be" would
    // be a single escape. U+0085 is two bytes in UTF-8 and is dropped as one character.
    EXPECT_EQ(strip_control_chars("a\tb\rc\nd\x1b" "e\u0085f", 100), "abcdef");
    // Dropped characters do not use up the limit: both control characters go and two letters still
    // fit.
    EXPECT_EQ(strip_control_chars("\x01\x02" "abc", 2), "ab");
    // The limit counts characters, not bytes: the two that are kept take three bytes.
    EXPECT_EQ(strip_control_chars("\u00e9t\u00e9", 2), "\u00e9t");
}

TEST(UpdateOsName, PrettyNameWithQuotesStripped)
{
    // An empty PRETTY_NAME does not end the search; the next line that has a value is used.
    EXPECT_EQ(os_name_of("NAME=x\nPRETTY_NAME=\"\"\nPRETTY_NAME=\"Vesk 1.4\"\n"), "Vesk 1.4");
    EXPECT_EQ(os_name_of("PRETTY_NAME=\"'Vesk Desktop'\"\n"), "Vesk Desktop");
    EXPECT_EQ(os_name_of("  PRETTY_NAME=Vesk  \n"), "Vesk");
    // NAME does not stand in for a missing PRETTY_NAME.
    EXPECT_EQ(os_name_of("NAME=Vesk\n"), fallback_os_name);
}

TEST(UpdateBootcStatus, StagedLabelPrefersTheVersion)
{
    EXPECT_EQ(staged_label_of(R"({"status":{"staged":{"image":{"image":{"image":"ghcr.io/v:stable"},"version":"1.5"}}}})"),
              "1.5");
    EXPECT_EQ(staged_label_of(R"({"status":{"staged":{"image":{"image":{"image":"ghcr.io/v:stable"}}}}})"),
              "ghcr.io/v:stable");
    // An empty staged object still means an update is staged, so it gets a general label; only
    // null or unreadable text gives no label.
    EXPECT_EQ(staged_label_of(R"({"status":{"staged":{}}})"), "Update staged for next boot");
    EXPECT_EQ(staged_label_of(R"({"status":{"staged":null}})"), std::nullopt);
    EXPECT_EQ(staged_label_of("not json"), std::nullopt);
}

TEST(UpdateBootcStatus, ReleaseNotesLinkIsTheFirstShortHttpsOne)
{
    // 8 characters of scheme and 505 more make 513, a length that is refused; the assertion holds
    // the sum to that.
    const std::string long_link = "https://" + std::string(505, 'a');
    ASSERT_EQ(long_link.size(), 513u);
    struct Case {
        // Owns its text because one row is joined at run time; a view would outlive that temporary
        // string.
        std::string json;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {R"({"documentation":"http://old","status":{"booted":{"image":{"labels":{"org.opencontainers.image.source":"https://src"}}}}})",
         "https://src"},
        {R"({"documentation":"HTTPS://loud","releaseNotes":"https://notes"})", "https://notes"},
        {R"({"documentation":")" + long_link + R"("})", std::nullopt},
        {R"([{"a":1},{"org.opencontainers.image.url":"https://url"}])", "https://url"},
        {R"({"documentation":"no scheme"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(release_notes_link_of(c.json), c.link) << c.json;
}

TEST(UpdateJournal, LinesAreCleanedAndEmptyOnesDropped)
{
    EXPECT_TRUE(journal_lines_of("-- No entries --\n").empty());
    // Six pieces go in: the blank one and the one of spaces are dropped, as is the empty end,
    // which leaves three. The 300 letters are cut to 220.
    auto lines = journal_lines_of("2026-12-14T03:11:40+0000 host bootc[1]: fetched\r\n\n   \n" + std::string(300, 'y') +
                                  "\n\x1b[31mred\x1b[0m\n");
    // Fatal, since the lines below index three entries.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "2026-12-14T03:11:40+0000 host bootc[1]: fetched");
    EXPECT_EQ(lines[1], std::string(220, 'y'));
    EXPECT_EQ(lines[2], "[31mred[0m");
}

TEST(UpdateProtection, TextFollowsTimerAndPreviousImage)
{
    EXPECT_EQ(protection_text(true, std::nullopt), "Boot confirmation active \u00b7 no previous image retained yet");
    EXPECT_EQ(protection_text(true, "v1"), "Protected \u00b7 fallback available: v1");
    // Without the timer the text does not claim protection, even when a previous image exists, as
    // the next case shows.
    EXPECT_EQ(protection_text(false, std::nullopt), "Rollback protection state is not reported");
    EXPECT_EQ(protection_text(false, "v1"), "Fallback available (v1); automatic confirmation not reported");
}

} // namespace
