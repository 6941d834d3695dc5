#include "pane_id.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using settings::PaneId;

TEST(SectionRegistry, SidebarOrderListsEverySectionOnce)
{
    std::set<std::uint8_t> seen(settings::sidebar_order.begin(), settings::sidebar_order.end());
    EXPECT_EQ(seen.size(), PaneId::count);
    EXPECT_EQ(*seen.rbegin(), PaneId::count - 1);
}

TEST(SectionRegistry, SidebarGroupsReadInTheDocumentedOrder)
{
    std::vector<std::string> lines;
    for (std::uint8_t group = 0; group < settings::group_count; ++group) {
        std::string line(settings::group_name(group));
        line += ":";
        for (std::uint8_t id : settings::sidebar_order)
            if (PaneId(id).group() == group)
                line += " " + std::string(PaneId(id).title()) + ",";
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Connectivity: Network, Bluetooth,",
                         "Devices: Devices & Sync, Sound, Displays, Mouse & Keyboard, Keyboard Shortcuts, Printers,",
                         "System: Appearance, Accessibility, Notifications, Apps & Files, Storage, Power, Time & "
                         "Date, Users, Region & Formats,",
                         "Accounts & Permissions: External Accounts, Agent Models, Device Privacy & Security,",
                         "Maintenance: Updates, About,",
                     }));
}

TEST(SectionRegistry, SlugLookupIsExact)
{
    struct Case {
        const char* slug;
        std::optional<std::uint8_t> id;
    };
    const Case cases[] = {
        {"default-apps", 14}, {"default_apps", std::nullopt}, {"permissions", 19},
        {"network", 0},       {"Network", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = PaneId::from_slug(c.slug);
        EXPECT_EQ(found ? std::optional(found->value()) : std::nullopt, c.id) << c.slug;
    }
}

TEST(SectionRegistry, BytesOutsideTheTableNameNoSection)
{
    EXPECT_TRUE(PaneId::from_byte(21));
    EXPECT_FALSE(PaneId::from_byte(22));
    EXPECT_FALSE(PaneId::from_byte(254));
    EXPECT_FALSE(PaneId::from_byte(PaneId::no_request));
}

TEST(SectionRegistry, SharedIconsAndKeywordsAsStored)
{
    EXPECT_EQ(PaneId(2).icon(), PaneId(16).icon());
    EXPECT_EQ(PaneId(11).icon(), 66);
    EXPECT_EQ(PaneId(17).icon(), 66);
    EXPECT_EQ(PaneId(19).title(), "Device Privacy & Security");
    ASSERT_EQ(PaneId(2).keywords().size(), 20u);
    EXPECT_EQ(PaneId(2).keywords().back(), "privacy");
    for (std::uint8_t id = 0; id < PaneId::count; ++id)
        for (auto keyword : PaneId(id).keywords())
            EXPECT_TRUE(std::none_of(keyword.begin(), keyword.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                << keyword;
}

} // namespace

namespace {

std::vector<std::string> matching_titles(std::string_view query)
{
    std::vector<std::string> titles;
    for (std::uint8_t id : settings::sidebar_order)
        if (PaneId(id).matches(query))
            titles.emplace_back(PaneId(id).title());
    return titles;
}

TEST(SettingsSearch, MatchesTitleSubtitleAndKeywordsBothWays)
{
    using Titles = std::vector<std::string>;
    EXPECT_EQ(matching_titles("   ").size(), PaneId::count);
    EXPECT_EQ(matching_titles("zzz"), Titles{});
    EXPECT_EQ(matching_titles(" WiFi "), Titles{"Network"});
    EXPECT_EQ(matching_titles("mail"), (Titles{"Apps & Files", "External Accounts", "Agent Models"}));
    auto wifi_settings = matching_titles("wi-fi settings");
    EXPECT_NE(std::find(wifi_settings.begin(), wifi_settings.end(), "Network"), wifi_settings.end());
    EXPECT_NE(std::find(wifi_settings.begin(), wifi_settings.end(), "Devices & Sync"), wifi_settings.end());
    auto network = matching_titles("network");
    ASSERT_FALSE(network.empty());
    EXPECT_EQ(network.front(), "Network");
}

} // namespace
