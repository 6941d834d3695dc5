#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shaped_runs.hpp"
#include "vesk_ui/raster.hpp"
#include "stroke_masks.hpp"
#include "vesk_ui/scene.hpp"

// The cairo side of the rasteriser: replays scene commands onto a cairo
// context. Whole frames and repaints of parts of a frame go through the same
// code, so both give the same pixels.
namespace vesk_ui::detail {

// A cairo context drawing straight into a pixel buffer, or into one
// rectangle of it in the buffer's own coordinates. A rectangle is its own
// surface rather than a clip: cairo blends clipped drawing by another path,
// whose rounding can leave a pixel one step off the whole frame's.
class SurfaceOnBuffer {
public:
    explicit SurfaceOnBuffer(PixelBuffer& target);
    SurfaceOnBuffer(PixelBuffer& target, const PixelRect& area);
    ~SurfaceOnBuffer();
    SurfaceOnBuffer(const SurfaceOnBuffer&) = delete;
    SurfaceOnBuffer& operator=(const SurfaceOnBuffer&) = delete;

    cairo_t* cr() const { return cr_; }
    // The context together with the same pixels as a pixman image.
    MaskTarget target() const { return MaskTarget{cr_, image_, x_, y_}; }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    pixman_image_t* image_ = nullptr;
    // Where the surface's first pixel lies in the buffer.
    int x_ = 0;
    int y_ = 0;
};

// Where the ink and the layout box of text runs lie relative to their
// origin, in the run's own units, and the runs laid out as they are painted.
// Laying text out is the costly part of bounding a scene, and the same runs
// come back frame after frame.
class TextExtents {
public:
    TextExtents();
    // Lays out runs painted without scaling or rotation on `measured`, the
    // layouts measuring made: on the painter's own context they would come
    // out the same, both contexts being new_text_context()'s on image
    // surfaces. Under any other linear transform the painter's context takes
    // the cairo matrix and lays out its runs itself.
    explicit TextExtents(std::shared_ptr<ShapedRuns> measured);
    ~TextExtents();
    TextExtents(const TextExtents&) = delete;
    TextExtents& operator=(const TextExtents&) = delete;

    // Bounds a run laid out as the last run painted was.
    Rect of(const draw::Text& run);
    // Keeps what a painter measured while it drew the run.
    void remember(const draw::Text& run, const Rect& extents);

    // The run laid out for painting on `cr` under its current matrix: a run
    // whose extents were just found is painted without being shaped again.
    // The layout stays valid until the next call.
    ShapedRuns::Run shaped_for(cairo_t* cr, const draw::Text& run);

private:
    struct Key {
        std::string text;
        TextStyle style;
    };
    // A run looked up where it lies, without copying its text.
    struct KeyView {
        std::string_view text;
        const TextStyle* style;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const Key& key) const;
        std::size_t operator()(const KeyView& key) const;
    };
    // The colour moves no ink: runs differing only in it are one.
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const;
        bool operator()(const KeyView& a, const Key& b) const;
        bool operator()(const Key& a, const KeyView& b) const { return (*this)(b, a); }
    };
    static Key key_of(const draw::Text& run);
    ShapedRuns::Run shaped(const draw::Text& run);

    ShapedRuns own_;
    std::shared_ptr<ShapedRuns> measured_;
    // The last run was painted on an image surface without scaling or
    // rotation: the own context is, or would be, the measuring one's twin.
    bool plain_ = true;
    // The linear part of the matrix the own context last took from an image
    // surface; none after another kind of surface. Taking a matrix marks
    // every layout on the context for laying out again, even the same one.
    std::optional<std::array<double, 4>> own_matrix_ = std::array<double, 4>{1.0, 0.0, 0.0, 1.0};
    std::unordered_map<Key, Rect, KeyHash, KeyEqual> known_;
    std::size_t known_bytes_ = 0; // of the texts kept as keys
};

// Replays commands onto one cairo context, keeping the transform groups and
// clips the commands open. Clips still open at the end are closed.
class Painter {
public:
    // `extents`, when given, lends the runs it has shaped and learns the
    // extents of every run drawn; `masks` lends the strokes kept as masks
    // and keeps those drawn. Without them the painter keeps its own.
    // Every painter draws on a surface over a pixel buffer, so kept masks
    // are composited the same way in every frame and every repaint.
    explicit Painter(const SurfaceOnBuffer& surface, TextExtents* extents = nullptr, StrokeMasks* masks = nullptr);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void paint(const DrawCommand& command) { std::visit(*this, command); }
    // For a command left out of a repaint: opens or closes its group or
    // clip, and leaves the stroke settings (cap, join) that drawing it would
    // have left for the commands after it.
    void pass_over(const DrawCommand& command);

    void operator()(const draw::FillRect& c);
    void operator()(const draw::FillRoundedRect& c);
    void operator()(const draw::StrokeRoundedRect& c);
    void operator()(const draw::Line& c);
    void operator()(const draw::FillCircle& c);
    void operator()(const draw::StrokeCircle& c);
    void operator()(const draw::StrokePath& c);
    void operator()(const draw::FillPath& c);
    void operator()(const draw::Text& c);
    void operator()(const draw::DrawImage& c);
    void operator()(const draw::PushClip& c);
    void operator()(const draw::PopClip& c);
    void operator()(const draw::PushTransform& c);
    void operator()(const draw::PopTransform& c);

private:
    void use(const Affine& t);
    // Draws the stroke through its kept mask where the open clips leave
    // the mask whole; answers false where the caller must stroke it.
    template <typename Stroke>
    bool through_mask(const Affine& full, const Stroke& command, cairo_line_cap_t cap, cairo_line_join_t join);
    // The same for a filled circle or rounded rectangle.
    template <typename Fill>
    bool through_mask(const Affine& full, const Fill& command);
    // Fills a rectangle whose edges lie on whole device pixels without
    // cairo; false, having drawn nothing, for any other.
    bool fill_whole_pixels(const Affine& full, const draw::FillRect& c);
    // Where a mask may be drawn under the open clips; false when a clip
    // that is no rectangle is open.
    bool mask_room(std::optional<Rect>& room) const;

    // The given extents, or ones of its own made at its first text run.
    TextExtents& extents();
    StrokeMasks& masks();

    MaskTarget target_;
    cairo_t* cr_;
    TextExtents* extents_;
    std::unique_ptr<TextExtents> own_extents_;
    StrokeMasks* masks_;
    std::unique_ptr<StrokeMasks> own_masks_;
    std::vector<Affine> groups_;
    // For each open clip, the device pixels it covers whole; none for a
    // clip that is no rectangle on the device.
    std::vector<std::optional<Rect>> clips_;
};

// The extents of a configured layout placed `top` below the run's origin.
Rect layout_extents(PangoLayout* layout, double top);

} // namespace vesk_ui::detail
