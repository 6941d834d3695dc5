/*
 * Checks the table of settings sections and the lookups over it: sidebar order, slugs, byte ids,
 * icons, keywords, operations, item prefixes and search. Sections are handled as PaneId values,
 * small numbers from 0 to PaneId::count - 1, so several tests walk the whole table with a plain
 * byte loop and hold a rule for each section. Lookups that can miss return an empty optional, and
 * the case tables name such misses beside the hits. The search tests go through matching_titles,
 * which gathers titles in sidebar order, so their expected lists depend on that order too.
 */
#include "pane_id.hpp"

#include "actions/operation_encoding.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using settings::PaneId;

TEST(SectionRegistry, SidebarOrderListsEverySectionOnce)
{
    // The ids are unsigned, so a set of count different values whose largest is count - 1 can only
    // be 0 to count - 1. With three sections it would have to be {0, 1, 2}: a missing id makes the
    // set too small, and an id past the table raises the largest value.
    std::set<std::uint8_t> seen(settings::sidebar_order.begin(), settings::sidebar_order.end());
    EXPECT_EQ(seen.size(), PaneId::count);
    EXPECT_EQ(*seen.rbegin(), PaneId::count - 1);
}

// The suite SidebarAsStated holds the cases that state the sidebar as it
// stands, and fail on purpose when a section is added
// (docs/adding-a-pane.md); the guide's example finds them by it.
TEST(SidebarAsStated, GroupsReadInTheDocumentedOrder)
{
    std::vector<std::string> lines;
    // Groups are walked in number order and sections in sidebar order within each, so a section
    // that moves inside its group changes the text as much as one that changes group. The comma
    // after the last title comes from the loop and is part of the expected lines.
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
    namespace sections = settings::sections;
    // An empty id means that the slug must name no section.
    struct Case {
        const char* slug;
        std::optional<PaneId> id;
    };
    // A slug is matched byte for byte: the hyphen in default-apps cannot be an underscore,
    // although the constant is spelled with one, and a capital letter is enough to miss.
    const Case cases[] = {
        {"default-apps", sections::default_apps},
        {"default_apps", std::nullopt},
        {"permissions", sections::permissions},
        {"network", sections::network},
        {"Network", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaneId::from_slug(c.slug), c.id) << c.slug;
}

TEST(SectionRegistry, BytesOutsideTheTableNameNoSection)
{
    // The last valid id and the first invalid one are tested side by side, so a bound that is off
    // by one fails here. The no_request value must never turn into a section, which also means the
    // table has to stay short of it.
    EXPECT_TRUE(PaneId::from_byte(PaneId::count - 1));
    EXPECT_FALSE(PaneId::from_byte(PaneId::count));
    EXPECT_FALSE(PaneId::from_byte(254));
    EXPECT_FALSE(PaneId::from_byte(PaneId::no_request));
}

TEST(SectionRegistry, SharedIconsAndKeywordsAsStored)
{
    // Icons are not unique to a section, so an icon cannot serve as a key to find one.
    EXPECT_EQ(settings::sections::devices_sync.icon(), settings::sections::external_accounts.icon());
    EXPECT_EQ(settings::sections::appearance.icon(), 66);
    EXPECT_EQ(settings::sections::agent_models.icon(), 66);
    EXPECT_EQ(settings::sections::permissions.title(), "Device Privacy & Security");
    // This stops the test on a wrong size, because back() on an empty list is undefined.
    ASSERT_EQ(settings::sections::devices_sync.keywords().size(), 20u);
    EXPECT_EQ(settings::sections::devices_sync.keywords().back(), "privacy");
    for (std::uint8_t id = 0; id < PaneId::count; ++id)
        for (auto keyword : PaneId(id).keywords())
            EXPECT_TRUE(std::none_of(keyword.begin(), keyword.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                << keyword;
}

TEST(SectionRegistry, OperationsReachTheSectionThatCarriesThemOut)
{
    namespace ops = settings::actions;
    namespace sections = settings::sections;
    struct Case {
        std::string_view action_id;
        std::optional<PaneId> section;
    };
    // Several operations may lead to one section, as the input and keyboard source operations both
    // do to mouse_keyboard. The id must match in full: the last case differs by a trailing space
    // and finds nothing.
    const Case cases[] = {
        {ops::network_operation_id, sections::network},
        {ops::bluetooth_operation_id, sections::bluetooth},
        {ops::device_mesh_operation_id, sections::devices_sync},
        {ops::audio_operation_id, sections::sound},
        {ops::display_operation_id, sections::displays},
        {ops::input_operation_id, sections::mouse_keyboard},
        {ops::keyboard_source_operation_id, sections::mouse_keyboard},
        {ops::printer_operation_id, sections::printers},
        {ops::storage_operation_id, sections::storage},
        {ops::power_operation_id, sections::power},
        {ops::time_date_operation_id, sections::time_date},
        {ops::user_operation_id, sections::users},
        {ops::agent_model_operation_id, sections::agent_models},
        {ops::update_operation_id, sections::updates},
        // Applied by the application itself, not by a section's pane.
        {ops::account_operation_id, std::nullopt},
        {ops::agent_provider_operation_id, std::nullopt},
        {ops::open_pane_action_id, std::nullopt},
        {ops::settings_action_id, std::nullopt},
        {"", std::nullopt},
        {"settings.network-operation ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::section_performing(c.action_id), c.section) << c.action_id;

    // No device-local operation is left without a section that names it.
    for (std::string_view id : ops::device_local_operation_ids) {
        auto section = settings::section_performing(id);
        // The optional is dereferenced on the next line, so an id without a section has to end the
        // test here.
        ASSERT_TRUE(section) << id;
        // The lookup from operation to section and the section's own list must agree. An operation
        // added to one side alone fails either above or here.
        auto named = section->operations();
        EXPECT_NE(std::find(named.begin(), named.end(), id), named.end()) << id;
    }
}

TEST(SectionRegistry, NoItemPrefixStartsAnother)
{
    // Otherwise an item could be claimed by two sections.
    for (std::uint8_t a = 0; a < PaneId::count; ++a)
        for (std::string_view pa : PaneId(a).item_prefixes())
            for (std::uint8_t b = 0; b < PaneId::count; ++b)
                for (std::string_view pb : PaneId(b).item_prefixes())
                    if (pa != pb) {
                        // Equal texts are skipped because a prefix starts itself. Both loops cover
                        // the whole table, so each pair is tried in both orders: with "net" and
                        // "network" the pair fails when "net" is pa, since an item called
                        // "network-x" would begin with both.
                        EXPECT_FALSE(pb.starts_with(pa)) << pa << " starts " << pb;
                    }
}

} // namespace

namespace {

// Titles come back in sidebar order, not by how well they match, so the first one is the earliest
// matching section in the sidebar.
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
    // A query of spaces alone filters nothing out, whereas one that is found nowhere gives an
    // empty list.
    EXPECT_EQ(matching_titles("   ").size(), PaneId::count);
    EXPECT_EQ(matching_titles("zzz"), Titles{});
    // Spaces around the query and its letter case make no difference.
    EXPECT_EQ(matching_titles(" WiFi "), Titles{"Network"});
    // A keyword counts inside a query only as whole words: "ai" is no word
    // of "mail", nor "paper" (Printers) of "wallpaper".
    EXPECT_EQ(matching_titles("mail"), (Titles{"Apps & Files", "External Accounts"}));
    EXPECT_EQ(matching_titles("wallpaper"), Titles{"Appearance"});
    // What a page says finds it: its controls' labels and its rows' captions.
    EXPECT_EQ(matching_titles("lock after"), Titles{"Power"});
    EXPECT_EQ(matching_titles("Mobile broadband"), Titles{"Network"});
    // Other sections may match this longer query as well, so only the presence of these two is
    // required.
    auto wifi_settings = matching_titles("wi-fi settings");
    EXPECT_NE(std::find(wifi_settings.begin(), wifi_settings.end(), "Network"), wifi_settings.end());
    EXPECT_NE(std::find(wifi_settings.begin(), wifi_settings.end(), "Devices & Sync"), wifi_settings.end());
    // Here too more sections may match, but Network has to come before them.
    auto network = matching_titles("network");
    ASSERT_FALSE(network.empty());
    EXPECT_EQ(network.front(), "Network");
}

} // namespace
