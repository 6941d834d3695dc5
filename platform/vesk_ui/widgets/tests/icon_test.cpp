/*
 * Checks the toolkit's icon glyphs, first as recorded scenes and then as pixels. Comparing scenes
 * shows that codes have pictures of their own and that unknown codes share a fallback; painting
 * them onto a transparent buffer shows that no ink leaves the icon's square. The last test goes
 * through IconWidget and its layout instead of Icon::draw, to see which line width the widget
 * picks at each scale.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vesk_ui/raster.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/icon_widget.hpp"

namespace vesk_ui {
namespace {

// The codes the Settings sections and their pages hand to the toolkit.
const std::vector<std::uint8_t> section_codes{7, 8, 71, 89, 9, 2, 3, 85, 4, 5, 10, 66, 67, 73, 0, 56, 6, 11, 76, 70};
// None of these may gain a glyph: the first one supplies the fallback picture that the tests
// compare against, so a glyph there would turn those comparisons into checks against an ordinary
// icon.
const std::vector<std::uint8_t> unknown_codes{12, 13, 55, 57, 72, 100, 200, 255};

// Fully opaque on purpose: the signal level test takes a part as lit when its alpha equals this
// one's.
constexpr Color ink{0.1, 0.1, 0.1, 1};

// Records the draw commands without painting them, so two icons can be compared exactly with ==
// and no tolerance for pixels is needed.
Scene scene_of(std::uint8_t code, const Rect& square = Rect{0, 0, 24, 24}, double stroke = Icon::default_stroke)
{
    Scene scene;
    Icon::draw(scene, Affine::identity(), code, square, ink, stroke);
    return scene;
}

TEST(Icon, EverySectionCodeHasAGlyphOfItsOwn)
{
    std::vector<std::uint8_t> known = section_codes;
    // A code that stood in the list twice would fail the pairwise check below, since it would be
    // compared with itself.
    known.push_back(icon::Settings);
    const Scene fallback = scene_of(unknown_codes.front());
    for (std::size_t i = 0; i < known.size(); ++i) {
        EXPECT_TRUE(Icon::has_glyph(known[i])) << int(known[i]);
        EXPECT_NE(scene_of(known[i]), fallback) << int(known[i]) << " draws the fallback";
        // Starting at i + 1 compares each pair once: 21 codes make 210 pairs.
        for (std::size_t j = i + 1; j < known.size(); ++j)
            EXPECT_NE(scene_of(known[i]), scene_of(known[j])) << int(known[i]) << " and " << int(known[j]);
    }
}

TEST(Icon, UnknownCodesDrawTheOneFallback)
{
    const Scene fallback = scene_of(unknown_codes.front());
    EXPECT_FALSE(fallback.empty());
    for (std::uint8_t code : unknown_codes) {
        EXPECT_FALSE(Icon::has_glyph(code)) << int(code);
        EXPECT_EQ(scene_of(code), fallback) << int(code);
    }
}

TEST(Icon, ADrawnIconStaysInsideItsSquare)
{
    // 18 to 72 pixels: the sidebar's icon at scale 1 to 4; strokes from the
    // widget's default up to the heaviest the glyphs allow.
    std::vector<std::uint8_t> codes = section_codes;
    codes.push_back(icon::Settings);
    codes.push_back(unknown_codes.front());
    // The empty border is where stray ink would show. With a side of 18 the buffer is 30 by 30 and
    // the square covers pixels 6 to 23 in both directions.
    constexpr int margin = 6;
    for (double side : {18.0, 24.0, 36.0, 72.0}) {
        for (double stroke : {1.5, Icon::default_stroke, 2.0}) {
            const Rect square = Rect::from_origin_size(margin, margin, side, side);
            for (std::uint8_t code : codes) {
                PixelBuffer px(static_cast<int>(side) + 2 * margin, static_cast<int>(side) + 2 * margin);
                // On a fully transparent background, a pixel with non-zero alpha was touched by
                // the icon, faint edge pixels included.
                paint_scene(scene_of(code, square, stroke), px, Color{0, 0, 0, 0});
                int inside = 0;
                int outside = 0;
                for (int y = 0; y < px.height(); ++y)
                    for (int x = 0; x < px.width(); ++x) {
                        if (px.pixel(x, y).a == 0)
                            continue;
                        if (x >= square.left && x < square.right && y >= square.top && y < square.bottom)
                            ++inside;
                        else
                            ++outside;
                    }
                // Without this check, an icon that paints nothing would pass the one on the
                // outside.
                EXPECT_GT(inside, 0) << int(code) << " at " << side;
                EXPECT_EQ(outside, 0) << int(code) << " at " << side << " px, stroke " << stroke;
            }
        }
    }
}

// The line icons of things a pane lists, and the marks of rows and status
// lines: each its own picture, inside its square at the sizes rows use.
TEST(Icon, ThingAndMarkGlyphsAreTheirOwnAndStayInsideTheirSquare)
{
    const std::vector<std::uint8_t> codes{
        icon::Headset,      icon::Phone,       icon::Computer,    icon::User,        icon::App,         icon::Mail,
        icon::WifiSignal0,  icon::WifiSignal1, icon::WifiSignal2, icon::WifiSignal3, icon::WifiSignal4,
        icon::ChevronRight, icon::ChevronDown, icon::ChevronUp,   icon::Warning,     icon::CheckCircle};
    std::vector<std::uint8_t> everything = codes;
    everything.insert(everything.end(), section_codes.begin(), section_codes.end());
    const Scene fallback = scene_of(unknown_codes.front());
    for (std::uint8_t code : codes) {
        EXPECT_TRUE(Icon::has_glyph(code)) << int(code);
        EXPECT_NE(scene_of(code), fallback) << int(code);
        // The list holds the tested codes as well, so the code itself has to be skipped; its scene
        // equals its own.
        for (std::uint8_t other : everything)
            if (other != code) {
                EXPECT_NE(scene_of(code), scene_of(other)) << int(code) << " and " << int(other);
            }
    }
    constexpr int margin = 6;
    for (double side : {16.0, 20.0, 40.0})
        for (std::uint8_t code : codes) {
            const Rect square = Rect::from_origin_size(margin, margin, side, side);
            PixelBuffer px(static_cast<int>(side) + 2 * margin, static_cast<int>(side) + 2 * margin);
            paint_scene(scene_of(code, square, 2.0), px, Color{0, 0, 0, 0});
            int outside = 0;
            for (int y = 0; y < px.height(); ++y)
                for (int x = 0; x < px.width(); ++x)
                    if (px.pixel(x, y).a != 0 &&
                        !(x >= square.left && x < square.right && y >= square.top && y < square.bottom))
                        ++outside;
            EXPECT_EQ(outside, 0) << int(code) << " at " << side;
        }
}

// A signal level lights the network glyph's parts from the dot outwards:
// the same strokes at every level, the unlit ones faint.
TEST(Icon, SignalLevelsDifferOnlyInHowManyPartsAreLit)
{
    // The order matters: the index of a code is the number of lit parts expected of it.
    const std::uint8_t levels[] = {icon::WifiSignal0, icon::WifiSignal1, icon::WifiSignal2, icon::WifiSignal3,
                                   icon::WifiSignal4};
    for (int level = 0; level < 5; ++level) {
        const Scene scene = scene_of(levels[level]);
        int lit = 0;
        int faint = 0;
        // Only stroked paths and filled circles count as parts. A part whose alpha differs from
        // the ink's counts as faint, so level 0 gives 0 lit and 4 faint, and level 3 gives 3 and
        // 1.
        for (const auto& command : scene.commands()) {
            Color color;
            if (const auto* path = std::get_if<draw::StrokePath>(&command))
                color = path->color;
            else if (const auto* dot = std::get_if<draw::FillCircle>(&command))
                color = dot->color;
            else
                continue;
            (color.a == ink.a ? lit : faint) += 1;
        }
        EXPECT_EQ(lit, level) << level;
        EXPECT_EQ(lit + faint, 4) << level;
    }
}

TEST(Icon, ARectangleThatIsNotSquareTakesItsCentredSquare)
{
    // The first rectangle is 48 by 24, so the square has a side of 24 and the spare 24 is split:
    // 12 on the left, 12 on the right. The second is 24 by 40, which leaves 8 above and 8 below.
    // The last has no width, and nothing is drawn.
    EXPECT_EQ(scene_of(icon::Network, Rect{0, 10, 48, 34}), scene_of(icon::Network, Rect{12, 10, 36, 34}));
    EXPECT_EQ(scene_of(icon::Network, Rect{10, 0, 34, 40}), scene_of(icon::Network, Rect{10, 8, 34, 32}));
    EXPECT_TRUE(scene_of(icon::Network, Rect{5, 5, 5, 30}).empty());
}

// The widget's line width follows the drawn size alone: a larger scale
// already makes the square larger and must not thicken the line again.
TEST(IconWidget, LineWidthFollowsTheDrawnSize)
{
    // Returns the width of the first rounded rectangle outline that the widget draws. Without such
    // an outline the result is 0.0, which fails the expectations below, so the chosen icon has to
    // contain one.
    auto line_width = [](float scale) {
        IconWidget widget(icon::Display, 24.0f);
        LayoutTree tree;
        LayoutContext context{scale, nullptr};
        WidgetRegistry registry;
        NodeId node = widget.build_layout(tree, context, registry);
        tree.compute(node, 200.0f, 200.0f);
        widget.apply_layout(tree, node, Point{});
        Scene scene;
        TextRenderer text;
        widget.draw(scene, Affine::identity(), std::nullopt, text, Theme::light());
        for (const DrawCommand& command : scene.commands())
            if (const auto* outline = std::get_if<draw::StrokeRoundedRect>(&command))
                return outline->width;
        return 0.0;
    };
    // The width grows in step with the scale: 1.5, 3, 6. Applying the scale a second time would
    // give 6 at scale 2 and 24 at scale 4.
    EXPECT_DOUBLE_EQ(line_width(1.0f), 1.5);
    EXPECT_DOUBLE_EQ(line_width(2.0f), 3.0);
    EXPECT_DOUBLE_EQ(line_width(4.0f), 6.0);
}

} // namespace
} // namespace vesk_ui
