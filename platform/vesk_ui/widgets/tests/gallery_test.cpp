/*
 * Renders the stock gallery through the test harness and checks it from two sides: the pixels,
 * where a widget of each listed type has to leave its mark, and the accessibility JSON, which has
 * to carry the controls' ids and values. Both tests let the harness settle before they look, so
 * that neither reads a gallery still on its way to its final state.
 */
#include <set>

#include <gtest/gtest.h>

#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/gallery.hpp"

namespace vesk_ui {
namespace {

TEST(StockGallery, EveryStockWidgetIsInTheGalleryAndPaintsSomething)
{
    testing::HarnessOptions options;
    // The viewport is tall because only the first widget found of each type is examined, and its
    // rectangle is read straight out of the rendered buffer.
    options.viewport = Viewport{1100, 1400, 1.0f, 1.0f};
    testing::Harness h(gallery::make_gallery, options);
    h.run_until_settled();
    const PixelBuffer& pixels = h.render();
    const char* types[] = {"Row",    "Column",     "Container", "Card",      "Section",   "Scrollable", "AppShell",
                           "Button", "Toggle",     "Slider",    "Dropdown",  "TextInput", "ShortcutRecorder",
                           "Text",   "Badge",      "IconWidget", "Sparkline", "ProgressBar", "QrWidget", "Spacer"};
    for (const char* type : types) {
        auto found = h.find_by_type(type);
        ASSERT_FALSE(found.empty()) << type;
        // A Spacer only has to be present; the colour count below would demand that it paint.
        if (std::string_view(type) == "Spacer")
            continue;
        // Inside its rectangle the widget leaves more than one colour.
        Widget* w = found.front();
        Rect r = w->get_rect();
        ASSERT_TRUE(r.has_area()) << type;
        std::set<std::uint32_t> colours;
        for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); y += 1)
            for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); x += 1) {
                auto p = pixels.pixel(x, y);
                // Red, green and blue share one integer, so 1, 2, 3 becomes 0x010203. Alpha is
                // left out: pixels that differ in alpha alone count as one colour.
                colours.insert(static_cast<std::uint32_t>(p.r) << 16 | static_cast<std::uint32_t>(p.g) << 8 | p.b);
            }
        EXPECT_GT(colours.size(), 1u) << type << " painted nothing";
    }
}

TEST(StockGallery, AccessibilityTreeNamesTheControls)
{
    testing::Harness h(gallery::make_gallery);
    h.run_until_settled();
    std::string json = h.accessibility_json();
    for (const char* needle : {"\"wifi\"", "\"theme\"", "\"device-name\"", "\"qr_widget\"", "\"shortcut.terminal\"",
                               "Ctrl+Alt+T", "vesk-laptop"})
        EXPECT_NE(json.find(needle), std::string::npos) << needle;
    // The password field's text stays out of the tree.
    EXPECT_EQ(json.find("correct horse"), std::string::npos);
}

} // namespace
} // namespace vesk_ui
