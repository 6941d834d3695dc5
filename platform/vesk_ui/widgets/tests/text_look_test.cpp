/*
 * Checks that a Text notices direct writes to its public fields, for drawing and for layout
 * separately. SettledText takes a text through layout and drawing once, so both checks start out
 * clean; the tests then write fields and read needs_redraw() and is_layout_dirty().
 */
#include <functional>

#include <gtest/gtest.h>

#include "vesk_ui/layout.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace vesk_ui {
namespace {

// A text laid out and drawn once, as a frame leaves it.
struct SettledText {
    TextRenderer renderer;
    LayoutTree tree;
    WidgetRegistry registry;
    Text text{"Wi-Fi"};

    SettledText()
    {
        // The context borrows the renderer member and is needed only while the layout is built.
        LayoutContext context{1.0f, &renderer, 1.0f};
        NodeId node = text.build_layout(tree, context, registry);
        // The order matters: the node must be computed before apply_layout() can take its box from
        // the tree, and mark_drawn() comes last to record the finished look.
        tree.compute(node, 300.0f, 100.0f);
        text.apply_layout(tree, node, Point{0.0, 0.0});
        text.mark_drawn();
    }
};

TEST(TextLook, AChangedFieldIsSeenWithoutASetterAndForgottenOnceDrawn)
{
    struct Case {
        const char* field;
        std::function<void(Text&)> change;
    };
    // Each value must differ from the settled one, as "Bluetooth" does from "Wi-Fi"; an equal
    // value would be no change.
    const Case cases[] = {
        {"text", [](Text& t) { t.text = "Bluetooth"; }},
        {"size", [](Text& t) { t.size = 20.0; }},
        {"weight", [](Text& t) { t.weight = FontWeight::Bold; }},
        {"color", [](Text& t) { t.color = Color{1.0f, 0.0f, 0.0f, 1.0f}; }},
        {"treatment", [](Text& t) { t.treatment = TextTreatment::Secondary; }},
        {"align_end", [](Text& t) { t.align_end = true; }},
        {"centered", [](Text& t) { t.centered = true; }},
        {"wrap", [](Text& t) { t.wrap = false; }},
        {"single_line", [](Text& t) { t.single_line = true; }},
    };
    for (const auto& c : cases) {
        // Built anew for each field, because the layout stays dirty after mark_drawn() and would
        // hide the next field's result.
        SettledText settled;
        ASSERT_FALSE(settled.text.needs_redraw()) << c.field;
        ASSERT_FALSE(settled.text.is_layout_dirty()) << c.field;

        c.change(settled.text);
        EXPECT_TRUE(settled.text.needs_redraw()) << c.field;
        EXPECT_TRUE(settled.text.is_layout_dirty()) << c.field;

        settled.text.mark_drawn();
        EXPECT_FALSE(settled.text.needs_redraw()) << c.field;
        // Only a new layout takes the change into the box.
        EXPECT_TRUE(settled.text.is_layout_dirty()) << c.field;
    }
}

TEST(TextLook, AFieldSetBackToWhatWasDrawnNeedsNoRedraw)
{
    SettledText settled;
    settled.text.text = "Bluetooth";
    settled.text.text = "Wi-Fi";
    EXPECT_FALSE(settled.text.needs_redraw());
    EXPECT_FALSE(settled.text.is_layout_dirty());
}

} // namespace
} // namespace vesk_ui
