// The look's widgets walk their children where they hold them, in the order
// they list them: a row's parts in reading order whatever order they were
// given in, and every widget of every section's page as the application
// shows it.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "vesk_ui/testing/child_walk.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "widgets/look.hpp"

namespace settings::widgets {
namespace {

std::vector<vesk_ui::WidgetBox> one_detail()
{
    std::vector<vesk_ui::WidgetBox> details;
    details.push_back(detail_row("Address", "38:18:4C:5E:21:A7"));
    return details;
}

vesk_ui::WidgetBox control() { return vesk_ui::boxed(vesk_ui::Button("forget", "Forget")); }

TEST(ChildWalk, ARowWalksItsPartsInReadingOrder)
{
    struct Case {
        const char* name;
        std::function<ListRow()> row;
        std::vector<std::string_view> order;
    };
    const Case cases[] = {
        {"title", [] { return list_row("Wi-Fi"); }, {"Text"}},
        {"subtitle", [] { return list_row("Wi-Fi").with_subtitle("On"); }, {"Text", "Text"}},
        {"control", [] { return list_row("Wi-Fi").with_trailing(control()); }, {"Text", "Button"}},
        {"details", [] { return list_row("Wi-Fi").with_details(one_detail()); }, {"Text", "Column"}},
        // Given last, the subtitle and the control still come before the
        // details.
        {"details given first",
         [] {
             return list_row("Headset")
                 .with_details(one_detail())
                 .with_icon(vesk_ui::icon::Headset)
                 .with_trailing(control())
                 .with_chevron(vesk_ui::icon::ChevronDown)
                 .with_subtitle("Connected");
         },
         {"Text", "Text", "Button", "Column"}},
    };
    for (const auto& c : cases) {
        ListRow row = c.row();
        std::vector<std::string_view> listed;
        for (vesk_ui::Widget* child : row.children_mut())
            listed.push_back(child->type_name());
        EXPECT_EQ(listed, c.order) << c.name;
        EXPECT_EQ(vesk_ui::testing::child_walk_mismatch(row), std::nullopt) << c.name;
    }
}

TEST(ChildWalk, EveryWidgetOfEverySectionWalksItsChildrenAsItListsThem)
{
    std::set<std::string, std::less<>> kinds;
    for (std::uint8_t value = 0; value < PaneId::count; ++value) {
        const PaneId section(value);
        SCOPED_TRACE(section.slug());
        testing::AppHarness app([section](SettingsApp& made) { made.select_pane(section); });
        app.harness.run_until_settled(20);
        for (vesk_ui::Widget* widget : app.harness.all_widgets()) {
            kinds.insert(std::string(widget->type_name()));
            EXPECT_EQ(vesk_ui::testing::child_walk_mismatch(*widget), std::nullopt);
        }
    }
    // The widgets that walk their children in place were among them.
    for (std::string_view kind : {"SettingsApp", "AppShell", "WidgetSlot", "Scrollable", "Container", "Column", "Row",
                                  "ContentColumn", "BoxedList", "ListRow", "VirtualList"})
        EXPECT_TRUE(kinds.contains(kind)) << kind;
}

} // namespace
} // namespace settings::widgets
