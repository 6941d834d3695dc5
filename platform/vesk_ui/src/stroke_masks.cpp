#include "stroke_masks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include <pango/pangocairo.h>

#include "font_setup.hpp"
#include "outline.hpp"

namespace vesk_ui::detail {

namespace {

// Lengths relative to the anchor, and the anchor's sub-pixel part, are kept
// on this grid: the same glyph drawn in another row, whose coordinates round
// differently, comes out on the same key, and a step of the grid is far
// below the 1/256 pixel cairo rounds device coordinates to.
constexpr double grid = 65536.0;
// Beyond this a coordinate no longer fits the grid's integers.
constexpr double longest = 1e9;
// The cairo surface and pixman image behind each mask, and the key.
constexpr std::size_t entry_overhead = 512;

bool on_grid(double v, std::int64_t& out)
{
    if (!std::isfinite(v) || std::abs(v) > longest)
        return false;
    out = std::llround(v * grid);
    return true;
}

double off_grid(std::int64_t v) { return static_cast<double>(v) / grid; }

std::int64_t bits_of(double v)
{
    std::int64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Writes a key, noting whether every length was one the grid holds.
struct KeyWriter {
    StrokeMasks::Key& key;
    bool fits = true;

    void word(std::int64_t v) { key.push_back(v); }
    void exact(double v) { key.push_back(bits_of(v)); }
    // The length as the mask will be made from it.
    double length(double v)
    {
        std::int64_t g = 0;
        if (!on_grid(v, g)) {
            fits = false;
            return 0.0;
        }
        key.push_back(g);
        return off_grid(g);
    }
};

} // namespace

// One stroke as a mask is made from it: placed on a whole device pixel plus
// a sub-pixel part, its outline relative to its anchor.
struct StrokeMasks::Shape {
    // A disc is a filled circle: covered, not stroked, and of no width.
    // A plate is a filled rounded rectangle. Text is covered by its glyphs.
    enum class Kind : std::uint8_t { Path, Circle, RoundedRect, Disc, Plate, Text };
    static bool filled(Kind k) { return k == Kind::Disc || k == Kind::Plate || k == Kind::Text; }

    Kind kind = Kind::Path;
    Key key;
    Affine linear;
    double width = 0.0;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    // The anchor's device position: whole pixels and the part on the grid.
    double whole_x = 0.0;
    double whole_y = 0.0;
    double part_x = 0.0;
    double part_y = 0.0;
    // The outline relative to the anchor, on the grid.
    std::vector<PathElement> elements;
    Rect rect;
    double radius = 0.0;
    // A text run's layout and its first line's top below the anchor.
    PangoLayout* layout = nullptr;
    double top = 0.0;
    // Where the outline lies relative to the anchor, before the stroke's width.
    Rect box;
    // Whether every length of the outline was one the grid holds.
    bool fits = true;

    // Starts the key with everything but the outline; false when the
    // stroke is not one to draw through a mask.
    bool begin(Kind k, const Affine& full, Point anchor, double w, cairo_line_cap_t c, cairo_line_join_t j)
    {
        kind = k;
        width = w;
        cap = c;
        join = j;
        linear = Affine{full.xx, full.yx, full.xy, full.yy, 0.0, 0.0};
        const double det = full.xx * full.yy - full.xy * full.yx;
        if ((filled(k) ? w != 0.0 : !(w > 0.0)) || !std::isfinite(w) || !std::isfinite(det) || det == 0.0)
            return false;
        Point device = full.apply(anchor);
        if (!std::isfinite(device.x) || !std::isfinite(device.y) || std::abs(device.x) > longest ||
            std::abs(device.y) > longest)
            return false;
        whole_x = std::floor(device.x);
        whole_y = std::floor(device.y);
        std::int64_t gx = std::llround((device.x - whole_x) * grid);
        std::int64_t gy = std::llround((device.y - whole_y) * grid);
        if (gx >= static_cast<std::int64_t>(grid)) {
            whole_x += 1.0;
            gx = 0;
        }
        if (gy >= static_cast<std::int64_t>(grid)) {
            whole_y += 1.0;
            gy = 0;
        }
        part_x = off_grid(gx);
        part_y = off_grid(gy);
        key.reserve(16);
        key.push_back(0);
        set_cap(c);
        for (double v : {w, full.xx, full.yx, full.xy, full.yy})
            key.push_back(bits_of(v));
        key.push_back(gx);
        key.push_back(gy);
        return true;
    }

    void set_cap(cairo_line_cap_t c)
    {
        cap = c;
        key.front() = static_cast<std::int64_t>(kind) | static_cast<std::int64_t>(cap) << 8 |
                      static_cast<std::int64_t>(join) << 16;
    }

    void trace(cairo_t* cr) const
    {
        switch (kind) {
        case Kind::Path:
            trace_path(cr, elements);
            return;
        case Kind::Circle:
        case Kind::Disc:
            trace_circle(cr, Point{0.0, 0.0}, radius);
            return;
        case Kind::RoundedRect:
        case Kind::Plate:
            trace_rounded_rect(cr, rect, radius);
            return;
        case Kind::Text:
            return;
        }
    }

    // Draws the shape onto a new mask, the context's matrix placing it.
    void cover(cairo_t* cr) const
    {
        if (kind == Kind::Text) {
            // cairo covers the glyphs here as it would cover them on the
            // window: glyphs it finds meeting are added into one mask, the
            // others laid over each other one by one.
            cairo_move_to(cr, 0.0, top);
            pango_cairo_show_layout(cr, layout);
            return;
        }
        trace(cr);
        if (filled(kind)) {
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, cap);
            cairo_set_line_join(cr, join);
            cairo_stroke(cr);
        }
    }
};

pixman_color_t source_colour(const Color& c)
{
    // A channel that is not a number counts as none, never as a value
    // converted out of range.
    auto unit = [](float v) { return v > 0.0f ? std::min(static_cast<double>(v), 1.0) : 0.0; };
    auto bits = [](double v) { return static_cast<std::uint16_t>(v * 65535.0 + 0.5); };
    const double alpha = unit(c.a);
    return pixman_color_t{bits(unit(c.r) * alpha), bits(unit(c.g) * alpha), bits(unit(c.b) * alpha), bits(alpha)};
}

bool composite_solid(const MaskTarget& target, const pixman_color_t& colour, long long x, long long y, long long w,
                     long long h)
{
    // Cut to the target first: a rectangle far longer than the window must
    // not overflow pixman's sums.
    const long long left = std::max(x, 0LL);
    const long long top = std::max(y, 0LL);
    const long long right = std::min(x + w, static_cast<long long>(pixman_image_get_width(target.image)));
    const long long bottom = std::min(y + h, static_cast<long long>(pixman_image_get_height(target.image)));
    if (right <= left || bottom <= top)
        return true;
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    if (solid == nullptr)
        return false;
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, target.image, 0, 0, 0, 0, static_cast<std::int32_t>(left),
                             static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
                             static_cast<std::int32_t>(bottom - top));
    pixman_image_unref(solid);
    return true;
}

StrokeMasks::StrokeMasks(Limits limits) : limits_(limits) {}

StrokeMasks::~StrokeMasks()
{
    for (auto& [key, entry] : entries_)
        release(entry);
}

bool StrokeMasks::composite(const MaskTarget& target, const Color& color, const Entry& entry, double left, double top,
                            const Stretch& stretch)
{
    // What cairo does for a mask in a solid colour over an image: the
    // colour, in the mask, over the pixels. Left and top are whole pixels.
    const int width = cairo_image_surface_get_width(entry.mask);
    const int height = cairo_image_surface_get_height(entry.mask);
    const int cut_x = stretch.cut_x - entry.x;
    const int cut_y = stretch.cut_y - entry.y;
    if ((stretch.x > 0 && (cut_x < 0 || cut_x >= width)) || (stretch.y > 0 && (cut_y < 0 || cut_y >= height)))
        return false;
    const pixman_color_t colour = source_colour(color);
    pixman_image_t* source = pixman_image_create_solid_fill(&colour);
    if (source == nullptr)
        return false;
    // Along each axis: the part before the cut, the cut repeated, the part
    // after it moved on by what was taken out. Without a cut, the whole.
    struct Span {
        int from = 0;
        int to = 0;
        int shift = 0;
        bool repeated = false;
    };
    struct Spans {
        std::array<Span, 3> parts;
        std::size_t count = 0;
        // Parts not repeated keep only what lies within the ink: the rest
        // covers nothing.
        Spans(int size, int taken, int at, int ink_from, int ink_to)
        {
            auto inked = [&](int from, int to, int shift) {
                parts[count++] = Span{std::max(from, ink_from), std::min(to, ink_to), shift, false};
            };
            if (taken <= 0)
                inked(0, size, 0);
            else {
                inked(0, at, 0);
                parts[count++] = Span{at, at + 1, 0, true};
                inked(at + 1, size, taken);
            }
        }
        std::span<const Span> all() const { return {parts.data(), count}; }
    };
    const Spans columns(width, stretch.x, cut_x, entry.ink_left, entry.ink_right);
    const Spans rows(height, stretch.y, cut_y, entry.ink_top, entry.ink_bottom);
    const auto* data = cairo_image_surface_get_data(entry.mask);
    const int stride = cairo_image_surface_get_stride(entry.mask);
    const long long origin_x = static_cast<std::int32_t>(left) - target.x;
    const long long origin_y = static_cast<std::int32_t>(top) - target.y;
    const long long target_width = pixman_image_get_width(target.image);
    const long long target_height = pixman_image_get_height(target.image);
    // A repeated pixel covers its rectangle evenly: the colour in that
    // coverage, composited as the mask would have composited it (pixman
    // takes the colour in eight bits and multiplies with rounding).
    auto even = [&](std::uint8_t coverage, long long x, long long y, long long w, long long h) {
        if (coverage == 0)
            return;
        auto times = [coverage](std::uint16_t channel) {
            const unsigned t = static_cast<unsigned>(channel >> 8) * coverage + 0x80u;
            return static_cast<std::uint16_t>(((t + (t >> 8)) >> 8) * 257u);
        };
        composite_solid(target, pixman_color_t{times(colour.red), times(colour.green), times(colour.blue),
                                               times(colour.alpha)},
                        x, y, w, h);
    };
    // Hands each run of one coverage along a slice of the mask on at once:
    // a card's inside is one.
    auto runs = [](int from, int to, auto coverage, auto each) {
        for (int i = from; i < to;) {
            int next = i + 1;
            while (next < to && coverage(next) == coverage(i))
                ++next;
            each(coverage(i), i, next - i);
            i = next;
        }
    };
    auto at = [&](int x, int y) { return data[static_cast<std::ptrdiff_t>(y) * stride + x]; };
    for (const Span& row : rows.all())
        for (const Span& column : columns.all()) {
            if (row.from >= row.to || column.from >= column.to)
                continue;
            const long long x = origin_x + column.from + column.shift;
            const long long y = origin_y + row.from + row.shift;
            const long long w = column.repeated ? stretch.x + 1LL : column.to - column.from;
            const long long h = row.repeated ? stretch.y + 1LL : row.to - row.from;
            if (!column.repeated && !row.repeated) {
                // A corner, as small as the mask: composited where it meets
                // the target.
                if (x < target_width && y < target_height && x + w > 0 && y + h > 0)
                    pixman_image_composite32(PIXMAN_OP_OVER, source, entry.image, target.image, 0, 0, column.from,
                                             row.from, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                             static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
            } else if (column.repeated && row.repeated) {
                even(at(column.from, row.from), x, y, w, h);
            } else if (column.repeated) {
                runs(row.from, row.to, [&](int r) { return at(column.from, r); },
                     [&](std::uint8_t coverage, int r, int n) { even(coverage, x, origin_y + r + row.shift, w, n); });
            } else {
                runs(column.from, column.to, [&](int k) { return at(k, row.from); },
                     [&](std::uint8_t coverage, int k, int n) {
                         even(coverage, origin_x + k + column.shift, y, n, h);
                     });
            }
        }
    pixman_image_unref(source);
    return true;
}

void StrokeMasks::crop_to_ink(Entry& entry)
{
    const int width = cairo_image_surface_get_width(entry.mask);
    const int height = cairo_image_surface_get_height(entry.mask);
    // Rows are whole words, their padding zero: a word at a time finds the
    // rows, a byte at a time the columns of the inked ones.
    const auto* data = cairo_image_surface_get_data(entry.mask);
    const int stride = cairo_image_surface_get_stride(entry.mask);
    int left = width;
    int right = 0;
    int top = height;
    int bottom = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        bool any = false;
        for (int word = 0; word < stride && !any; word += 4) {
            std::uint32_t w = 0;
            std::memcpy(&w, row + word, sizeof w);
            any = w != 0;
        }
        if (!any)
            continue;
        top = std::min(top, y);
        bottom = y + 1;
        int first = 0;
        while (first < left && row[first] == 0)
            ++first;
        left = std::min(left, first);
        int last = width;
        while (last > right && row[last - 1] == 0)
            --last;
        right = std::max(right, last);
    }
    if (bottom == 0) {
        entry.ink_right = entry.ink_bottom = 0;
        return;
    }
    entry.ink_left = left;
    entry.ink_top = top;
    entry.ink_right = right;
    entry.ink_bottom = bottom;
}

void StrokeMasks::release(Entry& entry)
{
    if (entry.image != nullptr)
        pixman_image_unref(entry.image);
    cairo_surface_destroy(entry.mask);
    entry.image = nullptr;
    entry.mask = nullptr;
}

std::size_t StrokeMasks::KeyHash::operator()(const Key& key) const
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::int64_t v : key)
        h ^= static_cast<std::uint64_t>(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

bool StrokeMasks::stroke(const MaskTarget& target, const Affine& full, const draw::StrokePath& c,
                         cairo_line_cap_t cap, cairo_line_join_t join, const std::optional<Rect>& room)
{
    const auto& elements = c.path.elements();
    if (elements.empty() || elements.front().kind == PathElement::Kind::Close)
        return false;
    const Point anchor = elements.front().point;
    Shape shape;
    if (!shape.begin(Shape::Kind::Path, full, anchor, c.width, cap, join))
        return false;
    shape.key.reserve(shape.key.size() + elements.size() * 6);
    shape.elements.reserve(elements.size());
    KeyWriter key{shape.key};
    std::optional<Rect> box;
    auto take = [&box](const Rect& r) { box = box ? box->united(r) : r; };
    for (const PathElement& e : elements) {
        key.word(static_cast<std::int64_t>(e.kind));
        PathElement relative;
        relative.kind = e.kind;
        if (e.kind == PathElement::Kind::Close) {
            shape.elements.push_back(relative);
            continue;
        }
        relative.point = Point{key.length(e.point.x - anchor.x), key.length(e.point.y - anchor.y)};
        if (e.kind == PathElement::Kind::Arc) {
            relative.radius = key.length(e.radius);
            relative.from = e.from;
            relative.to = e.to;
            key.exact(e.from);
            key.exact(e.to);
            const double r = std::max(relative.radius, 0.0);
            take(Rect{relative.point.x - r, relative.point.y - r, relative.point.x + r, relative.point.y + r});
        } else {
            take(Rect{relative.point.x, relative.point.y, relative.point.x, relative.point.y});
        }
        shape.elements.push_back(relative);
    }
    if (!key.fits || !box)
        return false;
    shape.box = *box;
    return draw(target, c.color, shape, room, Stretch{});
}

bool StrokeMasks::circle(const MaskTarget& target, const Color& color, bool filled, const Affine& full,
                         Point center, double radius, double width, cairo_line_cap_t cap, cairo_line_join_t join,
                         const std::optional<Rect>& room)
{
    Shape shape;
    if (!shape.begin(filled ? Shape::Kind::Disc : Shape::Kind::Circle, full, center, width, cap, join))
        return false;
    KeyWriter key{shape.key};
    shape.radius = key.length(radius);
    if (!key.fits)
        return false;
    const double r = std::max(shape.radius, 0.0);
    shape.box = Rect{-r, -r, r, r};
    return draw(target, color, shape, room, Stretch{});
}

bool StrokeMasks::stroke(const MaskTarget& target, const Affine& full, const draw::StrokeCircle& c,
                         cairo_line_cap_t cap, cairo_line_join_t join, const std::optional<Rect>& room)
{
    return circle(target, c.color, false, full, c.center, c.radius, c.width, cap, join, room);
}

bool StrokeMasks::fill(const MaskTarget& target, const Affine& full, const draw::FillCircle& c,
                       const std::optional<Rect>& room)
{
    // Nothing of no radius is drawn, straight or not: no mask is made for it.
    if (!(c.radius > 0.0))
        return false;
    return circle(target, c.color, true, full, c.center, c.radius, 0.0, CAIRO_LINE_CAP_BUTT,
                  CAIRO_LINE_JOIN_MITER, room);
}

StrokeMasks::Stretch StrokeMasks::rounded_rect(Shape& shape, const Affine& full, const Rect& rect, double radius,
                                               double width)
{
    // A card's or a field's outline is mostly straight: on the device's
    // axes, its mask is that of the same outline with its straight sides
    // shortened by whole pixels, which keeps every edge at its sub-pixel
    // place and every corner as it is, and which outlines of any length
    // share.
    Stretch stretch;
    double clamped = radius;
    const double w = rect.width();
    const double h = rect.height();
    if (full.xy == 0.0 && full.yx == 0.0 && full.xx > 0.0 && full.yy > 0.0 && w > 0.0 && h > 0.0) {
        clamped = std::clamp(radius, 0.0, std::min(w, h) / 2.0);
        // How far a corner reaches along a side: its arc, or the inner
        // edge of a stroke wider than the arc is round.
        const double corner = std::max(clamped, width / 2.0);
        // The short outline keeps this much of each straight side, so the
        // repeated column and row lie wholly on a straight stretch.
        constexpr double kept = 4.0;
        auto cut = [&](double side, double scale, double part, int& taken, int& at) {
            const double straight = (side - 2.0 * corner) * scale;
            if (!(straight >= 2.0 * kept) || straight > longest)
                return;
            taken = static_cast<int>(std::floor(straight - kept));
            at = static_cast<int>(std::ceil(part + corner * scale));
        };
        cut(w, full.xx, shape.part_x, stretch.x, stretch.cut_x);
        cut(h, full.yy, shape.part_y, stretch.y, stretch.cut_y);
    }
    KeyWriter key{shape.key};
    if (stretch.any()) {
        // The radius as the outline clamps it: the shortened sides stay
        // longer than two radii, so it clamps the same.
        shape.rect = Rect{0.0, 0.0, key.length(w - stretch.x / full.xx), key.length(h - stretch.y / full.yy)};
        shape.radius = key.length(clamped);
    } else {
        shape.rect = Rect{0.0, 0.0, key.length(w), key.length(h)};
        shape.radius = key.length(radius);
    }
    shape.fits = key.fits;
    shape.box = Rect{0.0, 0.0, std::max(shape.rect.right, 0.0), std::max(shape.rect.bottom, 0.0)};
    return stretch;
}

bool StrokeMasks::stroke(const MaskTarget& target, const Affine& full, const draw::StrokeRoundedRect& c,
                         cairo_line_cap_t cap, cairo_line_join_t join, const std::optional<Rect>& room)
{
    Shape shape;
    if (!shape.begin(Shape::Kind::RoundedRect, full, Point{c.rect.left, c.rect.top}, c.width, cap, join))
        return false;
    const Stretch stretch = rounded_rect(shape, full, c.rect, c.radius, c.width);
    if (!shape.fits)
        return false;
    // The outline is closed: the cap shows only where it has shrunk to a
    // point, so elsewhere it stays out of the key.
    const bool point = shape.rect.right <= 0.0 && shape.rect.bottom <= 0.0;
    if (point != (c.rect.width() <= 0.0 && c.rect.height() <= 0.0))
        return false;
    if (!point)
        shape.set_cap(CAIRO_LINE_CAP_BUTT);
    return draw(target, c.color, shape, room, stretch);
}

bool StrokeMasks::fill(const MaskTarget& target, const Affine& full, const draw::FillRoundedRect& c,
                       const std::optional<Rect>& room)
{
    // Nothing of no area is filled, straight or not: no mask is made for it.
    if (!(c.rect.width() > 0.0) || !(c.rect.height() > 0.0))
        return false;
    Shape shape;
    if (!shape.begin(Shape::Kind::Plate, full, Point{c.rect.left, c.rect.top}, 0.0, CAIRO_LINE_CAP_BUTT,
                     CAIRO_LINE_JOIN_MITER))
        return false;
    const Stretch stretch = rounded_rect(shape, full, c.rect, c.radius, 0.0);
    if (!shape.fits)
        return false;
    return draw(target, c.color, shape, room, stretch);
}

bool StrokeMasks::text(const MaskTarget& target, const Affine& full, const draw::Text& c, PangoLayout* layout,
                       double top, const Rect& extents, const std::optional<Rect>& room)
{
    // Laid over each other, glyphs that share a pixel blend there as a mask
    // in an opaque colour blends them; in a translucent one they do not.
    if (layout == nullptr || c.text.empty() || !(c.style.color.a >= 1.0f) || !(extents.width() >= 0.0) ||
        !(extents.height() >= 0.0))
        return false;
    // A long paragraph is drawn straight, before its text is copied into a
    // key: a run is kept only where its mask is small.
    const double scale = std::sqrt(std::abs(full.xx * full.yy - full.xy * full.yx));
    if (!((extents.width() * scale + 4.0) * (extents.height() * scale + 4.0) <=
          static_cast<double>(limits_.mask_pixels)))
        return false;
    Shape shape;
    if (!shape.begin(Shape::Kind::Text, full, c.origin, 0.0, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER))
        return false;
    // What the run is laid out from: its style's layout fields and its text,
    // eight bytes to a word.
    const auto words = layout_words(c.style);
    shape.key.reserve(shape.key.size() + words.size() + 2 + c.text.size() / 8);
    shape.key.insert(shape.key.end(), words.begin(), words.end());
    shape.key.push_back(static_cast<std::int64_t>(c.text.size()));
    for (std::size_t i = 0; i < c.text.size(); i += 8) {
        std::int64_t word = 0;
        std::memcpy(&word, c.text.data() + i, std::min<std::size_t>(8, c.text.size() - i));
        shape.key.push_back(word);
    }
    shape.layout = layout;
    shape.top = top;
    // Antialiased edges may reach a pixel past the laid-out ink.
    shape.box = extents.inset(-1.0, -1.0);
    return draw(target, c.style.color, shape, room, Stretch{});
}

bool StrokeMasks::draw(const MaskTarget& target, const Color& color, const Shape& shape,
                       const std::optional<Rect>& room, const Stretch& stretch)
{
    // A stretched mask must have its pixels to composite with.
    if (stretch.any() && target.image == nullptr)
        return false;
    auto fits = [&](double x, double y, double w, double h) {
        w += stretch.x;
        h += stretch.y;
        return !room || (room->left <= shape.whole_x + x && room->top <= shape.whole_y + y &&
                         shape.whole_x + x + w <= room->right && shape.whole_y + y + h <= room->bottom);
    };
    const Entry* entry = find(shape.key);
    Entry made;
    if (entry != nullptr && !fits(entry->x, entry->y, cairo_image_surface_get_width(entry->mask),
                                  cairo_image_surface_get_height(entry->mask)))
        return false;
    if (entry == nullptr) {
        // Round joins reach half the width past the outline, square caps
        // less than the whole width; a pixel more on each side for cairo's
        // rounding.
        const Rect reach = shape.box.inset(-shape.width, -shape.width);
        const Point corners[] = {shape.linear.apply(Point{reach.left, reach.top}),
                                 shape.linear.apply(Point{reach.right, reach.top}),
                                 shape.linear.apply(Point{reach.left, reach.bottom}),
                                 shape.linear.apply(Point{reach.right, reach.bottom})};
        double left = corners[0].x, top = corners[0].y, right = corners[0].x, bottom = corners[0].y;
        for (const Point& p : corners) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
        }
        const double x0 = std::floor(left + shape.part_x) - 1.0;
        const double y0 = std::floor(top + shape.part_y) - 1.0;
        const double w = std::ceil(right + shape.part_x) + 1.0 - x0;
        const double h = std::ceil(bottom + shape.part_y) + 1.0 - y0;
        if (!(w * h <= static_cast<double>(limits_.mask_pixels)) || !fits(x0, y0, w, h))
            return false;
        made.mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(w), static_cast<int>(h));
        if (cairo_surface_status(made.mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(made.mask);
            return false;
        }
        made.x = static_cast<int>(x0);
        made.y = static_cast<int>(y0);
        made.bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(made.mask)) * static_cast<std::size_t>(h) +
                     shape.key.size() * sizeof(std::int64_t) + entry_overhead;
        cairo_t* mc = cairo_create(made.mask);
        cairo_matrix_t m;
        cairo_matrix_init(&m, shape.linear.xx, shape.linear.yx, shape.linear.xy, shape.linear.yy, shape.part_x - x0,
                          shape.part_y - y0);
        cairo_set_matrix(mc, &m);
        shape.cover(mc);
        cairo_destroy(mc);
        cairo_surface_flush(made.mask);
        made.ink_right = static_cast<int>(w);
        made.ink_bottom = static_cast<int>(h);
        if (shape.kind == Shape::Kind::Text)
            crop_to_ink(made);
        made.image = pixman_image_create_bits(PIXMAN_a8, static_cast<int>(w), static_cast<int>(h),
                                              reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(made.mask)),
                                              cairo_image_surface_get_stride(made.mask));
        entry = keep(shape.key, made);
    }
    const Entry& use = entry != nullptr ? *entry : made;
    cairo_identity_matrix(target.cr);
    bool drawn = true;
    if (target.image != nullptr && use.image != nullptr)
        drawn = composite(target, color, use, shape.whole_x + use.x, shape.whole_y + use.y, stretch);
    else if (!stretch.any())
        cairo_mask_surface(target.cr, use.mask, shape.whole_x + use.x, shape.whole_y + use.y);
    else
        drawn = false;
    if (entry == nullptr)
        release(made);
    return drawn;
}

const StrokeMasks::Entry* StrokeMasks::find(const Key& key)
{
    auto it = entries_.find(key);
    if (it == entries_.end())
        return nullptr;
    recent_.splice(recent_.begin(), recent_, it->second.recent);
    return &it->second;
}

const StrokeMasks::Entry* StrokeMasks::keep(Key key, Entry entry)
{
    if (limits_.entries == 0 || entry.bytes > limits_.bytes)
        return nullptr;
    while (!entries_.empty() && (entries_.size() >= limits_.entries || bytes_ + entry.bytes > limits_.bytes))
        drop_oldest();
    auto [it, added] = entries_.emplace(std::move(key), entry);
    bytes_ += entry.bytes;
    recent_.push_front(&it->first);
    it->second.recent = recent_.begin();
    return &it->second;
}

void StrokeMasks::drop_oldest()
{
    auto it = entries_.find(*recent_.back());
    recent_.pop_back();
    bytes_ -= it->second.bytes;
    release(it->second);
    entries_.erase(it);
}

} // namespace vesk_ui::detail
