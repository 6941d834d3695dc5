/*
 * Tests paged, case-blind search over a catalogue of numbered entries, and that a cursor from an
 * earlier page no longer counts as current once an entry is added.
 */
#include <gtest/gtest.h>

#include "vesk_ui/search.hpp"

using namespace vesk_ui;

namespace {

// Odd entries get the Wi-Fi text and even ones the sound text, so ten entries hold five Wi-Fi
// matches, the first being Entry 1.
void fill(SearchCatalog& c, int n)
{
    for (int i = 0; i < n; ++i)
        c.add(SearchEntry{"Personal Settings", "Entry " + std::to_string(i), "", "", 0,
                          (i % 2 ? "Wi-Fi network " : "Sound output ") + std::to_string(i)});
}

} // namespace

TEST(SearchCatalogQuery, MatchesWithoutCaseAndPages)
{
    SearchCatalog c;
    fill(c, 10);
    auto wifi = c.query_page("WI-FI", 0, 256, 256);
    ASSERT_EQ(wifi.results.size(), 5u);
    EXPECT_EQ(wifi.results[0].title, "Entry 1");
    EXPECT_FALSE(wifi.next.has_value());

    auto first = c.query_page("", 0, 4, 256);
    ASSERT_EQ(first.results.size(), 4u);
    ASSERT_TRUE(first.next.has_value());
    auto second = c.query_page("", first.next->position, 4, 256);
    EXPECT_EQ(second.results.front().title, "Entry 4");
    // The last argument bounds the page too: here 3 wins over 256.
    EXPECT_EQ(c.query_page("", 0, 256, 3).results.size(), 3u);
}

TEST(SearchCatalogQuery, CursorGoesStaleWhenTheCatalogueChanges)
{
    SearchCatalog c;
    fill(c, 6);
    auto page = c.query_page("", 0, 2, 256);
    ASSERT_TRUE(page.next.has_value());
    EXPECT_TRUE(c.cursor_is_current(*page.next));
    c.add(SearchEntry{});
    EXPECT_FALSE(c.cursor_is_current(*page.next));
    EXPECT_EQ(c.stats().entries, 7u);
}
