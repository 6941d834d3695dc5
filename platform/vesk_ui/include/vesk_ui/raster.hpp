#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"

// The one rasteriser: paints a scene into device pixels. The window and
// headless frames go through the same code.
namespace vesk_ui {

class TextRenderer;

struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// Device pixels: 32-bit native-endian words holding premultiplied ARGB
// (the layout SDL calls ARGB8888), rows top to bottom without padding.
// Either its own memory, or memory lent by its owner (a window's surface).
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(int width, int height);
    // Pixels in memory that the caller owns and keeps for as long as the
    // buffer is used. A copy of such a buffer has memory of its own.
    static PixelBuffer over(std::uint32_t* memory, int width, int height);

    PixelBuffer(const PixelBuffer& other);
    PixelBuffer& operator=(const PixelBuffer& other);
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    ~PixelBuffer() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    int stride_bytes() const { return width_ * 4; }
    const std::uint32_t* data() const { return memory_; }
    std::uint32_t* data() { return memory_; }
    bool is_lent() const { return memory_ != nullptr && memory_ != pixels_.data(); }

    // Straight-alpha colour of one pixel; transparent outside the buffer.
    Rgba8 pixel(int x, int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::uint32_t* memory_ = nullptr;
};

// Clears `target` to `background` and paints the scene over it.
void paint_scene(const Scene& scene, PixelBuffer& target, const Color& background);

// A rectangle of device pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Paints the frames of one window into one buffer. After the first, a frame
// is painted only where it differs from the frame painted before: commands
// that left or joined the scene (or changed) mark the device rectangles to
// repaint, and only commands reaching those rectangles are replayed there.
// The pixels are the ones a whole repaint with paint_scene gives.
class ScenePainter {
public:
    ScenePainter();
    // Paints the runs `text` measured from the layouts it made, where they
    // come out the same (painted without scaling or rotation): a new text
    // is then shaped once, not again for painting. The pixels are the same.
    explicit ScenePainter(const TextRenderer& text);
    ~ScenePainter();
    ScenePainter(ScenePainter&&) noexcept;
    ScenePainter& operator=(ScenePainter&&) noexcept;

    // Paints `scene` into `target` and answers the rectangles repainted,
    // none when nothing changed. `painted` is the scene this painter painted
    // into `target` last; without one, after another target size or
    // background, or after forget(), the whole target is repainted.
    std::vector<PixelRect> paint(const Scene& scene, const Scene* painted, PixelBuffer& target,
                                 const Color& background);

    // The target's pixels no longer show the last painted scene.
    void forget();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// PNG bytes of the buffer.
vesk::Result<std::string> encode_png(const PixelBuffer& pixels);
// Writes the PNG atomically.
vesk::Status write_png(const PixelBuffer& pixels, const std::filesystem::path& path);

} // namespace vesk_ui
