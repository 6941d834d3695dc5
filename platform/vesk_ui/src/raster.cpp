#include "vesk_ui/raster.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "atomic_file/atomic_file.hpp"
#include "font_setup.hpp"

namespace vesk_ui {

PixelBuffer::PixelBuffer(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u)
{
}

Rgba8 PixelBuffer::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {};
    std::uint32_t v = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    auto a = static_cast<std::uint8_t>(v >> 24);
    auto unpremultiply = [a](std::uint32_t c) -> std::uint8_t {
        if (a == 0)
            return 0;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return Rgba8{unpremultiply((v >> 16) & 0xff), unpremultiply((v >> 8) & 0xff), unpremultiply(v & 0xff), a};
}

namespace {

struct SurfaceOnBuffer {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    explicit SurfaceOnBuffer(PixelBuffer& target)
    {
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target.data()),
                                                      CAIRO_FORMAT_ARGB32, target.width(), target.height(),
                                                      target.stride_bytes());
        cr = cairo_create(surface);
    }
    ~SurfaceOnBuffer()
    {
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }
    SurfaceOnBuffer(const SurfaceOnBuffer&) = delete;
    SurfaceOnBuffer& operator=(const SurfaceOnBuffer&) = delete;
};

void set_matrix(cairo_t* cr, const Affine& a)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
    cairo_set_matrix(cr, &m);
}

void set_color(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void rounded_rect_path(cairo_t* cr, const Rect& r, double radius)
{
    double w = std::max(r.width(), 0.0);
    double h = std::max(r.height(), 0.0);
    double rad = std::clamp(radius, 0.0, std::min(w, h) / 2.0);
    cairo_new_path(cr);
    if (rad <= 0.0) {
        cairo_rectangle(cr, r.left, r.top, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.left + w - rad, r.top + rad, rad, -M_PI / 2.0, 0.0);
    cairo_arc(cr, r.left + w - rad, r.top + h - rad, rad, 0.0, M_PI / 2.0);
    cairo_arc(cr, r.left + rad, r.top + h - rad, rad, M_PI / 2.0, M_PI);
    cairo_arc(cr, r.left + rad, r.top + rad, rad, M_PI, 3.0 * M_PI / 2.0);
    cairo_close_path(cr);
}

cairo_line_cap_t cap_of(LineCap cap)
{
    switch (cap) {
    case LineCap::Butt:
        return CAIRO_LINE_CAP_BUTT;
    case LineCap::Round:
        return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square:
        return CAIRO_LINE_CAP_SQUARE;
    }
    return CAIRO_LINE_CAP_ROUND;
}

void trace_path(cairo_t* cr, const Path& path)
{
    cairo_new_path(cr);
    for (const PathElement& e : path.elements()) {
        switch (e.kind) {
        case PathElement::Kind::Move:
            cairo_move_to(cr, e.point.x, e.point.y);
            break;
        case PathElement::Kind::Line:
            cairo_line_to(cr, e.point.x, e.point.y);
            break;
        case PathElement::Kind::Arc:
            if (e.to >= e.from)
                cairo_arc(cr, e.point.x, e.point.y, std::max(e.radius, 0.0), e.from, e.to);
            else
                cairo_arc_negative(cr, e.point.x, e.point.y, std::max(e.radius, 0.0), e.from, e.to);
            break;
        case PathElement::Kind::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

class Painter {
public:
    Painter(cairo_t* cr) : cr_(cr), text_context_(detail::new_text_context()), layout_(pango_layout_new(text_context_))
    {
        groups_.push_back(Affine::identity());
        cairo_font_options_t* options = detail::new_font_options();
        cairo_set_font_options(cr_, options);
        cairo_font_options_destroy(options);
    }
    ~Painter()
    {
        while (clip_depth_ > 0) {
            cairo_restore(cr_);
            --clip_depth_;
        }
        g_object_unref(layout_);
        g_object_unref(text_context_);
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void operator()(const draw::FillRect& c)
    {
        use(c.transform);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, c.rect.left, c.rect.top, c.rect.width(), c.rect.height());
        set_color(cr_, c.color);
        cairo_fill(cr_);
    }
    void operator()(const draw::FillRoundedRect& c)
    {
        use(c.transform);
        rounded_rect_path(cr_, c.rect, c.radius);
        set_color(cr_, c.color);
        cairo_fill(cr_);
    }
    void operator()(const draw::StrokeRoundedRect& c)
    {
        use(c.transform);
        rounded_rect_path(cr_, c.rect, c.radius);
        set_color(cr_, c.color);
        cairo_set_line_width(cr_, c.width);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr_);
    }
    void operator()(const draw::Line& c)
    {
        use(c.transform);
        cairo_new_path(cr_);
        cairo_move_to(cr_, c.from.x, c.from.y);
        cairo_line_to(cr_, c.to.x, c.to.y);
        set_color(cr_, c.color);
        cairo_set_line_width(cr_, c.width);
        cairo_set_line_cap(cr_, cap_of(c.cap));
        cairo_stroke(cr_);
    }
    void operator()(const draw::FillCircle& c)
    {
        use(c.transform);
        cairo_new_path(cr_);
        cairo_arc(cr_, c.center.x, c.center.y, std::max(c.radius, 0.0), 0.0, 2.0 * M_PI);
        set_color(cr_, c.color);
        cairo_fill(cr_);
    }
    void operator()(const draw::StrokeCircle& c)
    {
        use(c.transform);
        cairo_new_path(cr_);
        cairo_arc(cr_, c.center.x, c.center.y, std::max(c.radius, 0.0), 0.0, 2.0 * M_PI);
        set_color(cr_, c.color);
        cairo_set_line_width(cr_, c.width);
        cairo_stroke(cr_);
    }
    void operator()(const draw::StrokePath& c)
    {
        use(c.transform);
        trace_path(cr_, c.path);
        set_color(cr_, c.color);
        cairo_set_line_width(cr_, c.width);
        cairo_set_line_cap(cr_, cap_of(c.cap));
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr_);
    }
    void operator()(const draw::FillPath& c)
    {
        use(c.transform);
        trace_path(cr_, c.path);
        set_color(cr_, c.color);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr_);
    }
    void operator()(const draw::Text& c)
    {
        use(c.transform);
        pango_cairo_update_context(cr_, text_context_);
        pango_layout_context_changed(layout_);
        double top = detail::configure_layout(layout_, c.text, c.style);
        cairo_new_path(cr_);
        cairo_move_to(cr_, c.origin.x, c.origin.y + top);
        set_color(cr_, c.style.color);
        pango_cairo_show_layout(cr_, layout_);
    }
    void operator()(const draw::DrawImage& c)
    {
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
        cairo_restore(cr_);
        cairo_surface_destroy(surface);
    }
    void operator()(const draw::PushClip& c)
    {
        cairo_save(cr_);
        ++clip_depth_;
        use(c.transform);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, c.rect.left, c.rect.top, c.rect.width(), c.rect.height());
        cairo_clip(cr_);
    }
    void operator()(const draw::PopClip&)
    {
        // An unbalanced pop is ignored rather than undoing someone else's clip.
        if (clip_depth_ == 0)
            return;
        cairo_restore(cr_);
        --clip_depth_;
    }
    void operator()(const draw::PushTransform& c) { groups_.push_back(groups_.back() * c.transform); }
    void operator()(const draw::PopTransform&)
    {
        if (groups_.size() > 1)
            groups_.pop_back();
    }

private:
    void use(const Affine& t) { set_matrix(cr_, groups_.back() * t); }

    cairo_t* cr_;
    PangoContext* text_context_;
    PangoLayout* layout_;
    std::vector<Affine> groups_;
    int clip_depth_ = 0;
};

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void paint_scene(const Scene& scene, PixelBuffer& target, const Color& background)
{
    if (target.width() <= 0 || target.height() <= 0)
        return;
    SurfaceOnBuffer s(target);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_SOURCE);
    set_color(s.cr, background);
    cairo_paint(s.cr);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_OVER);
    Painter painter(s.cr);
    for (const auto& command : scene.commands())
        std::visit(painter, command);
}

vesk::Result<std::string> encode_png(const PixelBuffer& pixels)
{
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return vesk::fail("cannot encode an empty picture");
    // cairo only reads the data here; the cast is for its non-const API.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.data())), CAIRO_FORMAT_ARGB32,
        pixels.width(), pixels.height(), pixels.stride_bytes());
    std::string bytes;
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_bytes, &bytes);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return vesk::fail(std::string("could not encode PNG: ") + cairo_status_to_string(status));
    return bytes;
}

vesk::Status write_png(const PixelBuffer& pixels, const std::filesystem::path& path)
{
    auto bytes = VESK_TRY(encode_png(pixels));
    return atomic_file::write(path, bytes);
}

} // namespace vesk_ui
