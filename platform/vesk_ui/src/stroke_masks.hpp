#pragma once

#include <cairo.h>
#include <pixman.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"

typedef struct _PangoLayout PangoLayout;

// Coverage masks of small strokes (icons, the outlines of check boxes and
// radio buttons), of small filled circles, of rounded rectangles outlined
// or filled (fields, cards, selected rows), a long one through the mask of
// a short one, and of the glyphs of text runs repainted in place (the side
// bar's titles, `TextStyle::kept`).
// Stroking an icon costs cairo ten times what compositing a mask of it
// does, a text run glyph by glyph several times more, and a window draws
// the same shapes and runs frame after frame; a kept mask is composited in
// the command's colour instead.
//
// A mask is the stroke rasterised by cairo at the same sub-pixel position
// in device space, so it covers what stroking straight would have, pixel
// for pixel; composited, a pixel may land one step off (cairo blends opaque
// strokes by another rounding). Whether a stroke goes through a mask
// depends on the stroke and the clips it is drawn under, never on what is
// kept, so a repainted part of a frame matches the whole frame painted
// afresh.
namespace vesk_ui::detail {

// What a kept mask is drawn onto: the context, and the same pixels as a
// pixman image whose first pixel lies at (x, y) in device space. Through
// cairo, compositing an icon-sized mask costs several times the composite
// itself, so a mask goes straight to pixman, in the operation and colour
// cairo would have used, pixel for pixel; without the image it goes through
// cairo.
struct MaskTarget {
    cairo_t* cr = nullptr;
    pixman_image_t* image = nullptr;
    int x = 0;
    int y = 0;
};

// cairo's source colour as pixman takes it: each channel clamped to
// [0, 1], premultiplied, and rounded to 16 bits as cairo rounds it.
pixman_color_t source_colour(const Color& c);

// Composites `colour` (premultiplied, as `source_colour` gives it) over the
// rectangle at (x, y) of `target`'s image, in its own pixels, where it
// meets the image; false when pixman could not make the colour's image.
bool composite_solid(const MaskTarget& target, const pixman_color_t& colour, long long x, long long y, long long w,
                     long long h);

class StrokeMasks {
public:
    struct Limits {
        std::size_t entries = 512;
        std::size_t bytes = std::size_t{2} << 20;
        // Strokes whose mask would be larger are stroked straight: the
        // composite covers the mask's whole box, a stroke only its outline.
        std::size_t mask_pixels = 32768;
    };

    StrokeMasks() : StrokeMasks(Limits{}) {}
    explicit StrokeMasks(Limits limits);
    ~StrokeMasks();
    StrokeMasks(const StrokeMasks&) = delete;
    StrokeMasks& operator=(const StrokeMasks&) = delete;

    // Each draws the stroke onto `target` in the command's colour (the
    // context's source is set to it), `full` taking the command's
    // coordinates to the context's user space before any matrix is set on
    // it, in the cap and join in force for it. A mask is drawn only inside
    // `room` (whole pixels of that space, where no clip cuts it), when
    // given. Leaves the context's matrix at identity. Answers false, having
    // drawn nothing, for a stroke not drawn through a mask.
    bool stroke(const MaskTarget& target, const Affine& full, const draw::StrokePath& c, cairo_line_cap_t cap,
                cairo_line_join_t join, const std::optional<Rect>& room = std::nullopt);
    bool stroke(const MaskTarget& target, const Affine& full, const draw::StrokeCircle& c, cairo_line_cap_t cap,
                cairo_line_join_t join, const std::optional<Rect>& room = std::nullopt);
    bool stroke(const MaskTarget& target, const Affine& full, const draw::StrokeRoundedRect& c,
                cairo_line_cap_t cap, cairo_line_join_t join, const std::optional<Rect>& room = std::nullopt);

    // A filled circle (an icon's dot, a switch's knob) the same way: drawn
    // through a kept mask of what it covers. So is a filled rounded
    // rectangle (a card, a selected row), its straight sides as below.
    bool fill(const MaskTarget& target, const Affine& full, const draw::FillCircle& c,
              const std::optional<Rect>& room = std::nullopt);
    bool fill(const MaskTarget& target, const Affine& full, const draw::FillRoundedRect& c,
              const std::optional<Rect>& room = std::nullopt);

    // A text run laid out as `layout`, its first line `top` below the
    // run's origin, its ink and box within `extents` of the origin: drawn
    // through a kept mask of its glyphs, which cairo makes as it would lay
    // them on the window. Composited in an opaque colour, it gives what
    // drawing the run straight gives, but where two glyphs cairo lays one
    // by one share a pixel: blended once instead of twice, that pixel may
    // be a few steps off.
    bool text(const MaskTarget& target, const Affine& full, const draw::Text& c, PangoLayout* layout, double top,
              const Rect& extents, const std::optional<Rect>& room = std::nullopt);

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

    // What a mask is made from and kept under: the kind of outline, the
    // stroke's settings, the transform's linear part, the sub-pixel part of
    // the outline's anchor in device space and the outline relative to its
    // anchor, lengths on a grid far finer than cairo's own.
    using Key = std::vector<std::int64_t>;

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        cairo_surface_t* mask = nullptr;
        // The mask's pixels, for compositing without cairo.
        pixman_image_t* image = nullptr;
        // The mask's top-left corner from the anchor's whole device pixel.
        int x = 0;
        int y = 0;
        // The part of the mask composited, in its own pixels: the whole
        // mask, or for a text run what it covers (its box holds the line's
        // whole height, its glyphs less).
        int ink_left = 0;
        int ink_top = 0;
        int ink_right = 0;
        int ink_bottom = 0;
        std::size_t bytes = 0;
        std::list<const Key*>::iterator recent;
    };
    struct Shape;
    // How a long outline on the device's axes is drawn from the mask of a
    // short one: whole device pixels taken out of its straight sides, and
    // put back by repeating one column and one row of the short one's mask.
    struct Stretch {
        int x = 0;
        int y = 0;
        // The repeated column and row, in device pixels from the anchor's
        // whole pixel.
        int cut_x = 0;
        int cut_y = 0;
        bool any() const { return x > 0 || y > 0; }
    };

    // A circle stroked, or filled (a disc, of no width).
    bool circle(const MaskTarget& target, const Color& color, bool filled, const Affine& full, Point center,
                double radius, double width, cairo_line_cap_t cap, cairo_line_join_t join,
                const std::optional<Rect>& room);
    // Sets the outline of a rounded rectangle stroked `width` wide (none
    // for a fill) on `shape`, shortened where it is long; answers how.
    static Stretch rounded_rect(Shape& shape, const Affine& full, const Rect& rect, double radius, double width);
    bool draw(const MaskTarget& target, const Color& color, const Shape& shape, const std::optional<Rect>& room,
              const Stretch& stretch);
    // The mask in the colour over the target's pixels; stretched, in nine
    // parts: its corners where they fall, the repeated column and row as
    // rectangles of one coverage each. False, having drawn nothing, when
    // the cut misses the mask or pixman could not make the colour.
    static bool composite(const MaskTarget& target, const Color& color, const Entry& entry, double left, double top,
                          const Stretch& stretch);
    // Narrows the entry's ink from the whole mask to the box of what it
    // covers.
    static void crop_to_ink(Entry& entry);
    static void release(Entry& entry);
    const Entry* find(const Key& key);
    // Keeps `entry`, making room first; answers null when it is too large
    // to keep (the caller then owns its mask).
    const Entry* keep(Key key, Entry entry);
    void drop_oldest();

    Limits limits_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    // The keys, most recently used first.
    std::list<const Key*> recent_;
    std::size_t bytes_ = 0;
};

} // namespace vesk_ui::detail
