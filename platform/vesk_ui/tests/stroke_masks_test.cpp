/*
 * Paints a drawing command twice over the same ground, once by plain cairo calls and once by the
 * painter with a store of masks, and compares the two pictures channel by channel. The number of
 * masks in the store afterwards tells which way the painter went, since a picture alone could look
 * right either way. Tests that make a new store for each case ask whether a mask was made; tests
 * that pass one store through several paints ask about reuse, and there the order of the paints
 * matters. Kept texts are compared with the same run painted with keeping turned off, and
 * rectangle fills are held to cairo's own pixels where their edges lie on the pixel grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "outline.hpp"
#include "painter.hpp"
#include "stroke_masks.hpp"
#include "pixels.hpp"
#include "vesk_ui/raster.hpp"

using namespace vesk_ui;

// Named: the module's tests are compiled together in batches.
namespace stroke_masks_test {

// Canvas side before scaling: a canvas of scale 1.5 is 96 pixels across.
constexpr int side = 64;
constexpr Color ink{0.12f, 0.14f, 0.2f, 1};
// Translucent, so the ground shows through and a wrong coverage or a part blended twice changes
// the pixels.
constexpr Color faint{0.1f, 0.45f, 0.9f, 0.3f};
constexpr Color border{0.78f, 0.8f, 0.84f, 1};

// Something other than one flat colour under the strokes, so blending shows.
void paint_ground(cairo_t* cr, int size)
{
    cairo_set_source_rgb(cr, 0.96, 0.95, 0.9);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0.8, 0.3, 0.2, 0.6);
    // Only the upper half gets the second colour, so a shape crossing the middle, row 32 of a
    // canvas of 64, is blended over two grounds.
    cairo_rectangle(cr, 0, 0, size, size / 2.0);
    cairo_fill(cr);
}

// A stroke or fill as the painter drew every one before it kept masks:
// traced and stroked or filled straight onto the target.
void stroke_straight(cairo_t* cr, const DrawCommand& command)
{
    // Cairo shapes the pen by the matrix in force when it strokes, so the width is in the
    // command's own units: 1.75 under a scale of 1.5 is 2.625 device pixels. The stroke also uses
    // up the current path.
    auto stroke = [cr](const Color& color, double width) {
        cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    };
    auto fill = [cr](const Color& color) {
        cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
        cairo_fill(cr);
    };
    auto set = [cr](const Affine& a) {
        // Cairo takes the matrix column by column, so yx comes before xy; exchanged, a turned
        // shape would turn the other way. Setting it replaces the matrix in force instead of
        // multiplying, so the command's transform leads straight to device pixels.
        cairo_matrix_t m;
        cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
        cairo_set_matrix(cr, &m);
    };
    // Handles the strokes and fills compared here. Any other command draws nothing, and the
    // straight picture would then be the bare ground.
    if (const auto* path = std::get_if<draw::StrokePath>(&command)) {
        set(path->transform);
        detail::trace_path(cr, path->path);
        cairo_set_line_cap(cr, detail::cairo_cap(path->cap));
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        stroke(path->color, path->width);
    } else if (const auto* circle = std::get_if<draw::StrokeCircle>(&command)) {
        set(circle->transform);
        // No cap is set for a circle or a rounded rectangle: the one the caller left in force
        // stays. It shows when the outline shrinks to a point, where cairo draws a dot for round
        // caps, a square for square ones and nothing for butt ones.
        detail::trace_circle(cr, circle->center, circle->radius);
        stroke(circle->color, circle->width);
    } else if (const auto* disc = std::get_if<draw::FillCircle>(&command)) {
        set(disc->transform);
        detail::trace_circle(cr, disc->center, disc->radius);
        fill(disc->color);
    } else if (const auto* box = std::get_if<draw::FillRect>(&command)) {
        set(box->transform);
        cairo_rectangle(cr, box->rect.left, box->rect.top, box->rect.width(), box->rect.height());
        fill(box->color);
    } else if (const auto* plate = std::get_if<draw::FillRoundedRect>(&command)) {
        set(plate->transform);
        detail::trace_rounded_rect(cr, plate->rect, plate->radius);
        fill(plate->color);
    } else if (const auto* rect = std::get_if<draw::StrokeRoundedRect>(&command)) {
        set(rect->transform);
        detail::trace_rounded_rect(cr, rect->rect, rect->radius);
        // Shows at corners of no radius: cairo's default miter join would leave them pointed on
        // the outside.
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        stroke(rect->color, rect->width);
    }
}

// A square buffer that already has the ground on it, so two canvases of one scale start out equal.
// The scale only sizes the buffer; a command drawn on it must bring its own scale in its
// transform.
struct Canvas {
    PixelBuffer pixels;
    explicit Canvas(double scale) : pixels(static_cast<int>(side * scale), static_cast<int>(side * scale))
    {
        detail::SurfaceOnBuffer s(pixels);
        paint_ground(s.cr(), pixels.width());
    }
};

// Paints `command` both ways, `in_force` being the cap earlier commands left.
struct BothWays {
    // Drawn by stroke_straight, the picture to match.
    PixelBuffer straight;
    // Drawn by the painter, which may still have drawn straight; the count of masks has to be
    // checked to know.
    PixelBuffer masked;
};

// The scale sizes both canvases and does not touch the command. The store belongs to the caller,
// so masks made here outlast the call and a later call can draw from them.
BothWays paint_both(const DrawCommand& command, double scale, cairo_line_cap_t in_force,
                    detail::StrokeMasks& masks, std::optional<draw::PushClip> clip = std::nullopt)
{
    Canvas a(scale);
    Canvas b(scale);
    {
        // Each surface lives in a block of its own and is gone before the buffer under it is moved
        // into the result.
        detail::SurfaceOnBuffer s(a.pixels);
        if (clip) {
            const Affine& t = clip->transform;
            cairo_matrix_t m;
            cairo_matrix_init(&m, t.xx, t.yx, t.xy, t.yy, t.x0, t.y0);
            cairo_set_matrix(s.cr(), &m);
            cairo_rectangle(s.cr(), clip->rect.left, clip->rect.top, clip->rect.width(), clip->rect.height());
            // The matrix can be reset before clipping because cairo turned the corners into device
            // pixels as they were traced. The clip keeps its place, and the command does not
            // inherit the clip's transform.
            cairo_identity_matrix(s.cr());
            cairo_clip(s.cr());
        }
        cairo_set_line_cap(s.cr(), in_force);
        stroke_straight(s.cr(), command);
    }
    {
        detail::SurfaceOnBuffer s(b.pixels);
        detail::Painter painter(s, nullptr, &masks);
        if (clip)
            painter.paint(*clip);
        // Set last, after the painter and the clip have had the context, so nothing before the
        // command can change the cap it meets.
        cairo_set_line_cap(s.cr(), in_force);
        painter.paint(command);
    }
    return BothWays{std::move(a.pixels), std::move(b.pixels)};
}

// Compares the four bytes of each pixel on their own: 0x80412010 against 0x80402010 is a
// difference of 1, where the whole words are 65536 apart. Only the size of `a` is read, so `b`
// must be at least as large.
int largest_difference(const PixelBuffer& a, const PixelBuffer& b)
{
    int most = 0;
    const std::size_t words = static_cast<std::size_t>(a.width()) * a.height();
    for (std::size_t i = 0; i < words; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(static_cast<int>((a.data()[i] >> shift) & 0xff) -
                                           static_cast<int>((b.data()[i] >> shift) & 0xff)));
    return most;
}

using test::same_pixels;

// The offset moves every point alike, so outlines made at different places have one shape and
// differ only in where they fall on the pixel grid.
Path icon_outline(double x, double y)
{
    Path p;
    p.move_to(Point{x + 3, y + 4}).line_to(Point{x + 13.5, y + 9.25}).line_to(Point{x + 5, y + 17});
    p.arc(Point{x + 9, y + 9}, 4.5, M_PI * 0.75, M_PI * 1.9);
    return p;
}

// A command to draw, and the state of the context it is drawn in.
struct Case {
    const char* name;
    DrawCommand command;
    // Matters to circles and rectangles, which have no cap of their own.
    cairo_line_cap_t in_force = CAIRO_LINE_CAP_BUTT;
};

// Each case's command is placed by the transform the test gives it.
std::vector<Case> cases()
{
    const Affine none{};
    Path closed;
    closed.move_to(Point{4, 4}).line_to(Point{18, 6}).line_to(Point{8, 16}).close();
    // The end angle lies below the start. Plain cairo_arc would add a full turn to it and sweep
    // from 0.5 up to 4.28 instead of back to -2.0, so the direction has to survive tracing.
    Path backwards;
    backwards.arc(Point{10, 10}, 6, 0.5, -2.0);
    Path square_ends;
    square_ends.move_to(Point{4, 18}).arc(Point{11, 11}, 5, M_PI, 2 * M_PI).line_to(Point{18, 4});
    // A segment of no length. Cairo makes a dot as wide as the pen of it under round caps, here 3
    // units, and nothing under butt caps.
    Path dot;
    dot.move_to(Point{8, 8}).line_to(Point{8, 8});
    // Each entry has to leave exactly one mask under every placement of the first test below, so a
    // shape added here must be small enough to keep and must fit the canvas wherever it is placed.
    return {
        {"icon path, round caps", draw::StrokePath{none, icon_outline(0, 0), 1.1667, ink, LineCap::Round}},
        {"translucent icon path", draw::StrokePath{none, icon_outline(0.3, 0.1), 1.75, faint, LineCap::Round}},
        {"closed path, butt caps", draw::StrokePath{none, closed, 2.0, ink, LineCap::Butt}},
        {"anticlockwise arc", draw::StrokePath{none, backwards, 1.5, ink, LineCap::Round}},
        {"square caps", draw::StrokePath{none, square_ends, 2.5, faint, LineCap::Square}},
        {"a path of one point", draw::StrokePath{none, dot, 3.0, ink, LineCap::Round}},
        {"circle", draw::StrokeCircle{none, Point{12, 12}, 6, 1.1667, ink}},
        {"circle under square caps", draw::StrokeCircle{none, Point{12, 12}, 3, 2, faint}, CAIRO_LINE_CAP_SQUARE},
        {"circle under round caps", draw::StrokeCircle{none, Point{12.5, 11}, 7.25, 1, ink}, CAIRO_LINE_CAP_ROUND},
        {"circle of no radius", draw::StrokeCircle{none, Point{12, 12}, 0, 2, ink}, CAIRO_LINE_CAP_ROUND},
        {"stroke wider than the circle", draw::StrokeCircle{none, Point{12, 12}, 1, 4, ink}},
        {"circle of negative radius", draw::StrokeCircle{none, Point{12, 12}, -2, 2, ink}, CAIRO_LINE_CAP_ROUND},
        {"rounded rectangle", draw::StrokeRoundedRect{none, Rect{2, 3, 22, 17}, 4, 1, ink}},
        {"translucent rounded rectangle", draw::StrokeRoundedRect{none, Rect{2.5, 3.5, 21.5, 16.5}, 6, 2, faint}},
        {"a field's outline", draw::StrokeRoundedRect{none, Rect{1.5, 2.5, 50.5, 26.5}, 6, 1, border}},
        {"sharp rectangle", draw::StrokeRoundedRect{none, Rect{2, 3, 20, 17}, 0, 1.5, ink}},
        {"negative radius", draw::StrokeRoundedRect{none, Rect{2, 3, 20, 17}, -3, 1, ink}},
        {"radius past half the side", draw::StrokeRoundedRect{none, Rect{2, 3, 20, 17}, 20, 1, ink}},
        {"rectangle thinner than its stroke", draw::StrokeRoundedRect{none, Rect{2, 8, 22, 9}, 2, 3, ink}},
        {"rectangle of no width", draw::StrokeRoundedRect{none, Rect{8, 3, 8, 17}, 2, 2, ink},
         CAIRO_LINE_CAP_SQUARE},
        {"rectangle shrunk to a point, round caps", draw::StrokeRoundedRect{none, Rect{8, 8, 8, 8}, 2, 3, ink},
         CAIRO_LINE_CAP_ROUND},
        {"rectangle shrunk to a point, square caps", draw::StrokeRoundedRect{none, Rect{8, 8, 8, 8}, 0, 3, ink},
         CAIRO_LINE_CAP_SQUARE},
        {"rectangle turned inside out", draw::StrokeRoundedRect{none, Rect{20, 17, 2, 3}, 3, 2, ink}},
        {"an icon's dot", draw::FillCircle{none, Point{12, 12}, 1.5, ink}},
        {"a translucent switch knob", draw::FillCircle{none, Point{12.5, 11}, 8, faint}},
        {"a disc off the pixel grid", draw::FillCircle{none, Point{11.3, 12.7}, 4.25, ink}},
        {"a selected row's plate", draw::FillRoundedRect{none, Rect{2, 3, 22, 17}, 4, faint}},
        {"a plate off the pixel grid", draw::FillRoundedRect{none, Rect{2.3, 3.6, 21.2, 16.7}, 6, ink}},
        {"a plate of sharp corners", draw::FillRoundedRect{none, Rect{2.5, 3.5, 20.5, 17.5}, 0, border}},
        {"a plate rounder than it is high", draw::FillRoundedRect{none, Rect{2, 8, 22, 12}, 9, ink}},
    };
}

void place(DrawCommand& command, const Affine& t)
{
    std::visit(
        [&t](auto& c) {
            // Asks at compile time whether the command held has a transform, so the visitor also
            // compiles for commands without one and leaves those as they are.
            if constexpr (requires { c.transform; })
                c.transform = t;
        },
        command);
}

TEST(StrokeMasks, AMaskedStrokeLooksLikeTheStrokeDrawnStraight)
{
    struct Placement {
        std::string name;
        Affine transform;
        double canvas_scale;
    };
    std::vector<Placement> placements;
    // Whole, quarter and half pixels, and 0.3, which lies on none of them. The y offset is 0.7 of
    // the x offset so that the axes get different fractions: 0.5 places the shape at 6.5 and 7.35.
    for (double scale : {1.0, 1.5, 2.0})
        for (double offset : {0.0, 0.25, 0.5, 0.3})
            placements.push_back({"scale " + std::to_string(scale) + ", offset " + std::to_string(offset),
                                  Affine{scale, 0, 0, scale, 6 + offset, 7 + 0.7 * offset}, scale});
    placements.push_back({"turned", Affine{1.2, 0.9, -0.9, 1.2, 34.3, 3.6}, 1.5});
    // The shift has to bring the mirrored shapes back onto the canvas of 96 pixels. The field's
    // outline, reaching x = 50.5, ends at 80.2 - 1.5 * 50.5 = 4.45, which leaves room for half its
    // stroke.
    placements.push_back({"mirrored", Affine{-1.5, 0, 0, 1.5, 80.2, 6.7}, 1.5});
    for (const Case& c : cases())
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(c.name) + ", " + p.name);
            DrawCommand command = c.command;
            place(command, p.transform);
            // New for each case and placement, so a count of one can only be the mask this command
            // made.
            detail::StrokeMasks masks;
            BothWays both = paint_both(command, p.canvas_scale, c.in_force, masks);
            EXPECT_EQ(masks.size(), 1u) << "drawn through a mask";
            EXPECT_LE(largest_difference(both.straight, both.masked), 1);
        }
}

TEST(StrokeMasks, AStrokeAClipCutsIsDrawnStraightAndOneItLeavesWholeThroughItsMask)
{
    // A clip cuts a stroke drawn straight along its outline and a mask by
    // the coverage of its edge pixels; cut along whole pixels, cairo strokes
    // what it cuts with other rounding than the whole stroke.
    struct ClipCase {
        const char* name;
        draw::PushClip clip;
        bool masked;
    };
    const Affine half{1.5, 0, 0, 1.5, 0, 0};
    const ClipCase clips[] = {
        {"cut along whole pixels", {Affine::identity(), Rect{0, 0, 20, 64}}, false},
        {"cut through pixels", {Affine::identity(), Rect{12.5, 9.25, 30.75, 40}}, false},
        {"left whole by a clip on whole pixels", {Affine::identity(), Rect{2, 1, 40, 44}}, true},
        {"left whole by a clip through pixels", {half, Rect{1.5, 0.5, 26.5, 29.25}}, true},
        {"cut by a clip through pixels at 1.5", {half, Rect{9.5, 0.5, 26.5, 29.25}}, false},
        {"under a turned clip", {Affine{0.8, 0.6, -0.6, 0.8, 30, -10}, Rect{0, 0, 60, 60}}, false},
    };
    // With its pen this covers about 8.4 to 26.8 across and 8.7 to 30.8 down in device pixels: the
    // left end is 3 * 1.5 + 5.25, less half a pen of 2.625. The clips are chosen against that box.
    // An edge at 20, or at 9.5 * 1.5 = 14.25, cuts it; one from 2 to 40 leaves it whole. Moving
    // the stroke means working the clips out again.
    const DrawCommand command = draw::StrokePath{Affine{1.5, 0, 0, 1.5, 5.25, 4}, icon_outline(0, 0), 1.75, ink};
    for (const ClipCase& c : clips) {
        SCOPED_TRACE(c.name);
        detail::StrokeMasks masks;
        BothWays both = paint_both(command, 1.0, CAIRO_LINE_CAP_BUTT, masks, c.clip);
        EXPECT_EQ(masks.size(), c.masked ? 1u : 0u);
        // The way it was drawn sets the tolerance: through a mask a channel may be one step off,
        // drawn straight it must match to the last bit.
        if (c.masked)
            EXPECT_LE(largest_difference(both.straight, both.masked), 1);
        else
            EXPECT_TRUE(same_pixels(both.straight, both.masked));
    }
}

TEST(StrokeMasks, TheSameStrokeElsewhereReusesItsMaskOnlyAtTheSameSubPixelPlace)
{
    // One store for all the places, so `kept` is a running count and the places cannot be
    // reordered without new numbers.
    detail::StrokeMasks masks;
    const Affine scaled{1.5, 0, 0, 1.5, 0, 0};
    struct Place {
        double x;
        double y;
        std::size_t kept;
    };
    // At 1.5 an even move is whole device pixels, an odd one half a pixel.
    const Place places[] = {{2, 2, 1}, {10, 16, 1}, {3, 2, 2}, {0, 4.1, 3}, {4, 8.1, 3}};
    // The last two moves come to 6.15 and 12.15 device pixels down, whole pixels across. They
    // share the fraction 0.15, which none of the earlier places has, so the first makes the third
    // mask and the second reuses it.
    for (const Place& p : places) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        DrawCommand command = draw::StrokePath{scaled, icon_outline(p.x, p.y), 1.1667, ink};
        BothWays both = paint_both(command, 1.0, CAIRO_LINE_CAP_BUTT, masks);
        EXPECT_EQ(masks.size(), p.kept);
        EXPECT_LE(largest_difference(both.straight, both.masked), 1);
    }
}

TEST(StrokeMasks, StaysWithinItsBoundsAndDrawsTheSameAfterDroppingMasks)
{
    struct Bound {
        const char* name;
        detail::StrokeMasks::Limits limits;
    };
    const Bound bounds[] = {
        {"entries", {.entries = 6, .bytes = std::size_t{1} << 20, .mask_pixels = 32768}},
        {"bytes", {.entries = 1000, .bytes = 8000, .mask_pixels = 32768}},
        {"none kept", {.entries = 0, .bytes = 0, .mask_pixels = 32768}},
    };
    // The radius grows by half a unit each time, from 4 to 18.5, so thirty circles need thirty
    // different masks, and the largest still lies well inside the canvas.
    auto circle = [](int i) { return draw::StrokeCircle{Affine::identity(), Point{24, 24}, 4.0 + i * 0.5, 1.5, ink}; };
    for (const Bound& bound : bounds) {
        SCOPED_TRACE(bound.name);
        detail::StrokeMasks masks(bound.limits);
        for (int i = 0; i < 30; ++i) {
            paint_both(circle(i), 1.0, CAIRO_LINE_CAP_BUTT, masks);
            // Checked after every paint and not only at the end, so a store that overruns its
            // bounds for a while and trims itself later fails too.
            EXPECT_LE(masks.size(), bound.limits.entries);
            EXPECT_LE(masks.bytes(), bound.limits.bytes);
        }
        detail::StrokeMasks fresh;
        // After thirty different circles the first may have been dropped or may still be kept.
        // Either way it must equal the one drawn with a store that never dropped anything.
        BothWays again = paint_both(circle(0), 1.0, CAIRO_LINE_CAP_BUTT, masks);
        BothWays first = paint_both(circle(0), 1.0, CAIRO_LINE_CAP_BUTT, fresh);
        EXPECT_TRUE(same_pixels(again.masked, first.masked));
    }
}

// Draws `command` through `masks` onto `area` of `pixels`, compositing the
// mask by pixman when `direct` and by cairo otherwise; answers whether a
// mask drew it.
bool through_masks(PixelBuffer& pixels, const PixelRect& area, const DrawCommand& command,
                   detail::StrokeMasks& masks, bool direct)
{
    detail::SurfaceOnBuffer s(pixels, area);
    detail::MaskTarget target = s.target();
    // Without the image the pixman way is closed and cairo has to composite the mask.
    if (!direct)
        target.image = nullptr;
    return std::visit(
        [&](const auto& c) -> bool {
            using T = std::decay_t<decltype(c)>;
            // Has to come before the masks draw, because cairo paints a mask with whatever source
            // is in force.
            if constexpr (requires { c.color; })
                cairo_set_source_rgba(s.cr(), c.color.r, c.color.g, c.color.b, c.color.a);
            // The two fills go to `fill`, and whatever `stroke` can be called with goes there,
            // always with round caps and joins. A command that fits neither draws nothing and
            // answers false.
            if constexpr (std::is_same_v<T, draw::FillCircle> || std::is_same_v<T, draw::FillRoundedRect>)
                return masks.fill(target, c.transform, c);
            else if constexpr (requires { masks.stroke(target, c.transform, c, CAIRO_LINE_CAP_ROUND,
                                                       CAIRO_LINE_JOIN_ROUND); })
                return masks.stroke(target, c.transform, c, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
            else
                return false;
        },
        command);
}

TEST(StrokeMasks, AMaskIsCompositedAsCairoCompositesIt)
{
    // The whole buffer, and a part of it whose edges cut the masks: the
    // composite stops at the part's edges as cairo's does.
    const PixelRect areas[] = {{0, 0, side * 2, side * 2}, {9, 11, 13, 17}};
    const Affine placements[] = {Affine{1, 0, 0, 1, 6.3, 7.2}, Affine{1.5, 0, 0, 1.5, 4, 5.5},
                                 Affine{1.2, 0.9, -0.9, 1.2, 34.3, 3.6}};
    for (const Case& c : cases())
        for (const Affine& placement : placements)
            for (const PixelRect& area : areas) {
                SCOPED_TRACE(std::string(c.name) + ", area at " + std::to_string(area.x));
                DrawCommand command = c.command;
                place(command, placement);
                Canvas by_pixman(2.0);
                Canvas by_cairo(2.0);
                // A store for each way, so each makes its own mask and neither composites one the
                // other left behind.
                detail::StrokeMasks pixman_masks;
                detail::StrokeMasks cairo_masks;
                const bool drawn = through_masks(by_pixman.pixels, area, command, pixman_masks, true);
                // An outline drawn from a shorter one's mask has no way
                // through cairo: only its whole mask is compared.
                if (!through_masks(by_cairo.pixels, area, command, cairo_masks, false)) {
                    // Only rounded rectangles may be turned away by cairo here. For any other
                    // command a refusal is a failure and not a case to skip.
                    EXPECT_TRUE(std::holds_alternative<draw::StrokeRoundedRect>(command) ||
                                std::holds_alternative<draw::FillRoundedRect>(command));
                    continue;
                }
                EXPECT_TRUE(drawn);
                EXPECT_TRUE(same_pixels(by_pixman.pixels, by_cairo.pixels));
            }
}

TEST(StrokeMasks, LargeStrokesAreDrawnStraight)
{
    // Compositing a large mask's whole box would cost more than stroking
    // the outline: a ring, and a card's outline turned off the axes.
    const DrawCommand commands[] = {
        draw::StrokeCircle{Affine::scale(2), Point{70, 60}, 50, 1, ink},
        draw::StrokeRoundedRect{Affine{1.6, 1.2, -1.2, 1.6, 150, 10}, Rect{1.5, 1.5, 140.5, 100.5}, 8, 1, ink},
    };
    // The ring lies whole on the canvas of 320 pixels: centred on (140, 120), with a radius of 100
    // and a pen of 2, its box is 202 pixels square. So it is its size, and no edge cutting it,
    // that keeps it from a mask.
    for (const DrawCommand& command : commands) {
        detail::StrokeMasks masks;
        BothWays both = paint_both(command, 5.0, CAIRO_LINE_CAP_BUTT, masks);
        EXPECT_EQ(masks.size(), 0u);
        EXPECT_TRUE(same_pixels(both.straight, both.masked));
    }
}

TEST(StrokeMasks, AnOutlineOnTheAxesIsDrawnFromTheMaskOfAShortOne)
{
    // Fields, cards and list boxes of every length, outlined or filled,
    // share the mask of one short outline at the same sub-pixel place; each
    // still looks like itself drawn straight.
    struct Outline {
        const char* name;
        Affine transform;
        Rect rect;
        double radius;
        // Not used by the plates, which give 0.
        double width;
        Color color;
        // Device pixels added along the sides long enough to share.
        int longer_x;
        // Nought where the side is too short to share. The long and low outline is 9.6 high with
        // corners of 4, so only its length may change.
        int longer_y;
        // Filled instead of stroked.
        bool plate = false;
    };
    const Outline outlines[] = {
        {"a card", Affine::identity(), Rect{10.5, 8.5, 290.5, 150.5}, 12, 1, border, 7, 3},
        {"a card at 1.5", Affine{1.5, 0, 0, 1.5, 0.25, 0.75}, Rect{10.5, 8.5, 190.5, 100.5}, 12, 1, ink, 7, 3},
        {"a field at 2", Affine::scale(2), Rect{1.5, 1.5, 140.5, 20.5}, 6, 1, faint, 7, 3},
        {"long and low", Affine::identity(), Rect{3.3, 4.6, 300.1, 14.2}, 4, 1.5, ink, 7, 0},
        {"tall and narrow", Affine::identity(), Rect{3.3, 4.6, 13.1, 300.2}, 4, 1.5, ink, 0, 3},
        {"sharp corners", Affine::identity(), Rect{4, 4, 200, 120}, 0, 2, ink, 7, 3},
        {"stroke wider than its corners", Affine::identity(), Rect{6.5, 6.5, 200.5, 120.5}, 1, 5, faint, 7, 3},
        {"radius past half the side", Affine::identity(), Rect{6, 6, 250, 30}, 40, 1, ink, 7, 0},
        {"squeezed across", Affine{1.5, 0, 0, 0.75, 2.5, 3.25}, Rect{4, 4, 200, 120}, 10, 1.25, ink, 7, 3},
        {"a card's face", Affine::identity(), Rect{10.5, 8.5, 290.5, 150.5}, 12, 0, border, 7, 3, true},
        {"a translucent face at 1.5", Affine{1.5, 0, 0, 1.5, 0.25, 0.75}, Rect{10.3, 8.6, 190.5, 100.5}, 12, 0,
         faint, 7, 3, true},
        {"a selected row", Affine::identity(), Rect{3.3, 4.6, 300.1, 34.2}, 6, 0, ink, 7, 3, true},
        {"a face of sharp corners", Affine::identity(), Rect{4.25, 4, 200, 120.5}, 0, 0, ink, 7, 3, true},
    };
    for (const Outline& o : outlines) {
        SCOPED_TRACE(o.name);
        detail::StrokeMasks masks;
        auto outline = [&o](const Rect& rect) -> DrawCommand {
            if (o.plate)
                return draw::FillRoundedRect{o.transform, rect, o.radius, o.color};
            return draw::StrokeRoundedRect{o.transform, rect, o.radius, o.width, o.color};
        };
        const DrawCommand command = outline(o.rect);
        // The canvas is 320 pixels a side and holds even the longest outline after it is
        // lengthened, which then ends at 300.1 + 7 = 307.1.
        BothWays both = paint_both(command, 5.0, CAIRO_LINE_CAP_BUTT, masks);
        EXPECT_EQ(masks.size(), 1u) << "drawn through a mask";
        EXPECT_LE(largest_difference(both.straight, both.masked), 1);
        // Longer by whole pixels: the same mask.
        Rect longer = o.rect;
        // Divided by the scale of its own axis, so the far edge moves by whole device pixels and
        // keeps its sub-pixel place: 7 pixels at 1.5 are 4.67 units, and 3 pixels at 0.75 are 4.
        // Added unscaled, 7 units at 1.5 would be 10.5 pixels and ask for another mask.
        longer.right += o.longer_x / o.transform.xx;
        longer.bottom += o.longer_y / o.transform.yy;
        const DrawCommand again = outline(longer);
        BothWays other = paint_both(again, 5.0, CAIRO_LINE_CAP_BUTT, masks);
        EXPECT_EQ(masks.size(), 1u) << "the short outline's mask again";
        EXPECT_LE(largest_difference(other.straight, other.masked), 1);
    }
}

TEST(StrokeMasks, AnOutlineFarLongerThanTheWindowDrawsWhatCrossesIt)
{
    // Its corners far off both sides: the window shows its top and bottom
    // sides only, the same as for an outline a little wider than the
    // window, whatever the length repeated.
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "filled" : "outlined");
        auto outline = [filled](double half) -> DrawCommand {
            // Both lengths keep the quarter pixel, which a double still holds exactly at 4.0e8, so
            // the two outlines fall alike on the grid. At a half length of 60 the sides are at
            // -27.75 and 92.25, with the rounded corners already outside the canvas of 64.
            const Rect rect{32.0 - half + 0.25, 10.5, 32.0 + half + 0.25, 40.5};
            if (filled)
                return draw::FillRoundedRect{Affine::identity(), rect, 8, faint};
            return draw::StrokeRoundedRect{Affine::identity(), rect, 8, 1.5, ink};
        };
        detail::StrokeMasks masks;
        BothWays near = paint_both(outline(60.0), 1.0, CAIRO_LINE_CAP_BUTT, masks);
        BothWays far = paint_both(outline(4.0e8), 1.0, CAIRO_LINE_CAP_BUTT, masks);
        // The two painter's pictures are compared with each other and not with the straight ones,
        // because 4.0e8 is far outside the range of cairo's fixed-point coordinates.
        EXPECT_TRUE(same_pixels(near.masked, far.masked)) << test::first_difference(near.masked, far.masked);
    }
}

TEST(RectangleFills, AFillOnWholePixelsIsTheFillCairoMakesAndAnyOtherOneStepOffAtMost)
{
    // Filled by pixman where its edges lie on whole device pixels, inside
    // every clip: the same pixels as cairo's fill, to the last bit. Any
    // other goes through a mask like a plate with square corners (a step
    // off at most), or, cut by a clip, is filled by cairo.
    struct Fill {
        const char* name;
        draw::FillRect fill;
        std::optional<draw::PushClip> clip;
        // Whether every bit must match. False for the fills with edges between pixels and for the
        // turned one.
        bool exact = true;
    };
    const Affine none{};
    // Being on the grid is judged after the transform: 2, 4, 20, 18 at 1.5 becomes 3, 6, 30, 27,
    // whole pixels all round. The fill past the canvas counts as exact too, as does the one of no
    // area, which must leave the ground untouched.
    const Fill fills[] = {
        {"opaque", {none, Rect{4, 6, 40, 30}, ink}, std::nullopt},
        {"translucent", {none, Rect{4, 6, 40, 30}, faint}, std::nullopt},
        {"whole pixels at 1.5", {Affine::scale(1.5), Rect{2, 4, 20, 18}, border}, std::nullopt},
        {"off the pixel grid", {none, Rect{4.5, 6.25, 40.5, 30}, faint}, std::nullopt, false},
        {"a hairline off the grid", {none, Rect{3, 20.5, 60, 21.25}, ink}, std::nullopt, false},
        {"inside a clip", {none, Rect{4, 6, 40, 30}, faint}, draw::PushClip{none, Rect{2, 2, 50, 50}}},
        {"cut by a clip", {none, Rect{4, 6, 40, 30}, faint}, draw::PushClip{none, Rect{10.5, 2, 50, 20.25}}},
        {"turned", {Affine{0.8, 0.6, -0.6, 0.8, 30, 2}, Rect{4, 6, 40, 30}, ink}, std::nullopt, false},
        {"past the canvas", {none, Rect{-10, 50, 90, 90}, faint}, std::nullopt},
        {"of no area", {none, Rect{4, 6, 4, 30}, ink}, std::nullopt},
    };
    for (const Fill& f : fills) {
        SCOPED_TRACE(f.name);
        detail::StrokeMasks masks;
        BothWays both = paint_both(f.fill, 1.0, CAIRO_LINE_CAP_BUTT, masks, f.clip);
        if (f.exact)
            EXPECT_TRUE(same_pixels(both.straight, both.masked));
        else
            EXPECT_LE(largest_difference(both.straight, both.masked), 1);
    }
}

// Not-a-number fails every comparison, so a clamp made of comparisons can let it through, and
// turning it into an integer channel has no defined result in C++. That is why its outcome is
// pinned down here.
TEST(RectangleFills, AChannelThatIsNotANumberCountsAsNone)
{
    // Drawn as with that channel at nought: no alpha draws nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Hides the namespace's Case within this test.
    struct Case {
        DrawCommand fill;
        // Empty when the fill must draw nothing; the bare ground is then the picture to match.
        std::optional<DrawCommand> same_as;
    };
    const Case cases[] = {
        {draw::FillRect{Affine::identity(), Rect{4, 6, 40, 30}, Color{nan, 0.2f, 0.3f, 1.0f}},
         draw::FillRect{Affine::identity(), Rect{4, 6, 40, 30}, Color{0.0f, 0.2f, 0.3f, 1.0f}}},
        {draw::FillRect{Affine::identity(), Rect{4, 6, 40, 30}, Color{0.1f, 0.2f, 0.3f, nan}}, std::nullopt},
        {draw::FillRoundedRect{Affine::identity(), Rect{4.5, 6.5, 40.5, 30.5}, 6, Color{0.1f, 0.2f, 0.3f, nan}},
         std::nullopt},
    };
    auto painted = [](const std::optional<DrawCommand>& command) {
        Canvas canvas(1.0);
        if (command) {
            detail::SurfaceOnBuffer s(canvas.pixels);
            detail::StrokeMasks masks;
            detail::Painter painter(s, nullptr, &masks);
            painter.paint(*command);
        }
        // A member of a local object is not moved by a plain return, so the move is spelled out.
        // The surface is gone by then, its block having ended.
        return std::move(canvas.pixels);
    };
    for (const Case& c : cases) {
        const PixelBuffer got = painted(c.fill);
        const PixelBuffer wanted = painted(c.same_as);
        EXPECT_TRUE(same_pixels(got, wanted)) << test::first_difference(got, wanted);
    }
}

// A text run painted onto a canvas four times `side` across, kept or drawn
// straight, onto `area` of it when given, as a repaint draws it.
PixelBuffer paint_text(const draw::Text& run, detail::StrokeMasks& masks, std::optional<draw::PushClip> clip = {},
                       std::optional<PixelRect> area = {})
{
    Canvas canvas(4.0);
    {
        // Either arm builds the surface directly in `s`, so no surface is copied or moved.
        detail::SurfaceOnBuffer s = area ? detail::SurfaceOnBuffer(canvas.pixels, *area)
                                         : detail::SurfaceOnBuffer(canvas.pixels);
        detail::Painter painter(s, nullptr, &masks);
        if (clip)
            painter.paint(*clip);
        painter.paint(run);
    }
    return std::move(canvas.pixels);
}

// `kept` is the switch between the two ways of drawing. Runs that differ in it alone give the pair
// of pictures the tests below compare.
draw::Text text_run(std::string text, Point origin, bool kept, Color color = ink, double size = 14)
{
    TextStyle style;
    style.size = size;
    style.color = color;
    style.kept = kept;
    return draw::Text{Affine::identity(), origin, std::move(text), style};
}

// A pixel counts once however many of its channels differ. Together with largest_difference this
// tells a few pixels far off from many slightly off, which either number alone would not.
int differing_pixels(const PixelBuffer& a, const PixelBuffer& b)
{
    int count = 0;
    const std::size_t words = static_cast<std::size_t>(a.width()) * a.height();
    for (std::size_t i = 0; i < words; ++i)
        count += a.data()[i] != b.data()[i] ? 1 : 0;
    return count;
}

TEST(StrokeMasks, AKeptTextLooksLikeTheTextDrawnStraight)
{
    // "Network" has a "t" and a "w", "Security" a "t" and a "y", that share
    // a pixel which cairo covers glyph after glyph.
    const char* texts[] = {"Network", "Device Privacy & Security", "Mouse & Keyboard", "Ångström café",
                           "fficial AVAW Ty"};
    const Point origins[] = {{8, 10}, {8.37, 74.88}, {9.5, 130.5}, {7.25, 11.125}};
    const Color colors[] = {ink, border, Color{1, 1, 1, 1}};
    // The part begins 3 pixels across and 5 down, so a mask placed without allowing for the part's
    // own corner would land in the wrong spot.
    const std::optional<PixelRect> areas[] = {std::nullopt, PixelRect{3, 5, 200, 160}};
    for (const char* text : texts)
        for (const Point& origin : origins)
            for (const Color& color : colors)
                for (const auto& area : areas) {
                    SCOPED_TRACE(std::string(text) + " at " + std::to_string(origin.x) + ", " +
                                 std::to_string(origin.y) + (area ? ", a repainted part" : ""));
                    // Both runs use this store. The straight one goes first and must leave it
                    // empty, so that the one mask counted afterwards is the kept run's.
                    detail::StrokeMasks masks;
                    const PixelBuffer straight = paint_text(text_run(text, origin, false, color), masks, {}, area);
                    EXPECT_EQ(masks.size(), 0u);
                    const PixelBuffer kept = paint_text(text_run(text, origin, true, color), masks, {}, area);
                    EXPECT_EQ(masks.size(), 1u) << "drawn through a mask";
                    // Glyphs laid one over the other blend a shared pixel
                    // with two roundings; the mask, with one.
                    EXPECT_LE(differing_pixels(straight, kept), 2);
                    EXPECT_LE(largest_difference(straight, kept), 6);
                }
    // On a display of twice the density, glyphs laid out for it.
    for (const char* text : texts)
        for (const Point& origin : {Point{4, 5}, Point{4.37, 30.88}}) {
            SCOPED_TRACE(std::string(text) + " at twice the density");
            detail::StrokeMasks masks;
            draw::Text run = text_run(text, origin, false);
            // The transform scales the origin as well: (4.37, 30.88) lands at (8.74, 61.76), so
            // the sub-pixel place is that of the doubled position.
            run.transform = Affine::scale(2);
            const PixelBuffer straight = paint_text(run, masks);
            run.style.kept = true;
            const PixelBuffer kept = paint_text(run, masks);
            EXPECT_EQ(masks.size(), 1u) << "drawn through a mask";
            EXPECT_LE(differing_pixels(straight, kept), 2);
            EXPECT_LE(largest_difference(straight, kept), 6);
        }
}

TEST(StrokeMasks, AKeptTextReusesItsMaskAtTheSameSubPixelPlaceInAnyColour)
{
    // Lasts through all the rows, so `kept` counts up and the rows depend on their order.
    detail::StrokeMasks masks;
    struct Place {
        Point origin;
        Color color;
        std::size_t kept;
    };
    // Rows of a side bar: whole pixels apart, one mask; half a pixel off,
    // another.
    const Place places[] = {{{8, 10.88}, ink, 1}, {{8, 38.88}, border, 1}, {{40, 66.88}, ink, 1},
                            {{8.5, 94.88}, ink, 2}};
    // The second row changes the colour and the third moves 32 pixels across, and the count stays
    // at one. Only the half pixel of the last row asks for a new mask.
    for (const Place& p : places) {
        SCOPED_TRACE(std::to_string(p.origin.x) + ", " + std::to_string(p.origin.y));
        const PixelBuffer kept = paint_text(text_run("Bluetooth", p.origin, true, p.color), masks);
        EXPECT_EQ(masks.size(), p.kept);
        detail::StrokeMasks none;
        // Held to the last bit, where the test above lets two pixels differ. A word put here in
        // which glyphs share a pixel could fail.
        EXPECT_TRUE(same_pixels(paint_text(text_run("Bluetooth", p.origin, false, p.color), none), kept));
    }
}

TEST(StrokeMasks, AKeptTextIsDrawnStraightWhereAMaskWouldNotDo)
{
    // A clip cutting the run, a translucent colour (glyphs sharing a pixel
    // blend otherwise through one mask), and a paragraph too large to keep.
    std::string paragraph;
    // Comes to 800 characters, set at size 40 below.
    for (int i = 0; i < 40; ++i)
        paragraph += "A long line of text ";
    struct Case {
        const char* name;
        draw::Text run;
        std::optional<draw::PushClip> clip;
    };
    const Case cases[] = {
        {"cut by a clip", text_run("Device Privacy & Security", {8, 10}, true), draw::PushClip{Affine::identity(),
                                                                                            Rect{0, 0, 60, 256}}},
        {"translucent", text_run("Network", {8, 10}, true, faint), std::nullopt},
        {"too large to keep", text_run(paragraph, {0, 10}, true, ink, 40), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detail::StrokeMasks masks;
        const PixelBuffer kept = paint_text(c.run, masks, c.clip);
        EXPECT_EQ(masks.size(), 0u);
        // The same run with only the keeping turned off. As no mask was used for either, no
        // tolerance is given.
        draw::Text straight = c.run;
        straight.style.kept = false;
        EXPECT_TRUE(same_pixels(paint_text(straight, masks, c.clip), kept));
    }
    // Left whole by a clip, it is kept.
    detail::StrokeMasks masks;
    // The counterpart of the cut case: without it, a painter that stopped keeping texts under any
    // clip at all would pass. Only the count matters, so the picture is dropped.
    paint_text(text_run("Network", {8, 10}, true), masks, draw::PushClip{Affine::identity(), Rect{0, 0, 200, 100}});
    EXPECT_EQ(masks.size(), 1u);
}

} // namespace stroke_masks_test
