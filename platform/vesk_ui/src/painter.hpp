#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk_ui/raster.hpp"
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

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// Where the ink and the layout box of text runs lie relative to their
// origin, in the run's own units. Laying text out is the costly part of
// bounding a scene, and the same runs come back frame after frame.
class TextExtents {
public:
    TextExtents();
    ~TextExtents();
    TextExtents(const TextExtents&) = delete;
    TextExtents& operator=(const TextExtents&) = delete;

    Rect of(const draw::Text& run);
    // Keeps what a painter measured while it drew the run.
    void remember(const draw::Text& run, const Rect& extents);

    // The run laid out on this object's context, kept for the runs used
    // most recently: a run whose extents were just found is painted
    // without being shaped a second time.
    struct Shaped {
        PangoLayout* layout = nullptr;
        // From the run's origin to pango's first line.
        double top = 0.0;
        std::uint64_t used = 0;
    };
    const Shaped& shaped(const draw::Text& run);
    PangoContext* context() const { return context_; }

private:
    struct Key {
        std::string text;
        TextStyle style;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    static Key key_of(const draw::Text& run);

    PangoContext* context_ = nullptr;
    std::unordered_map<Key, Rect, KeyHash> known_;
    std::size_t known_bytes_ = 0; // of the texts kept as keys
    std::unordered_map<Key, Shaped, KeyHash> shaped_;
    std::uint64_t uses_ = 0;
};

// Replays commands onto one cairo context, keeping the transform groups and
// clips the commands open. Clips still open at the end are closed.
class Painter {
public:
    // `extents`, when given, lends the runs it has shaped and learns the
    // extents of every run drawn; without it the painter keeps its own.
    explicit Painter(cairo_t* cr, TextExtents* extents = nullptr);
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

    // The given extents, or ones of its own made at its first text run.
    TextExtents& extents();

    cairo_t* cr_;
    TextExtents* extents_;
    std::unique_ptr<TextExtents> own_extents_;
    std::vector<Affine> groups_;
    int clip_depth_ = 0;
};

// The extents of a configured layout placed `top` below the run's origin.
Rect layout_extents(PangoLayout* layout, double top);

} // namespace vesk_ui::detail
