#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pixels.hpp"
#include "test_widgets.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/runtime.hpp"

using namespace vesk_ui;

namespace {

constexpr Color white{1, 1, 1, 1};
constexpr Color paint_red{0.85f, 0.2f, 0.2f, 1};
constexpr Color paint_blue{0.2f, 0.4f, 0.85f, 0.8f};
constexpr Color ink{0.1f, 0.1f, 0.1f, 1};

constexpr int width = 240;
constexpr int height = 160;

using test::first_difference;
using test::same_pixels;

long long area_of(const std::vector<PixelRect>& rects)
{
    long long total = 0;
    for (const PixelRect& r : rects)
        total += static_cast<long long>(r.width) * r.height;
    return total;
}

TextStyle label(double size = 14)
{
    TextStyle style;
    style.size = size;
    style.color = ink;
    return style;
}

// A small window: a sidebar of rows, a scrolled list under a clip, text.
struct Window {
    int hovered_row = -1;
    int focused_row = -1;
    double scroll = 0;
    Rect moving{150, 20, 190, 60};
    bool popup = false;
    bool ring = false;
    std::string caption = "Display";
    bool swap_overlap = false;
    LineCap last_line_cap = LineCap::Round;
    double scale = 1.0;
    // Where a line icon lies, drawn through a kept mask of its stroke.
    Point icon{6, 138};
    // Content scrolled just past the bottom edge of the window.
    Color beyond = paint_red;
    // The side panel's own background, opaque: what lies under it never
    // shows. Its edges fall inside pixels.
    Color panel{0.93f, 0.94f, 0.96f, 1};
    Color under_panel = paint_red;

    Scene scene() const
    {
        Scene s;
        Affine t = Affine::scale(scale);
        s.fill_rect(t, Rect{10, 10, 40, 30}, under_panel);
        s.fill_rect(t, Rect{0, 0, 96.5, 140.25}, panel);
        for (int i = 0; i < 6; ++i) {
            Rect row{4, 4 + 22.0 * i, 90, 24 + 22.0 * i};
            if (i == hovered_row)
                s.fill_rounded_rect(t, row, 6, Color{0.9f, 0.9f, 0.9f, 1});
            if (i == focused_row)
                s.stroke_rounded_rect(t, row.inset(-3, -3), 9, 2, paint_blue);
            s.text(t, Point{row.left + 8, row.top + 2}, "Row " + std::to_string(i), label(13));
        }
        // A list scrolled inside its clip, drawn through a moved group.
        s.push_clip(t, Rect{100, 70, 230, 150});
        s.push_transform(Affine::translate(0, -scroll));
        for (int i = 0; i < 8; ++i)
            s.fill_rect(t, Rect{104, 72 + 18.0 * i, 226, 86 + 18.0 * i}, i % 2 ? paint_red : paint_blue);
        s.pop_transform();
        s.pop_clip();
        // Two overlapping translucent shapes whose order matters.
        if (swap_overlap) {
            s.fill_circle(t, Point{120, 40}, 14, paint_blue);
            s.fill_rounded_rect(t, Rect{105, 25, 130, 50}, 4, paint_red.with_alpha(0.6f));
        } else {
            s.fill_rounded_rect(t, Rect{105, 25, 130, 50}, 4, paint_red.with_alpha(0.6f));
            s.fill_circle(t, Point{120, 40}, 14, paint_blue);
        }
        s.fill_rounded_rect(t, moving, 8, paint_red);
        if (ring)
            s.stroke_rounded_rect(t, moving.inset(-3, -3), 11, 2, paint_blue);
        // A square-capped line leaves its cap in force for the circle after
        // it, which is stroked without a cap of its own.
        s.line(t, Point{200, 70}, Point{230, 70}, 4, ink, last_line_cap);
        s.stroke_circle(t, Point{215, 100}, 8, 5, ink);
        s.text(t, Point{100, 2}, caption, label(16));
        Path glyph;
        glyph.move_to(Point{icon.x + 2, icon.y + 3}).line_to(Point{icon.x + 14, icon.y + 9});
        glyph.arc(Point{icon.x + 8, icon.y + 9}, 5, 0.4, 2.8).line_to(Point{icon.x + 2, icon.y + 15});
        s.stroke_path(t, glyph, 1.5, ink);
        s.stroke_circle(t, Point{icon.x + 24, icon.y + 9}, 5, 1.2, paint_blue);
        s.fill_rounded_rect(t, Rect{10, height + 0.5, 60, height + 20}, 4, beyond);
        if (popup) {
            s.fill_rounded_rect(t, Rect{30, 40, 140, 120}, 8, white);
            s.stroke_rounded_rect(t, Rect{30, 40, 140, 120}, 8, 1, ink);
            s.text(t, Point{40, 50}, "Light", label());
            s.text(t, Point{40, 75}, "Dark", label());
        }
        return s;
    }
};

struct Change {
    const char* name;
    std::function<void(Window&)> apply;
    // The repaint stays this small a share of the window.
    double largest_share;
};

const Change changes[] = {
    {"nothing", [](Window&) {}, 0.0},
    {"hover one row", [](Window& w) { w.hovered_row = 2; }, 0.1},
    {"hover moves to another row", [](Window& w) { w.hovered_row = 4; }, 0.15},
    {"focus ring appears", [](Window& w) { w.focused_row = 1; }, 0.1},
    {"focus ring moves", [](Window& w) { w.focused_row = 5; }, 0.2},
    {"a widget moves over another", [](Window& w) { w.moving = Rect{110, 30, 150, 70}; }, 0.2},
    {"its focus ring comes along", [](Window& w) { w.ring = true; }, 0.2},
    {"the list scrolls", [](Window& w) { w.scroll = 25; }, 0.5},
    {"a popup opens over everything", [](Window& w) { w.popup = true; }, 0.55},
    {"the popup closes", [](Window& w) { w.popup = false; }, 0.55},
    {"overlapping shapes swap order", [](Window& w) { w.swap_overlap = true; }, 0.1},
    {"text changes", [](Window& w) { w.caption = "Displays & more"; }, 0.2},
    {"a stroke state left for later commands", [](Window& w) { w.last_line_cap = LineCap::Square; }, 0.1},
    {"an icon moves by part of a pixel", [](Window& w) { w.icon = Point{6.3, 138.6}; }, 0.15},
    {"the icon moves by whole pixels", [](Window& w) { w.icon = Point{8.3, 137.6}; }, 0.15},
    {"content beyond the window's edge changes", [](Window& w) { w.beyond = paint_blue; }, 0.0},
    {"what lies under the side panel changes", [](Window& w) { w.under_panel = paint_blue; }, 0.05},
    {"the side panel turns translucent", [](Window& w) { w.panel = w.panel.with_alpha(0.5f); }, 0.45},
    {"a row changes on the translucent panel", [](Window& w) { w.hovered_row = 1; }, 0.25},
    {"the side panel turns opaque again", [](Window& w) { w.panel = w.panel.with_alpha(1.0f); }, 0.45},
};

TEST(Repaint, EachChangeRepaintsWhatAWholePaintGives)
{
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Window window;
        window.scale = scale;
        const int w = static_cast<int>(width * scale);
        const int h = static_cast<int>(height * scale);
        ScenePainter painter;
        PixelBuffer pixels(w, h);
        Scene painted = window.scene();
        auto first = painter.paint(painted, nullptr, pixels, white);
        ASSERT_EQ(first, (std::vector<PixelRect>{{0, 0, w, h}}));
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            change.apply(window);
            Scene scene = window.scene();
            auto areas = painter.paint(scene, &painted, pixels, white);
            PixelBuffer whole(w, h);
            paint_scene(scene, whole, white);
            EXPECT_TRUE(same_pixels(pixels, whole)) << "first differing pixel " << first_difference(pixels, whole);
            EXPECT_LE(area_of(areas), static_cast<long long>(change.largest_share * w * h));
            painted = std::move(scene);
        }
    }
}

TEST(Repaint, ANewSizeOrBackgroundOrNoPreviousSceneRepaintsEverything)
{
    Window window;
    Scene scene = window.scene();
    ScenePainter painter;
    PixelBuffer pixels(width, height);
    painter.paint(scene, nullptr, pixels, white);

    const Color dark{0.1f, 0.1f, 0.12f, 1};
    auto areas = painter.paint(scene, &scene, pixels, dark);
    EXPECT_EQ(areas, (std::vector<PixelRect>{{0, 0, width, height}}));
    PixelBuffer whole(width, height);
    paint_scene(scene, whole, dark);
    EXPECT_TRUE(same_pixels(pixels, whole));

    PixelBuffer larger(width + 10, height);
    EXPECT_EQ(painter.paint(scene, &scene, larger, dark), (std::vector<PixelRect>{{0, 0, width + 10, height}}));
    EXPECT_EQ(painter.paint(scene, nullptr, larger, dark), (std::vector<PixelRect>{{0, 0, width + 10, height}}));
    painter.forget();
    EXPECT_EQ(painter.paint(scene, &scene, larger, dark), (std::vector<PixelRect>{{0, 0, width + 10, height}}));
    EXPECT_TRUE(painter.paint(scene, &scene, larger, dark).empty()) << "nothing changed, nothing to repaint";
}

// Paints `before` whole, then `after` over it as a repaint; the pixels must
// be those of `after` painted whole. Answers the repainted areas.
std::vector<PixelRect> repaint_after(const Scene& before, const Scene& after)
{
    ScenePainter painter;
    PixelBuffer pixels(width, height);
    painter.paint(before, nullptr, pixels, white);
    auto areas = painter.paint(after, &before, pixels, white);
    PixelBuffer whole(width, height);
    paint_scene(after, whole, white);
    EXPECT_TRUE(same_pixels(pixels, whole)) << "first differing pixel " << first_difference(pixels, whole);
    return areas;
}

TEST(Repaint, AnItemKeptAmongHundredsOfChangedOnesIsNotRepainted)
{
    // A list replaced by another (a sidebar by search results) changes more
    // items than an edit script is searched for; an item drawn the same in
    // both scenes among them still needs no repaint.
    const Rect kept{200, 60, 230, 90};
    auto scene_with = [&](Color rows) {
        Scene s;
        for (int i = 0; i < 600; ++i) {
            if (i == 300)
                s.fill_rounded_rect(Affine::identity(), kept, 6, ink);
            s.fill_rect(Affine::identity(), Rect{0, 0.25 * i, 40, 0.25 * i + 0.25}, rows);
        }
        return s;
    };
    const auto areas = repaint_after(scene_with(paint_red), scene_with(paint_blue));
    ASSERT_FALSE(areas.empty());
    for (const PixelRect& area : areas)
        EXPECT_TRUE(area.x + area.width <= kept.left || area.x >= kept.right || area.y + area.height <= kept.top ||
                    area.y >= kept.bottom)
            << "repainted " << area.x << "," << area.y << " " << area.width << "x" << area.height;
}

TEST(Repaint, AnOpaqueFillCoversOnlyWhereItsClipLetsItShow)
{
    // An opaque fill clipped to the top left: where a mark across the
    // clip's corner goes away, the fill shows inside the clip and the
    // background outside, though the fill's rectangle reaches there too.
    auto scene_with = [](bool mark) {
        Scene s;
        s.push_clip(Affine::identity(), Rect{0, 0, 100, 50});
        s.fill_rect(Affine::identity(), Rect{0, 0, 200, 120}, paint_red);
        s.pop_clip();
        if (mark)
            s.fill_rect(Affine::identity(), Rect{90, 40, 110, 60}, ink);
        return s;
    };
    EXPECT_FALSE(repaint_after(scene_with(true), scene_with(false)).empty());
}

TEST(Repaint, ARotatedClipRepaintsEverything)
{
    // A clip under a rotation is no rectangle: items under it cannot be
    // matched by their clip's box.
    auto scene_with = [](Color fill) {
        Scene s;
        s.push_clip(Affine{0.8, 0.6, -0.6, 0.8, 60, 0}, Rect{0, 0, 80, 80});
        s.fill_rect(Affine::identity(), Rect{0, 0, width, height}, fill);
        s.pop_clip();
        return s;
    };
    EXPECT_EQ(repaint_after(scene_with(paint_red), scene_with(paint_blue)),
              (std::vector<PixelRect>{{0, 0, width, height}}));
}

} // namespace

namespace {

// A box whose colour the test changes between frames.
class Swatch : public vesk_ui::test::PlainLeaf {
public:
    Color color = paint_red;

    NodeId build_layout(LayoutTree& tree, LayoutContext&, WidgetRegistry& registry) override
    {
        return sized_leaf(tree, registry, 40, 30);
    }
    void draw(Scene& scene, const Affine& t, const std::optional<Rect>&, TextRenderer&, const Theme&) override
    {
        scene.fill_rounded_rect(t, rect_, 6, color);
    }
};

} // namespace

TEST(Repaint, LentMemoryIsPaintedWholeFirstThenOnlyWhereFramesChange)
{
    auto column = std::make_unique<vesk_ui::test::Stack>(vesk_ui::test::column_style(10, Edges::all(10)));
    auto swatch = std::make_unique<Swatch>();
    Swatch* box = swatch.get();
    column->add(std::move(swatch));
    column->add(std::make_unique<vesk_ui::test::ColorBox>("fixed", paint_blue, 80, 40));
    Runtime runtime(std::move(column), Viewport{width, height, 1.0f, 1.0f});
    auto whole_paint = [&] {
        PixelBuffer whole(width, height);
        paint_scene(runtime.scene(), whole, runtime.theme().colors.background);
        return whole;
    };
    // Memory lent by a window holds whatever it held before.
    std::vector<std::uint32_t> first(static_cast<std::size_t>(width) * height, 0xdeadbeefu);
    std::vector<std::uint32_t> second(first.size(), 0x12345678u);

    runtime.frame(Clock::now());
    runtime.paint_into(first.data(), width, height);
    EXPECT_EQ(runtime.paint().data(), first.data());
    EXPECT_EQ(runtime.painted_areas(), (std::vector<PixelRect>{{0, 0, width, height}}));
    EXPECT_TRUE(same_pixels(runtime.paint(), whole_paint()));

    box->color = paint_blue;
    runtime.frame(Clock::now());
    runtime.paint_into(first.data(), width, height);
    runtime.paint();
    EXPECT_EQ(runtime.painted_areas().size(), 1u);
    EXPECT_LT(area_of(runtime.painted_areas()), width * height / 10);
    EXPECT_TRUE(same_pixels(runtime.paint(), whole_paint()));

    // Other memory (a window's surface made again) is painted whole.
    box->color = paint_red;
    runtime.frame(Clock::now());
    runtime.paint_into(second.data(), width, height);
    EXPECT_EQ(runtime.paint().data(), second.data());
    EXPECT_EQ(runtime.painted_areas(), (std::vector<PixelRect>{{0, 0, width, height}}));
    EXPECT_TRUE(same_pixels(runtime.paint(), whole_paint()));

    // Memory of another size than the viewport is not used.
    runtime.frame(Clock::now());
    runtime.paint_into(second.data(), width - 1, height);
    const PixelBuffer& own = runtime.paint();
    EXPECT_FALSE(own.is_lent());
    EXPECT_TRUE(same_pixels(own, whole_paint()));
}
