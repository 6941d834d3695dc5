// The application as a person meets it, driven through the toolkit harness.
#include <gtest/gtest.h>
#include <functional>

#include "pane_id.hpp"
#include "sidebar.hpp"
#include "test_support.hpp"
#include "vesk_ui/widgets/app_shell.hpp"

namespace settings {
namespace {

using testing::AppHarness;

// The titles come from the rows' widget ids, not from the text they draw, which is why the tests
// can find a row with find_by_id("Bluetooth"). The id is dereferenced unchecked, so each row must
// have one.
std::vector<std::string> row_titles(vesk_ui::testing::Harness& harness)
{
    std::vector<std::string> titles;
    for (vesk_ui::Widget* widget : harness.find_by_type("SidebarRow"))
        titles.push_back(*widget->widget_id());
    return titles;
}

TEST(ShellEndToEnd, FirstFrameShowsNetworkAndEverySectionInSidebarOrder)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    EXPECT_EQ(h.app->current_pane(), settings::sections::network);
    std::vector<std::string> expected;
    // Rows are expected from sidebar_order, so a new section needs no change here, while the group
    // headers below are literals and must follow a renaming.
    for (std::uint8_t id : sidebar_order)
        expected.emplace_back(PaneId(id).title());
    EXPECT_EQ(row_titles(h.harness), expected);
    // A row can be in the tree and still take no space, so its rectangle is checked as well as its
    // presence.
    for (vesk_ui::Widget* row : h.harness.find_by_type("SidebarRow"))
        EXPECT_FALSE(row->get_rect().is_zero()) << *row->widget_id();
    EXPECT_NE(h.harness.find_by_type("NetworkPane").size(), 0u);
    for (std::string_view header : {"CONNECTIVITY", "DEVICES", "SYSTEM", "ACCOUNTS & PERMISSIONS", "MAINTENANCE"})
        EXPECT_NE(h.harness.find_by_label(header), nullptr) << header;
}

TEST(ShellEndToEnd, ClickingARowSelectsItsSectionAndRebuildsOnce)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    // The count is read once the first frame has settled, so the builds of the start are left out
    // and the click alone must account for the one added.
    const auto builds = h.app->pane_builds();
    vesk_ui::Widget* row = h.harness.find_by_id("Bluetooth");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(h.harness.click(*row));
    h.harness.run_until_settled(20);

    EXPECT_EQ(h.app->current_pane(), settings::sections::bluetooth);
    EXPECT_EQ(h.app->pane_builds(), builds + 1);
    // A click makes the row write its section into the cell. Reading no_request here shows that
    // the application has taken the request and cleared it.
    EXPECT_EQ(h.app->selection_cell().get(), PaneId::no_request);
    EXPECT_EQ(h.harness.find_by_type("BluetoothPane").size(), 1u);
    EXPECT_TRUE(h.harness.find_by_type("NetworkPane").empty());
    // The page header names the section, and the pane reads the machine.
    EXPECT_NE(h.harness.find_by_label("Pair and manage Bluetooth devices"), nullptr);
    // The row is looked up afresh because the pointer from before the click may not outlive the
    // rebuild.
    auto* selected = dynamic_cast<sidebar::SidebarRow*>(h.harness.find_by_id("Bluetooth"));
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->active());
}

TEST(ShellEndToEnd, TypingInTheSearchFieldFiltersTheRows)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    // type_text names no target, so the field has to be clicked first to receive the characters.
    ASSERT_TRUE(h.harness.click_id("settings.search"));
    h.harness.type_text("mail");
    h.harness.run_until_settled(20);
    EXPECT_EQ(h.app->query(), "mail");
    // Neither title contains "mail", so this also covers matches on a section's other words. The
    // comparison includes the order.
    EXPECT_EQ(row_titles(h.harness), (std::vector<std::string>{"Apps & Files", "External Accounts"}));
    EXPECT_NE(h.harness.find_by_label("RESULTS"), nullptr);

    // A row of the results opens its section like any other.
    ASSERT_TRUE(h.harness.click_id("External Accounts"));
    h.harness.run_until_settled(20);
    EXPECT_EQ(h.app->current_pane(), settings::sections::external_accounts);
    EXPECT_EQ(h.harness.find_by_type("AccountsPane").size(), 1u);
}

TEST(ShellEndToEnd, AQueryWithNoMatchShowsACaption)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    ASSERT_TRUE(h.harness.click_id("settings.search"));
    h.harness.type_text("zzz");
    h.harness.run_until_settled(20);
    EXPECT_TRUE(row_titles(h.harness).empty());
    EXPECT_NE(h.harness.find_by_label("No settings match \u201czzz\u201d"), nullptr);
    // Filtering changes the rows only: the page shown stays, even when nothing matches.
    EXPECT_EQ(h.app->current_pane(), settings::sections::network);

    // Clearing the field brings the grouped sidebar back.
    for (int i = 0; i < 3; ++i)
        h.harness.press_key(vesk_ui::Key::Backspace);
    h.harness.run_until_settled(20);
    EXPECT_EQ(row_titles(h.harness).size(), std::size_t{PaneId::count});
}

TEST(ShellEndToEnd, AccessibilityTreeNamesTheAppTheRowsAndTheSearchField)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    auto tree = h.harness.accessibility_tree();
    EXPECT_EQ(tree.node.label, "Settings");
    EXPECT_EQ(tree.node.id, "settings.app");
    int rows = 0;
    bool search = false;
    std::function<void(const vesk_ui::AccessibilityTreeNode&)> walk = [&](const vesk_ui::AccessibilityTreeNode& n) {
        // Both role and type must match, so list items that other widgets expose are not counted
        // as sidebar rows.
        if (n.node.role == vesk_ui::role::ListItem && n.type_name == "SidebarRow")
            ++rows;
        if (n.node.id == "settings.search" && n.node.role == vesk_ui::role::TextInput)
            search = true;
        for (const auto& child : n.children)
            walk(child);
    };
    walk(tree);
    EXPECT_EQ(rows, int{settings::PaneId::count});
    EXPECT_TRUE(search);
}

TEST(ShellEndToEnd, SearchProviderAnswersPagesAndResolvesToTheOpenResource)
{
    AppHarness h;
    h.harness.run_until_settled(20);
    auto providers = h.harness.root().search_providers();
    ASSERT_EQ(providers.size(), 1u);
    auto& provider = *providers[0];
    // An empty query matches each section. The limit asked for is far above 256, so the first
    // check shows that the provider keeps its own cap.
    auto results = provider.count_query("", 100000);
    EXPECT_LE(results.size(), 256u);
    EXPECT_EQ(results.size(), std::size_t{PaneId::count});
    auto wifi = provider.first_results("wi-fi");
    ASSERT_FALSE(wifi.empty());
    EXPECT_EQ(wifi.front().title, "Network");

    // The link of a result names the section's "open" action.
    const std::string link = wifi.front().link;
    // The literal is split because a hex escape takes every hex digit after it: in "\x01action"
    // the "a" and "c" would be read as part of the number.
    const std::string prefix = std::string("\x01") + "action\x1f";
    ASSERT_TRUE(link.starts_with(prefix));
    auto address = vesk_actions::ActionAddress::decode(link.substr(prefix.size()));
    ASSERT_TRUE(address);
    auto resource = provider.resolve(address->resource, address->action);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->id, "settings.section:network");
    ASSERT_NE(resource->find_action("open"), nullptr);
    // The payload is the section's slug with its double quotes, nine characters for network, and
    // not the title "Network".
    EXPECT_EQ(resource->find_action("open")->resolve({}).payload, "\"network\"");
}

} // namespace
} // namespace settings
