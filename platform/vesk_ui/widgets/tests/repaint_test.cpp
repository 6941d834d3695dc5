/*
 * Checks that repainting only the changed parts of a window gives the same pixels as painting the
 * whole scene. A fixed series of steps runs on the widget gallery at two display scales. After
 * each step the window is rendered and compared with a fresh full paint, and steps marked as local
 * must also repaint less than half of it. The steps share one harness, so each starts from the
 * state the last one left.
 */
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vesk_ui/raster.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/gallery.hpp"
#include "vesk_ui/widgets/widgets.hpp"

namespace vesk_ui {
namespace {

using testing::Harness;

// Where the window's pixels, painted again only where frames changed,
// differ from a whole paint of the same frame; "" when nowhere.
std::string stale_pixels(Harness& h)
{
    const PixelBuffer& window = h.render();
    // The second buffer starts new and is painted in full from the same scene and background, so
    // it holds nothing from earlier frames. A difference therefore means the window kept old
    // pixels.
    PixelBuffer whole(window.width(), window.height());
    paint_scene(h.runtime().scene(), whole, h.runtime().theme().colors.background);
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            if (window.data()[y * window.width() + x] != whole.data()[y * whole.width() + x])
                return "first stale pixel at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

long long painted_area(const Harness& h)
{
    long long total = 0;
    // Overlapping rectangles are counted twice, so the sum is never less than the area really
    // painted. Widening before the multiplication keeps the product out of int range limits.
    for (const PixelRect& r : const_cast<Harness&>(h).runtime().painted_areas())
        total += static_cast<long long>(r.width) * r.height;
    return total;
}

// Wheel events come in device pixels.
void wheel_over(Harness& h, std::string_view id, double dy)
{
    Widget* w = h.find_by_id(id);
    ASSERT_NE(w, nullptr) << id;
    // At scale 2 a centre of (100, 50) is sent as (200, 100). Clicks and pointer moves in these
    // steps take layout points and are not scaled.
    const double scale = h.runtime().viewport().display_scale;
    Point c = w->get_rect().center();
    h.send(Event::wheel(Point{c.x * scale, c.y * scale}, 0, dy));
}

Point centre_of(Harness& h, std::string_view id)
{
    Widget* w = h.find_by_id(id);
    EXPECT_NE(w, nullptr) << id;
    return w ? w->get_rect().center() : Point{};
}

struct Step {
    const char* name;
    std::function<void(Harness&)> act;
    // A change this local repaints less than half the window (a stroked
    // card around it is repainted whole).
    bool local;
};

// Order matters here: the option can be picked only because the step before it opened the list,
// and the scroll back follows the scroll down.
const Step steps[] = {
    {"the pointer comes over a toggle", [](Harness& h) { h.move_to(centre_of(h, "wifi")); }, true},
    {"the toggle is clicked", [](Harness& h) { h.click_id("wifi"); }, false},
    {"the pointer moves to a button", [](Harness& h) { h.move_to(centre_of(h, "apply")); }, true},
    {"the dropdown opens over the rows below", [](Harness& h) { h.click_id("theme"); }, false},
    {"an option is picked and the list closes",
     [](Harness& h) {
         auto* dropdown = dynamic_cast<Dropdown*>(h.find_by_id("theme"));
         ASSERT_NE(dropdown, nullptr);
         ASSERT_TRUE(dropdown->is_open());
         Rect list = *dropdown->list_rect();
         h.click_at(Point{list.center().x, list.bottom - 8.0});
         ASSERT_FALSE(dropdown->is_open());
     },
     false},
    {"focus moves on by Tab", [](Harness& h) { h.press_key(Key::Tab); }, false},
    {"and again", [](Harness& h) { h.press_key(Key::Tab); }, false},
    {"text is typed into a field",
     [](Harness& h) {
         h.click_id("device-name");
         h.type_text("-2");
     },
     false},
    {"the page scrolls",
     [](Harness& h) { wheel_over(h, "apply", 2); },
     false},
    {"and scrolls back",
     [](Harness& h) { wheel_over(h, "apply", -1); },
     false},
};

TEST(StockRepaint, FramesPaintedOnlyWhereTheyChangedMatchAWholePaint)
{
    for (float display : {1.0f, 2.0f}) {
        SCOPED_TRACE("display scale " + std::to_string(display));
        testing::HarnessOptions options;
        options.viewport = Viewport{900, 600, 1.0f, display};
        Harness h(gallery::make_gallery, options);
        h.run_until_settled();
        // The first paint is done before any step, so that what the first step repaints is its own
        // change and not the whole new window.
        h.render();
        const long long window = static_cast<long long>(h.render().width()) * h.render().height();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act(h);
            // This call renders the frame, so it has to come before the painted areas are read;
            // they then belong to this step.
            EXPECT_EQ(stale_pixels(h), "");
            if (step.local) {
                // Without a lower bound, a hover that repainted nothing would pass as a small
                // change.
                EXPECT_GT(painted_area(h), 0);
                EXPECT_LT(painted_area(h), window / 2);
            }
        }
    }
}

} // namespace
} // namespace vesk_ui
