#pragma once

#include <memory>
#include <vector>
#include <span>
#include <string_view>

#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"

namespace vesk_ui {

namespace detail {
class ShapedRuns;
}

// Measures text and records text runs into a scene. The measuring and the
// painting use the same font set-up (DejaVu through pango), so a run drawn
// in the box that measure() answered fits it. User-interface thread only.
class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The size of the laid-out text in logical pixels; at least one line high.
    Size measure(std::string_view text, const TextStyle& style) const;

    // The distance from the start of the text, in logical pixels, of each
    // byte offset (each at a character boundary) of the text laid out once
    // on one line: linear in the text, where measuring every prefix is not.
    std::vector<double> positions(std::string_view text, const TextStyle& style,
                                  std::span<const std::size_t> offsets) const;

    // Records the text with its layout box's top-left at `origin`.
    void draw_text(Scene& scene, const Affine& transform, std::string_view text, const TextStyle& style,
                   Point origin) const;

private:
    // A painter of this renderer's runs paints the layouts measuring made.
    friend class ScenePainter;
    std::shared_ptr<detail::ShapedRuns> shaped_runs() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vesk_ui
