/*
 * Checks the search catalogue of the settings sections. Each test builds its own provider and asks
 * it by text, by page, or by resource id and verb. Results for an empty query come in the order of
 * sidebar_order, and the checks that use a fixed position or the last page rely on that order.
 */
#include <gtest/gtest.h>

#include "pane_id.hpp"
#include "search_provider.hpp"

namespace settings {
namespace {

std::vector<std::string> titles(const std::vector<vesk_ui::SearchEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(entry.title);
    return out;
}

TEST(SearchCatalogue, HoldsEverySectionInSidebarOrder)
{
    auto provider = build_search_catalogue();
    EXPECT_EQ(provider->name(), "Personal Settings");
    EXPECT_EQ(provider->stats().entries, std::size_t{PaneId::count});
    auto all = provider->first_results("");
    // A wrong count has to stop the test here, since the loop and the fixed index below read into
    // the results.
    ASSERT_EQ(all.size(), std::size_t{PaneId::count});
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].title, PaneId(sidebar_order[i]).title());

    // Sound is the fourth section of the sidebar; moving a section before it changes which entry
    // is read here.
    const auto& sound = all[3];
    EXPECT_EQ(sound.provider, "Personal Settings");
    EXPECT_EQ(sound.subtitle, "Output, input, volume, and system sounds");
    EXPECT_EQ(sound.icon, 89);
    EXPECT_EQ(sound.link, std::string("\x01") + "action\x1f" + "vesk.action:settings.section:sound#open");
    // 47 is the title, a space, the subtitle and a space: 5 + 1 + 40 + 1.
    EXPECT_EQ(sound.search_text.substr(0, 47), "Sound Output, input, volume, and system sounds ");
    // The keywords follow, the words of the pane's controls among them.
    EXPECT_NE(sound.search_text.find("device system sounds"), std::string::npos);
    EXPECT_TRUE(sound.search_text.ends_with("profile"));
}

TEST(SearchCatalogue, QueriesMatchTitlesSubtitlesAndKeywords)
{
    auto provider = build_search_catalogue();
    EXPECT_EQ(titles(provider->first_results("bluetooth")), std::vector<std::string>{"Bluetooth"});
    EXPECT_EQ(titles(provider->first_results("OLLAMA")), std::vector<std::string>{"Agent Models"});
    EXPECT_TRUE(provider->first_results("zzz").empty());
}

TEST(SearchCatalogue, PagesHoldAtMost256)
{
    auto provider = build_search_catalogue();
    // An empty query matches every section, so the size shows the effect of the limit alone: 1000
    // is more than there are, 5 cuts the list.
    EXPECT_EQ(provider->count_query("", 1000).size(), std::size_t{PaneId::count});
    EXPECT_EQ(provider->count_query("", 5).size(), 5u);
    // The last two sections.
    auto page = provider->page_query("", PaneId::count - 2, 256, 256);
    EXPECT_EQ(titles(page.results), (std::vector<std::string>{"Updates", "About"}));
    auto first = provider->page_query("", 0, 10, 10);
    ASSERT_TRUE(first.next);
    EXPECT_TRUE(provider->cursor_is_current(*first.next));
}

TEST(SearchCatalogue, ResolvesAResultToTheSectionsOpenResource)
{
    auto provider = build_search_catalogue();
    auto resource = provider->resolve("settings.section:default-apps", "open");
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->id, "settings.section:default-apps");
    EXPECT_EQ(resource->title, "Apps & Files");
    ASSERT_EQ(resource->actions.size(), 1u);
    const auto& open = resource->actions[0];
    EXPECT_EQ(open.verb, "open");
    EXPECT_EQ(open.label, "Open Apps & Files");
    EXPECT_EQ(open.operation_id, "settings.open-pane");
    // The payload is JSON text: the part of the id after "settings.section:", with its quotes.
    auto encoded = open.resolve({});
    EXPECT_EQ(encoded.operation_id, "settings.open-pane");
    EXPECT_EQ(encoded.payload, "\"default-apps\"");

    // An unknown verb, an unknown section and an id without "section:" each resolve to nothing.
    EXPECT_FALSE(provider->resolve("settings.section:default-apps", "remove"));
    EXPECT_FALSE(provider->resolve("settings.section:nowhere", "open"));
    EXPECT_FALSE(provider->resolve("settings.default-apps", "open"));
}

} // namespace
} // namespace settings
