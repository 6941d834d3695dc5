// What a setting row shows a person and assistive technology: the title,
// the control under the right name and id, and where the control stands.
#include "panes/shared/setting_rows.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_ui/accessibility.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "widgets/builders.hpp"

namespace settings::panes {
namespace {

// The first widget of that type in the tree, depth first, with the
// widget holding it.
struct Found {
    // Both pointers borrow from the searched tree, so the row has to outlive them. Both stay null
    // when nothing matched.
    const vesk_ui::Widget* widget = nullptr;
    const vesk_ui::Widget* parent = nullptr;
};

// The tree itself is tested before its children, so a match on the root reports whatever parent
// the caller passed, null by default. Each recursion passes the current widget as parent, so the
// result names the direct holder rather than the row.
Found find(const vesk_ui::Widget& tree, std::string_view type, const vesk_ui::Widget* parent = nullptr)
{
    if (tree.type_name() == type)
        return {&tree, parent};
    for (const auto* child : tree.children())
        if (auto found = find(*child, type, &tree); found.widget != nullptr)
            return found;
    return {};
}

// There is no fallback here: the control must expose accessibility data.
std::string label_of(const vesk_ui::Widget& control) { return control.accessibility().value().label; }

TEST(SettingRows, TheControlIsNamedAfterTheTitleAndKnownByItsKey)
{
    struct Case {
        SettingRow row;
        std::string id;
        std::string name;
    };
    // The first case sets neither name nor id, so the label becomes the name and the key becomes
    // the id. The second sets both, and they win over label and key.
    const Case cases[] = {
        {{.key = "a11y.sticky_keys", .label = "Sticky keys"}, "a11y.sticky_keys", "Sticky keys"},
        // A title that alone does not say which setting it is.
        {{.key = "audio.stream.7.muted", .label = "Mute", .name = "Mute Music Player", .id = "audio.stream.7.tg"},
         "audio.stream.7.tg",
         "Mute Music Player"},
        // No id: the control's own.
        {{.key = "notifications.mute", .label = "Mute temporarily", .id = ""}, "toggle", "Mute temporarily"},
    };
    for (const auto& c : cases) {
        const auto row = toggle_row(c.row, vesk_ui::LocalState<bool>(true));
        const auto toggle = find(*row, "Toggle").widget;
        ASSERT_NE(toggle, nullptr) << c.row.key;
        EXPECT_EQ(toggle->widget_id(), c.id);
        EXPECT_EQ(label_of(*toggle), c.name);
        EXPECT_NE(find(*row, "ListRow").widget, nullptr) << c.row.key;
    }
}

TEST(SettingRows, ChoicesAndSlidersStandInTheControlColumnUnlessToldOtherwise)
{
    struct Case {
        vesk_ui::WidgetBox row;
        std::string_view control;
        bool in_column;
    };
    Case cases[] = {
        {toggle_row({.key = "k", .label = "Switch"}, vesk_ui::LocalState<bool>(false)), "Toggle", false},
        {dropdown_row({.key = "k", .label = "Choice"}, {"One", "Two"}, vesk_ui::LocalState<std::uint8_t>(0)),
         "Dropdown", true},
        {dropdown_row({.key = "k", .label = "Choice", .width = ControlWidth::Natural}, {"One", "Two"},
                      vesk_ui::LocalState<std::uint8_t>(0)),
         "Dropdown", false},
        {slider_row({.key = "k", .label = "Level"}, vesk_ui::LocalState<double>(0.5), 0.05, &percent_text), "Slider", true},
    };
    for (const auto& c : cases) {
        const auto found = find(*c.row, c.control);
        ASSERT_NE(found.widget, nullptr) << c.control;
        // The cast gives null both for a parent of another type and for no parent at all, and a
        // container of another width fails the second check, so all of these count as outside the
        // column. The natural-width dropdown has to land there, the default one inside.
        const auto* column = dynamic_cast<const vesk_ui::Container*>(found.parent);
        EXPECT_EQ(column != nullptr && column->width == widgets::control_column_width, c.in_column) << c.control;
    }
}

TEST(SettingRows, ALineRowShowsTheTitleBesideTheControlAndTheHintUnder)
{
    const auto line =
        toggle_row({.key = "k", .label = "Night light", .look = RowLook::Line}, vesk_ui::LocalState<bool>(false));
    // The default look puts a ListRow in the tree, as the first test checks; the Line look must
    // not.
    EXPECT_EQ(find(*line, "ListRow").widget, nullptr);
    EXPECT_EQ(line->type_name(), "Row");

    const auto hinted =
        toggle_row({.key = "k", .label = "Night light", .hint = "Warmer after sunset", .look = RowLook::Line},
                   vesk_ui::LocalState<bool>(false));
    // A hint turns the root from a Row into a Column. The toggle is looked for in the whole tree,
    // since it need not be a direct child.
    EXPECT_EQ(hinted->type_name(), "Column");
    EXPECT_NE(find(*hinted, "Toggle").widget, nullptr);
}

} // namespace
} // namespace settings::panes
