/*
 * Paints small scenes into pixel buffers and compares single pixels with the colours expected
 * there. The first tests run a whole widget tree through a Harness, sharing one column of boxes
 * and a label, so that painted pixels can be held against layout rectangles. The rasteriser tests
 * skip widgets: they record commands into a Scene, paint it over a background with paint_scene and
 * probe points inside and outside the shapes. The last test leaves painting aside and compares
 * text positions with measured widths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <unistd.h>

#include "base/read_file.hpp"
#include "test_widgets.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/testing/harness.hpp"

using namespace vesk_ui;
using namespace vesk_ui::test;
using vesk_ui::testing::Harness;
using vesk_ui::testing::HarnessOptions;

namespace {

constexpr Color red{1, 0, 0, 1};
constexpr Color green{0, 1, 0, 1};
constexpr Color blue{0, 0, 1, 1};

// Padding 20 and gap 10 fix the tops of the boxes: red at 20, green at 20 + 50 + 10 = 80, blue at
// 80 + 30 + 10 = 120. The layout test spells these numbers out, so a change here must be made
// there too.
WidgetBox boxes_and_text()
{
    auto column = std::make_unique<Stack>(column_style(10, Edges::all(20)));
    column->add(std::make_unique<ColorBox>("red", red, 200, 50));
    column->add(std::make_unique<ColorBox>("green", green, 120, 30));
    column->add(std::make_unique<ColorBox>("blue", blue, 60, 60));
    TextStyle style;
    style.size = 24;
    style.color = Color{0, 0, 0, 1};
    column->add(std::make_unique<Label>("Settings", style));
    return column;
}

Rgba8 rgba(const Color& c)
{
    // Adding 0.5 before the cut rounds to the nearest byte: 0.5 gives 128 and 1 gives 255.5, cut
    // to 255. Components must lie within 0 to 1, as converting a float beyond the byte's range is
    // undefined.
    auto b = [](float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); };
    return Rgba8{b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Counts pixels in a device rectangle darker than mid grey.
int dark_pixels(const PixelBuffer& px, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            Rgba8 p = px.pixel(x, y);
            // All three channels must be low, so the pure red, green and blue boxes, which have
            // one channel at 255, do not count as dark.
            if (p.r < 100 && p.g < 100 && p.b < 100)
                ++n;
        }
    return n;
}

} // namespace

TEST(HeadlessRender, BoxesLandWhereTheLayoutPutThem)
{
    // The layout rectangles must come out the same at both display scales, while the buffer
    // doubles from 400 to 800 pixels across.
    for (float display : {1.0f, 2.0f}) {
        HarnessOptions options;
        options.viewport = Viewport{400, 300, 1.0f, display};
        Harness h(boxes_and_text, options);
        const PixelBuffer& px = h.render();
        ASSERT_EQ(px.width(), static_cast<int>(400 * display));

        for (auto [id, color] : {std::pair{"red", red}, {"green", green}, {"blue", blue}}) {
            Rect r = h.find_by_id(id)->get_rect();
            // Takes logical coordinates and scales them to device pixels: at display scale 2 the
            // point (21, 21) in the red box is read at pixel (42, 42).
            auto at = [&](double x, double y) {
                return px.pixel(static_cast<int>(x * display), static_cast<int>(y * display));
            };
            EXPECT_EQ(at(r.left + 1, r.top + 1), rgba(color)) << id << " at scale " << display;
            EXPECT_EQ(at(r.right - 1, r.bottom - 1), rgba(color)) << id << " at scale " << display;
            // Just outside on the right: the background.
            EXPECT_EQ(at(r.right + 1, r.top + 1), rgba(h.runtime().theme().colors.background)) << id;
        }
        EXPECT_EQ(h.find_by_id("red")->get_rect(), (Rect{20, 20, 220, 70}));
        EXPECT_EQ(h.find_by_id("green")->get_rect(), (Rect{20, 80, 140, 110}));
        EXPECT_EQ(h.find_by_id("blue")->get_rect(), (Rect{20, 120, 80, 180}));

        Rect text = h.find_by_type("Label").at(0)->get_rect();
        EXPECT_GT(text.width(), 60.0);
        // The line height is 1.25 times the font size of 24.
        EXPECT_DOUBLE_EQ(text.height(), 30.0);
        auto d = [&](double v) { return static_cast<int>(v * display); };
        // A loose lower bound: it shows that glyphs were painted without depending on the exact
        // shapes of the font.
        EXPECT_GT(dark_pixels(px, d(text.left), d(text.top), d(text.right), d(text.bottom)), 50);
        // Nothing of the text spills below its box.
        EXPECT_EQ(dark_pixels(px, d(text.left), d(text.bottom + 2), d(text.right), d(text.bottom + 20)), 0);
    }
}

TEST(HeadlessRender, DarkThemePaintsTheDarkBackground)
{
    HarnessOptions options;
    options.theme = Theme::dark();
    Harness h(boxes_and_text, options);
    // This pixel lies right of and below the column's content, so nothing but the background
    // reaches it.
    EXPECT_EQ(h.render().pixel(399, 299), rgba(Theme::dark().colors.background));
}

TEST(HeadlessRender, PngFileHoldsThePicture)
{
    Harness h(boxes_and_text);
    // The process id keeps test processes running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("vesk-ui-render-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "frame.png";
    ASSERT_TRUE(h.render_png(file).has_value());
    auto bytes = vesk::read_file(file);
    ASSERT_TRUE(bytes.has_value());
    // A PNG starts with an eight-byte signature whose second to fourth bytes spell PNG. The size
    // is checked first because substr throws when it starts past the end.
    ASSERT_GT(bytes->size(), 8u);
    EXPECT_EQ(bytes->substr(1, 3), "PNG");
    std::filesystem::remove_all(dir);
}

TEST(Rasteriser, ClipsAndTransformsApply)
{
    Scene scene;
    scene.push_clip(Affine::identity(), Rect{0, 0, 10, 10});
    // The fill reaches to 20 but the clip ends at 10, so the pixel at (15, 5) must stay white.
    scene.fill_rect(Affine::identity(), Rect{0, 0, 20, 20}, red);
    scene.pop_clip();
    scene.push_transform(Affine::translate(30, 0));
    // The scale applies first and the pushed translation after it, giving x 30 to 40 and y 0 to
    // 10. The other order would put the square at x 60, outside the 50 pixel buffer.
    scene.fill_rect(Affine::scale(2), Rect{0, 0, 5, 5}, blue);
    scene.pop_transform();
    scene.pop_clip();  // unbalanced: ignored
    PixelBuffer px(50, 20);
    paint_scene(scene, px, Color{1, 1, 1, 1});
    EXPECT_EQ(px.pixel(5, 5), rgba(red));
    EXPECT_EQ(px.pixel(15, 5), rgba(Color{1, 1, 1, 1}));
    EXPECT_EQ(px.pixel(39, 9), rgba(blue));
    EXPECT_EQ(px.pixel(41, 5), rgba(Color{1, 1, 1, 1}));
}

TEST(Rasteriser, PathsStrokeAndFillLinesAndArcs)
{
    const Color white{1, 1, 1, 1};
    // With y running downwards, angle 0 points right, a quarter turn points down and a negative
    // quarter points up. The arcs take a start and an end angle, not a sweep.
    const double quarter = std::numbers::pi / 2.0;
    Scene scene;
    // Clockwise on screen from the right to the bottom of the circle.
    scene.stroke_path(Affine::identity(), Path().arc(Point{20, 20}, 15, 0, quarter), 3, red);
    // From the bottom anticlockwise through the right and the top to the left.
    scene.stroke_path(Affine::identity(), Path().arc(Point{70, 20}, 15, quarter, -2 * quarter), 3, blue);
    scene.fill_path(Affine::identity(),
                    Path().move_to(Point{100, 5}).line_to(Point{140, 5}).line_to(Point{100, 35}).close(), green);
    PixelBuffer px(150, 40);
    paint_scene(scene, px, white);

    EXPECT_EQ(px.pixel(35, 20), rgba(red)) << "start of the arc";
    EXPECT_EQ(px.pixel(20, 35), rgba(red)) << "end of the arc";
    EXPECT_EQ(px.pixel(5, 20), rgba(white)) << "the arc ran the wrong way";
    EXPECT_EQ(px.pixel(20, 20), rgba(white)) << "a stroke leaves the inside empty";
    EXPECT_EQ(px.pixel(84, 20), rgba(blue));
    EXPECT_EQ(px.pixel(70, 5), rgba(blue));
    EXPECT_EQ(px.pixel(55, 20), rgba(blue));
    // This point is about 15 from the centre (70, 20), in the lower left quarter: the one quarter
    // that the long way round from bottom to left leaves out.
    EXPECT_EQ(px.pixel(59, 30), rgba(white)) << "the anticlockwise arc went the clockwise way";
    EXPECT_EQ(px.pixel(105, 10), rgba(green));
    EXPECT_EQ(px.pixel(135, 30), rgba(white)) << "outside the filled triangle";
}

TEST(Rasteriser, ShapesAndImagesCoverTheirPixels)
{
    const Color white{1, 1, 1, 1};
    Scene scene;
    scene.fill_rounded_rect(Affine::identity(), Rect{0, 0, 40, 40}, 12, red);
    scene.fill_circle(Affine::identity(), Point{70, 20}, 10, blue);
    scene.line(Affine::identity(), Point{100, 5}, Point{140, 5}, 4, green, LineCap::Butt);
    scene.stroke_rounded_rect(Affine::identity(), Rect{150, 0, 190, 40}, 0, 2, blue);
    auto image = std::make_shared<Image>();
    image->width = 2;
    image->height = 1;
    // One row of two pixels, red then blue, four bytes each. Stretched over 20 by 10, each covers
    // a width of 10, and the probes at x 2 and 17 keep clear of the seam.
    image->rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    scene.image(Affine::identity(), Rect{0, 50, 20, 60}, image);
    PixelBuffer px(200, 70);
    paint_scene(scene, px, white);

    EXPECT_EQ(px.pixel(20, 20), rgba(red));
    // The pixel's centre is about 16 from the corner's centre at (12, 12), beyond the radius of
    // 12.
    EXPECT_EQ(px.pixel(0, 0), rgba(white)) << "rounded corner left unpainted";
    EXPECT_EQ(px.pixel(70, 20), rgba(blue));
    EXPECT_EQ(px.pixel(70, 33), rgba(white));
    EXPECT_EQ(px.pixel(120, 5), rgba(green));
    EXPECT_EQ(px.pixel(120, 9), rgba(white));
    EXPECT_EQ(px.pixel(150, 20), rgba(blue));
    EXPECT_EQ(px.pixel(170, 20), rgba(white)) << "a stroke leaves the inside empty";
    EXPECT_EQ(px.pixel(2, 55), rgba(red));
    EXPECT_EQ(px.pixel(17, 55), rgba(blue));
}

namespace {

// The positions of a text's boundaries, read from one layout, are where the
// prefixes up to them end.
TEST(TextPositions, MatchTheWidthsOfThePrefixes)
{
    vesk_ui::TextRenderer renderer;
    vesk_ui::TextStyle style;
    style.size = 13.0;
    for (std::string text : {std::string("Ada Lovelace"), std::string("caf\xC3\xA9 na\xC3\xAFve"), std::string("W")}) {
        SCOPED_TRACE(text);
        std::vector<std::size_t> offsets;
        // Collects the byte offsets where a UTF-8 character starts, plus the end of the text.
        // Continuation bytes have the top bits 10 and are skipped: the accented sample has 12
        // bytes but 11 boundaries, with 4 and 9 left out.
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                offsets.push_back(i);
        auto xs = renderer.positions(text, style, offsets);
        ASSERT_EQ(xs.size(), offsets.size());
        EXPECT_EQ(xs.front(), 0.0);
        for (std::size_t i = 1; i < offsets.size(); ++i) {
            double prefix = renderer.measure(text.substr(0, offsets[i]), style).width;
            // The tolerance of one unit allows for a prefix measured alone differing slightly from
            // the same letters laid out within the whole text.
            EXPECT_NEAR(xs[i], prefix, 1.0) << offsets[i];
            EXPECT_GE(xs[i], xs[i - 1]);
        }
    }
}

} // namespace
