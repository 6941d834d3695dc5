/*
 * Replays scene commands onto a cairo context over a pixel buffer. A drawing command's matrix is
 * the top of a stack of groups times its own transform; pushes and pops change that stack and a
 * parallel record of the open clips. Several shapes first try a cheaper route, a solid composite
 * or a kept mask, and fall back on cairo when it answers false. Text goes through a cache that
 * hands out laid-out runs and remembers their extents. Line cap and join persist in the context
 * between commands, so order matters even for commands that are skipped.
 */
#include "painter.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <variant>

#include "font_setup.hpp"
#include "outline.hpp"

namespace vesk_ui::detail {

SurfaceOnBuffer::SurfaceOnBuffer(PixelBuffer& target)
    : SurfaceOnBuffer(target, PixelRect{0, 0, target.width(), target.height()})
{
}

SurfaceOnBuffer::SurfaceOnBuffer(PixelBuffer& target, const PixelRect& area)
{
    // The surface starts at the area's first pixel but keeps the whole buffer's stride, so a step
    // of one row lands in the same columns of the next buffer row. In a buffer 100 pixels wide, an
    // area at (10, 2) starts at pixel 210. The area must lie inside the buffer.
    auto* first = reinterpret_cast<unsigned char*>(target.data() + static_cast<std::ptrdiff_t>(area.y) * target.width() +
                                                   area.x);
    surface_ = cairo_image_surface_create_for_data(first, CAIRO_FORMAT_ARGB32, area.width, area.height,
                                                   target.stride_bytes());
    // Drawing goes on using buffer coordinates: with the area at (10, 2), buffer point (10, 2)
    // falls on the surface's own pixel (0, 0).
    cairo_surface_set_device_offset(surface_, -area.x, -area.y);
    cr_ = cairo_create(surface_);
    // Cairo and pixman work on the same memory without a copy, so the buffer must outlive this
    // object and keep its storage in place.
    image_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, area.width, area.height, reinterpret_cast<std::uint32_t*>(first),
                                      target.stride_bytes());
    x_ = area.x;
    y_ = area.y;
}

SurfaceOnBuffer::~SurfaceOnBuffer()
{
    if (image_ != nullptr)
        pixman_image_unref(image_);
    cairo_destroy(cr_);
    // Pending drawing has to reach the buffer before its owner reads the pixels.
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
}

namespace {

void set_matrix(cairo_t* cr, const Affine& a)
{
    cairo_matrix_t m;
    // cairo takes the linear part column by column, so yx comes before xy; swapping them would
    // turn rotations the other way.
    cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
    cairo_set_matrix(cr, &m);
}

void set_color(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

} // namespace

// Joins both boxes because neither holds the other for sure: slanted glyphs can ink outside the
// logical box, and spaces have logical width without ink.
Rect layout_extents(PangoLayout* layout, double top)
{
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_get_extents(layout, &ink, &logical);
    auto units = [](int v) { return static_cast<double>(v) / PANGO_SCALE; };
    Rect inked{units(ink.x), units(ink.y), units(ink.x + ink.width), units(ink.y + ink.height)};
    Rect boxed{units(logical.x), units(logical.y), units(logical.x + logical.width), units(logical.y + logical.height)};
    return inked.united(boxed).translated(0.0, top);
}

namespace {
// Room for the texts of many windows' worth of runs.
constexpr std::size_t text_budget = 1u << 20;
} // namespace

TextExtents::TextExtents() = default;

TextExtents::TextExtents(std::shared_ptr<ShapedRuns> measured) : measured_(std::move(measured)) {}

TextExtents::~TextExtents() = default;

TextExtents::Key TextExtents::key_of(const draw::Text& run)
{
    Key key{run.text, run.style};
    // The colour moves no ink.
    key.style.color = Color{};
    return key;
}

std::size_t TextExtents::KeyHash::operator()(const Key& key) const { return layout_hash(key.text, key.style); }

// A view carries the run's real colour while a stored key carries the default one, so a lookup
// finds its key only as long as layout_hash and same_layout give the same answer for both.
std::size_t TextExtents::KeyHash::operator()(const KeyView& key) const { return layout_hash(key.text, *key.style); }

bool TextExtents::KeyEqual::operator()(const Key& a, const Key& b) const
{
    return a.text == b.text && same_layout(a.style, b.style);
}

bool TextExtents::KeyEqual::operator()(const KeyView& a, const Key& b) const
{
    return a.text == b.text && same_layout(*a.style, b.style);
}

// A hit returns the stored box without touching pango. A miss lays the run out on the side that
// the last shaped_for call chose and stores the result.
Rect TextExtents::of(const draw::Text& run)
{
    if (auto it = known_.find(KeyView{run.text, &run.style}); it != known_.end())
        return it->second;
    const ShapedRuns::Run laid = shaped(run);
    Rect extents = layout_extents(laid.layout, laid.top);
    remember(run, extents);
    return extents;
}

ShapedRuns::Run TextExtents::shaped(const draw::Text& run)
{
    if (plain_ && measured_)
        return measured_->get(run.text, run.style);
    // The sizes before and after are compared so that the other side's limit moves only when this
    // one changed: with a limit of 500 and a size of 120 here, it becomes 380.
    const std::size_t before = own_.size();
    const ShapedRuns::Run laid = own_.get(run.text, run.style);
    // The runs kept on both sides stay within what one side kept alone.
    if (measured_ && own_.size() != before)
        measured_->set_limit(own_.limit() - own_.size());
    return laid;
}

ShapedRuns::Run TextExtents::shaped_for(cairo_t* cr, const draw::Text& run)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The translation is left out, so merely moving a run does not make the own context take a new
    // matrix.
    const std::array<double, 4> linear{m.xx, m.yx, m.xy, m.yy};
    // An image surface's font options are the same whatever its size: the
    // painter sets the same options on every cairo context it draws on.
    const bool image = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
    // The comparison is exact: a scale of 2 or a quarter turn makes the run non-plain, and it is
    // then laid out on the own context.
    plain_ = image && linear == std::array<double, 4>{1.0, 0.0, 0.0, 1.0};
    if (!(plain_ && measured_) && !(image && own_matrix_ == linear)) {
        pango_cairo_update_context(cr, own_.context());
        own_matrix_ = image ? std::optional(linear) : std::nullopt;
    }
    return shaped(run);
}

// The entry is added after any clearing, so a text longer than the whole budget is still kept,
// until the next call empties the cache again.
void TextExtents::remember(const draw::Text& run, const Rect& extents)
{
    // A window shows a few hundred runs; a cache far beyond that holds
    // texts that are long gone. Its size counts in bytes too: a long text
    // typed into comes back as a new run with every keystroke.
    if (known_.size() > 8192 || known_bytes_ + run.text.size() > text_budget) {
        known_.clear();
        known_bytes_ = 0;
    }
    // Only a new key adds its length. Counting an overwritten one again would inflate the total
    // and clear the cache too early.
    if (known_.insert_or_assign(key_of(run), extents).second)
        known_bytes_ += run.text.size();
}

Painter::Painter(const SurfaceOnBuffer& surface, TextExtents* extents, StrokeMasks* masks)
    : target_(surface.target()), cr_(target_.cr), extents_(extents), masks_(masks)
{
    // This bottom entry stays for the painter's lifetime, so groups_.back() is valid with no group
    // open.
    groups_.push_back(Affine::identity());
    cairo_font_options_t* options = new_font_options();
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
}

// Each open clip holds one cairo_save, undone here. The surface's context must therefore outlive
// the painter.
Painter::~Painter()
{
    for (std::size_t i = 0; i < clips_.size(); ++i)
        cairo_restore(cr_);
}

TextExtents& Painter::extents()
{
    if (extents_ == nullptr) {
        own_extents_ = std::make_unique<TextExtents>();
        extents_ = own_extents_.get();
    }
    return *extents_;
}

StrokeMasks& Painter::masks()
{
    if (masks_ == nullptr) {
        own_masks_ = std::make_unique<StrokeMasks>();
        masks_ = own_masks_.get();
    }
    return *masks_;
}

// Folds the open clips into one rectangle: spans of 0 to 100 and 50 to 200 leave 50 to 100. With
// no clip open `room` stays empty, which means no limit rather than no space. Callers pass it in
// empty, since a value already there would be intersected too, and ignore it when the answer is
// false.
bool Painter::mask_room(std::optional<Rect>& room) const
{
    // A clip cuts a shape drawn straight along its outline and a mask by
    // the coverage of its edge pixels: a mask is used only where no clip
    // cuts it.
    for (const std::optional<Rect>& clip : clips_) {
        if (!clip)
            return false;
        room = room ? room->intersect(*clip) : *clip;
    }
    return true;
}

template <typename Stroke>
bool Painter::through_mask(const Affine& full, const Stroke& command, cairo_line_cap_t cap, cairo_line_join_t join)
{
    std::optional<Rect> room;
    // The masks are asked only once the clips allow it; false from either side leaves the stroke
    // to the caller.
    return mask_room(room) && masks().stroke(target_, full, command, cap, join, room);
}

template <typename Fill>
bool Painter::through_mask(const Affine& full, const Fill& command)
{
    std::optional<Rect> room;
    return mask_room(room) && masks().fill(target_, full, command, room);
}

bool Painter::fill_whole_pixels(const Affine& full, const draw::FillRect& c)
{
    // A rectangle on whole device pixels covers each of its pixels whole:
    // cairo composites the colour over them as pixman does here, at a
    // fraction of the cost of a call through cairo.
    if (target_.image == nullptr || full.xy != 0.0 || full.yx != 0.0)
        return false;
    // A mirroring transform swaps the corners, hence the sorting below: with xx = -1, edges 10 and
    // 30 map to -10 and -30, giving a span from -30 to -10.
    const Point a = full.apply(Point{c.rect.left, c.rect.top});
    const Point b = full.apply(Point{c.rect.right, c.rect.bottom});
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x, b.x);
    const double bottom = std::max(a.y, b.y);
    constexpr double limit = 1 << 24;
    // The negated comparison also turns away NaN, and the bound keeps the casts to long long in
    // range. An edge at 12.5 fails the floor test.
    for (double v : {left, top, right, bottom})
        if (!(std::abs(v) <= limit) || v != std::floor(v))
            return false;
    // Inside every open clip, where each covers whole pixels too.
    std::optional<Rect> room;
    if (!mask_room(room))
        return false;
    // A rectangle reaching outside the room is not cropped here but left to the other routes.
    if (room && !(room->left <= left && room->top <= top && right <= room->right && bottom <= room->bottom))
        return false;
    // Subtracting the target's origin turns buffer coordinates into the image's: for an area
    // starting at x = 10, a left edge of 12 becomes 2.
    return composite_solid(target_, source_colour(c.color), static_cast<long long>(left) - target_.x,
                           static_cast<long long>(top) - target_.y, static_cast<long long>(right - left),
                           static_cast<long long>(bottom - top));
}

void Painter::operator()(const draw::FillRect& c)
{
    const Affine full = groups_.back() * c.transform;
    if (fill_whole_pixels(full, c))
        return;
    // Off whole pixels, a rectangle is a plate with square corners.
    set_color(cr_, c.color);
    if (through_mask(full, draw::FillRoundedRect{c.transform, c.rect, 0.0, c.color}))
        return;
    use(c.transform);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, c.rect.left, c.rect.top, c.rect.width(), c.rect.height());
    cairo_fill(cr_);
}

void Painter::operator()(const draw::FillRoundedRect& c)
{
    set_color(cr_, c.color);
    if (through_mask(groups_.back() * c.transform, c))
        return;
    use(c.transform);
    trace_rounded_rect(cr_, c.rect, c.radius);
    cairo_fill(cr_);
}

void Painter::operator()(const draw::StrokeRoundedRect& c)
{
    set_color(cr_, c.color);
    // cairo reads the width in the user space in force when it strokes, so it can be set before
    // the matrix.
    cairo_set_line_width(cr_, c.width);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    const Affine full = groups_.back() * c.transform;
    if (through_mask(full, c, cairo_get_line_cap(cr_), CAIRO_LINE_JOIN_ROUND))
        return;
    // The matrix is set after the mask attempt, which may have left a different one behind.
    set_matrix(cr_, full);
    trace_rounded_rect(cr_, c.rect, c.radius);
    cairo_stroke(cr_);
}

void Painter::operator()(const draw::Line& c)
{
    use(c.transform);
    cairo_new_path(cr_);
    cairo_move_to(cr_, c.from.x, c.from.y);
    cairo_line_to(cr_, c.to.x, c.to.y);
    set_color(cr_, c.color);
    cairo_set_line_width(cr_, c.width);
    // The cap stays in force for later strokes that set none, such as StrokeCircle.
    cairo_set_line_cap(cr_, cairo_cap(c.cap));
    cairo_stroke(cr_);
}

void Painter::operator()(const draw::FillCircle& c)
{
    set_color(cr_, c.color);
    if (through_mask(groups_.back() * c.transform, c))
        return;
    use(c.transform);
    trace_circle(cr_, c.center, c.radius);
    cairo_fill(cr_);
}

void Painter::operator()(const draw::StrokeCircle& c)
{
    set_color(cr_, c.color);
    cairo_set_line_width(cr_, c.width);
    const Affine full = groups_.back() * c.transform;
    // trace_circle leaves its contour open, so the ends meeting at angle 0 take the cap an earlier
    // command left. Cap and join are read back from the context so that the mask is made with the
    // same settings as a direct stroke.
    if (through_mask(full, c, cairo_get_line_cap(cr_), cairo_get_line_join(cr_)))
        return;
    set_matrix(cr_, full);
    trace_circle(cr_, c.center, c.radius);
    cairo_stroke(cr_);
}

void Painter::operator()(const draw::StrokePath& c)
{
    set_color(cr_, c.color);
    cairo_set_line_width(cr_, c.width);
    cairo_set_line_cap(cr_, cairo_cap(c.cap));
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    const Affine full = groups_.back() * c.transform;
    if (through_mask(full, c, cairo_cap(c.cap), CAIRO_LINE_JOIN_ROUND))
        return;
    set_matrix(cr_, full);
    trace_path(cr_, c.path);
    cairo_stroke(cr_);
}

void Painter::operator()(const draw::FillPath& c)
{
    use(c.transform);
    trace_path(cr_, c.path);
    set_color(cr_, c.color);
    // Under the winding rule, overlapping parts that run the same way stay filled; even-odd would
    // leave holes there.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

void Painter::operator()(const draw::Text& c)
{
    // shaped_for reads the matrix from the context, so it must be set first.
    use(c.transform);
    // The run as it was laid out to find its extents.
    TextExtents& known = extents();
    const ShapedRuns::Run laid = known.shaped_for(cr_, c);
    const Rect extents = layout_extents(laid.layout, laid.top);
    set_color(cr_, c.style.color);
    std::optional<Rect> room;
    if (!(c.style.kept && mask_room(room) &&
          masks().text(target_, groups_.back() * c.transform, c, laid.layout, laid.top, extents, room))) {
        // A mask that was not drawn may have left the matrix at identity.
        use(c.transform);
        cairo_new_path(cr_);
        // pango draws from the layout's top left corner: an origin at y = 100 with a top of -12
        // starts at 88.
        cairo_move_to(cr_, c.origin.x, c.origin.y + laid.top);
        pango_cairo_show_layout(cr_, laid.layout);
    }
    known.remember(c, extents);
}

void Painter::operator()(const draw::DrawImage& c)
{
    // Four bytes per pixel are needed, so a 2 by 3 image with fewer than 24 is skipped rather than
    // read past its end.
    if (!c.image || c.image->width <= 0 || c.image->height <= 0 ||
        c.image->rgba.size() < static_cast<std::size_t>(c.image->width) * c.image->height * 4)
        return;
    const Image& img = *c.image;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
            std::uint32_t a = p[3];
            // cairo wants premultiplied colour. The 127 rounds to nearest: 200 at alpha 128 gives
            // 25727 / 255 = 100, and alpha 255 leaves the value unchanged.
            auto pm = [a](std::uint32_t v) { return (v * a + 127) / 255; };
            row[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    use(c.transform);
    cairo_save(cr_);
    cairo_translate(cr_, c.dest.left, c.dest.top);
    cairo_scale(cr_, c.dest.width() / img.width, c.dest.height() / img.height);
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    // Edge pixels extend to the border instead of fading into it.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr_, 0, 0, img.width, img.height);
    cairo_fill(cr_);
    // Restoring also drops the context's hold on the image as its source, so the destroy below can
    // free it.
    cairo_restore(cr_);
    cairo_surface_destroy(surface);
}

void Painter::operator()(const draw::PushClip& c)
{
    // The save covers line cap and join as well as the clip, so settings made inside the clip are
    // undone by its pop.
    cairo_save(cr_);
    const Affine full = groups_.back() * c.transform;
    set_matrix(cr_, full);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, c.rect.left, c.rect.top, c.rect.width(), c.rect.height());
    cairo_clip(cr_);
    std::optional<Rect> whole;
    if (full.xy == 0.0 && full.yx == 0.0) {
        const Point a = full.apply(Point{c.rect.left, c.rect.top});
        const Point b = full.apply(Point{c.rect.right, c.rect.bottom});
        // An edge this close to a pixel's is on it for cairo, which keeps
        // coordinates to 1/256 pixel.
        constexpr double on_edge = 1.0 / 1024.0;
        // Rounding inward keeps only pixels the clip covers whole: 10.4 to 20.6 becomes 11 to 20.
        // A sliver from 10.4 to 10.6 becomes 11 to 10, in which no rectangle fits.
        whole = Rect{std::ceil(std::min(a.x, b.x) - on_edge), std::ceil(std::min(a.y, b.y) - on_edge),
                     std::floor(std::max(a.x, b.x) + on_edge), std::floor(std::max(a.y, b.y) + on_edge)};
    }
    // A rotated or skewed clip is recorded as an empty entry, which keeps the pops matched to the
    // saves and bars masks while it is open.
    clips_.push_back(whole);
}

void Painter::operator()(const draw::PopClip&)
{
    // An unbalanced pop is ignored rather than undoing someone else's clip.
    if (clips_.empty())
        return;
    cairo_restore(cr_);
    clips_.pop_back();
}

// Groups are stored already multiplied, so drawing needs only the top one.
void Painter::operator()(const draw::PushTransform& c) { groups_.push_back(groups_.back() * c.transform); }

void Painter::operator()(const draw::PopTransform&)
{
    if (groups_.size() > 1)
        groups_.pop_back();
}

// Colour and line width need no replay, because every command that uses them sets its own. Only
// cap and join can leak into a later stroke.
void Painter::pass_over(const DrawCommand& command)
{
    if (const auto* line = std::get_if<draw::Line>(&command)) {
        cairo_set_line_cap(cr_, cairo_cap(line->cap));
    } else if (const auto* path = std::get_if<draw::StrokePath>(&command)) {
        cairo_set_line_cap(cr_, cairo_cap(path->cap));
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    } else if (std::holds_alternative<draw::StrokeRoundedRect>(command)) {
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    } else if (std::holds_alternative<draw::PushClip>(command) || std::holds_alternative<draw::PopClip>(command) ||
               std::holds_alternative<draw::PushTransform>(command) ||
               std::holds_alternative<draw::PopTransform>(command)) {
        paint(command);
    }
}

void Painter::use(const Affine& t) { set_matrix(cr_, groups_.back() * t); }

} // namespace vesk_ui::detail
