/*
 * Checks the widget builders that make page headers, labelled rows, value rows and spacers. Tests
 * of structure read the built widget's children directly, by position and concrete type, and need
 * no layout. Tests of geometry pass the widget through lay_out first, because the rectangles they
 * read are those of a finished layout. The two header tests share one helper that compares text,
 * size and treatment line by line.
 */
#include <gtest/gtest.h>

#include "vesk_ui/layout.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/builders.hpp"

namespace settings::widgets {
namespace {

// Gives null for a null pointer or a widget of another type, so a wrong child can be reported as a
// failed check.
const vesk_ui::Text* as_text(const vesk_ui::Widget* widget) { return dynamic_cast<const vesk_ui::Text*>(widget); }

struct HeaderLine {
    std::string text;
    double size;
    vesk_ui::TextTreatment treatment;
};

// `lines` must hold at least three entries, since indexes 0 to 2 are read unchecked. A failed
// ASSERT leaves only this helper; the calling test carries on.
void expect_header(const vesk_ui::Widget& header, const std::vector<HeaderLine>& lines)
{
    auto children = header.children();
    // Three texts with a gap between neighbours make 3 + 2 = 5. Stopping here on a mismatch keeps
    // the fixed indexes below, up to 4, in range.
    ASSERT_EQ(children.size(), 5u);
    const int text_positions[] = {0, 2, 4};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* text = as_text(children[text_positions[i]]);
        ASSERT_NE(text, nullptr) << i;
        EXPECT_EQ(text->text, lines[i].text);
        EXPECT_EQ(text->size, lines[i].size);
        EXPECT_EQ(text->treatment, lines[i].treatment);
    }
    for (int spacer : {1, 3}) {
        const auto* gap = dynamic_cast<const vesk_ui::Spacer*>(children[spacer]);
        ASSERT_NE(gap, nullptr);
        EXPECT_EQ(gap->height, 5.0f);
        // Only the height is pinned; the gap must leave its width unset.
        EXPECT_FALSE(gap->width.has_value());
    }
}

TEST(PageHeader, SettingsLineTitleAndSubtitleFiveApart)
{
    auto header = page_header("Sound", "Output, input, volume, and system sounds");
    EXPECT_EQ(header->type_name(), "Column");
    expect_header(*header, {{"SETTINGS", 12.0, vesk_ui::TextTreatment::Secondary},
                            {"Sound", 24.0, vesk_ui::TextTreatment::Primary},
                            {"Output, input, volume, and system sounds", 13.0, vesk_ui::TextTreatment::Secondary}});
}

// An empty subtitle still yields a text child, so the texts stay at 0, 2 and 4 and the same helper
// applies.
TEST(PageHeader, EmptySubtitleKeepsFiveChildren)
{
    auto header = page_header("About", "");
    expect_header(*header, {{"SETTINGS", 12.0, vesk_ui::TextTreatment::Secondary},
                            {"About", 24.0, vesk_ui::TextTreatment::Primary},
                            {"", 13.0, vesk_ui::TextTreatment::Secondary}});
}

// Lays a widget out alone in a box of the given size.
void lay_out(vesk_ui::Widget& widget, float width, float height)
{
    vesk_ui::LayoutTree tree;
    vesk_ui::WidgetRegistry registry;
    vesk_ui::LayoutContext context{1.0f, nullptr};
    // The order matters: compute sizes the node made here, and apply_layout then hands the result
    // to the widget. The origin is 0,0, so rectangles are relative to the box's corner.
    auto node = widget.build_layout(tree, context, registry);
    tree.compute(node, width, height);
    widget.apply_layout(tree, node, vesk_ui::Point{0, 0});
}

TEST(LabeledRow, FixedControlReservesTheControlColumnAtTheRightEdge)
{
    vesk_ui::Container narrow;
    // Far narrower than the 220 expected below, so that width can only come from the reserved
    // column, not from the control.
    narrow.width = 40.0f;
    narrow.height = 20.0f;
    auto row = labeled_row_fixed("Brightness", vesk_ui::boxed(std::move(narrow)));
    lay_out(*row, 600.0f, 40.0f);

    auto parts = row->children();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(as_text(parts[0])->text, "Brightness");
    EXPECT_EQ(as_text(parts[0])->size, 13.0);
    EXPECT_EQ(parts[0]->get_rect().left, 0.0);
    EXPECT_EQ(parts[1]->type_name(), "Spacer");
    EXPECT_DOUBLE_EQ(parts[2]->get_rect().width(), 220.0);
    // Together with the width this puts the column's left edge at 600 - 220 = 380.
    EXPECT_DOUBLE_EQ(parts[2]->get_rect().right, 600.0);
}

TEST(LabeledRow, HintSitsUnderTheRowInSecondaryText)
{
    auto column = labeled_row_with_hint("Night light", vesk_ui::boxed(vesk_ui::Spacer{}), "Warmer colours at night");
    auto parts = column->children();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->type_name(), "Row");
    const auto* hint = as_text(parts[1]);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text, "Warmer colours at night");
    EXPECT_EQ(hint->size, 12.0);
    EXPECT_EQ(hint->treatment, vesk_ui::TextTreatment::Secondary);
}

TEST(ValueRow, ValueIsPrimaryTextAtTheEnd)
{
    auto row = value_row("Serial number", "VX-2041");
    auto parts = row->children();
    ASSERT_EQ(parts.size(), 3u);
    const auto* value = as_text(parts[2]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text, "VX-2041");
    EXPECT_EQ(value->treatment, vesk_ui::TextTreatment::Primary);
    // No layout runs here, so placement at the end is checked through the flag.
    EXPECT_TRUE(value->align_end);
}

TEST(Spacers, FixedSizes)
{
    auto across = horizontal_spacer(30.0f);
    // The box is much larger than the spacer, so a spacer that stretched to fill it would fail the
    // size checks.
    lay_out(*across, 500.0f, 500.0f);
    EXPECT_DOUBLE_EQ(across->get_rect().width(), 30.0);
    EXPECT_DOUBLE_EQ(across->get_rect().height(), 1.0);
    auto down = vertical_spacer(14.0f);
    lay_out(*down, 500.0f, 500.0f);
    EXPECT_DOUBLE_EQ(down->get_rect().height(), 14.0);
    // A fixed gap settles once laid out: it asks for no further layout or paint.
    EXPECT_FALSE(down->is_layout_dirty());
    EXPECT_FALSE(down->needs_redraw());
}

} // namespace
} // namespace settings::widgets
