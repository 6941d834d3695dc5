/*
 * Provides a pixel buffer that owns its pixels or borrows a caller's memory, paints scenes into it
 * and encodes it as PNG. Pixel access goes through memory_, which points into pixels_ for an
 * owning buffer and at foreign memory, with pixels_ empty, for a lent one. Painting lays down the
 * background and then replays the commands in order; writing a file encodes first and takes the
 * document lock only once there are bytes to store.
 */
#include "vesk_ui/raster.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "settings_store/document_lock.hpp"
#include "settings_store/store_write.hpp"
#include "painter.hpp"

namespace vesk_ui {

PixelBuffer::PixelBuffer(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u), memory_(pixels_.data())
{
}

// Nothing is copied, so the memory must outlive the buffer and hold width times height pixels with
// no gap between rows. Null memory or a size of zero or less gives an empty buffer.
PixelBuffer PixelBuffer::over(std::uint32_t* memory, int width, int height)
{
    PixelBuffer lent;
    if (memory == nullptr || width <= 0 || height <= 0)
        return lent;
    lent.width_ = width;
    lent.height_ = height;
    lent.memory_ = memory;
    return lent;
}

// The pixels are read through memory_, so copying a lent buffer gives one that owns its pixels.
PixelBuffer::PixelBuffer(const PixelBuffer& other)
    : width_(other.width_), height_(other.height_),
      pixels_(other.memory_, other.memory_ + static_cast<std::size_t>(other.width_) * other.height_),
      memory_(pixels_.data())
{
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other)
{
    // The copy is finished before anything here changes, so a failed allocation leaves this buffer
    // as it was.
    if (this != &other)
        *this = PixelBuffer(other);
    return *this;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      pixels_(std::move(other.pixels_)), memory_(std::exchange(other.memory_, nullptr))
{
    other.pixels_.clear();
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    // A moved vector keeps its storage, so the pointer into it stays right.
    pixels_ = std::move(other.pixels_);
    memory_ = std::exchange(other.memory_, nullptr);
    other.pixels_.clear();
    return *this;
}

Rgba8 PixelBuffer::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {};
    std::uint32_t v = memory_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    auto a = static_cast<std::uint8_t>(v >> 24);
    auto unpremultiply = [a](std::uint32_t c) -> std::uint8_t {
        if (a == 0)
            return 0;
        // Undoes the premultiplying with rounding: 100 at alpha 128 gives 25564 / 128 = 199. The
        // cap at 255 catches a component larger than its alpha.
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return Rgba8{unpremultiply((v >> 16) & 0xff), unpremultiply((v >> 8) & 0xff), unpremultiply(v & 0xff), a};
}

namespace {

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
    detail::SurfaceOnBuffer s(target);
    // SOURCE replaces old pixels even where the background is transparent; OVER must be back
    // before the commands, which blend.
    cairo_set_operator(s.cr(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(s.cr(), background.r, background.g, background.b, background.a);
    cairo_paint(s.cr());
    cairo_set_operator(s.cr(), CAIRO_OPERATOR_OVER);
    // Declared after the surface, the painter is destroyed first, while the context it restores
    // still exists.
    detail::Painter painter(s);
    for (const auto& command : scene.commands())
        painter.paint(command);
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
    // Into a folder that is there: none is made for a picture.
    std::error_code ec;
    // A bare file name has no parent path and skips this check. An error while looking up the
    // folder counts as no folder.
    if (path.has_parent_path() && !std::filesystem::is_directory(path.parent_path(), ec))
        return vesk::fail(path.parent_path().string() + " is not a folder");
    auto held = VESK_TRY(settings_store::lock_document(path));
    return settings_store::StoreWrite::write(held, path, bytes);
}

} // namespace vesk_ui
