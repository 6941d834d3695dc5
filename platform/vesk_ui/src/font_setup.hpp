#pragma once

// Shared by measuring and painting, so that text measured for layout is
// painted in exactly the measured box.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "vesk_ui/scene.hpp"

namespace vesk_ui::detail {

// Unhinted metrics: text measures the same at every device scale.
cairo_font_options_t* new_font_options();

// A context on the thread's default cairo font map with our font options.
PangoContext* new_text_context();

// What of a run decides its layout: its text and every style field but the
// colour and whether it is kept. Runs alike in these are laid out alike, so
// caches of layouts and of their extents key on them.
std::size_t layout_hash(std::string_view text, const TextStyle& style);
bool same_layout(const TextStyle& a, const TextStyle& b);
// The same style fields as words, for a key that tells them apart exactly.
std::array<std::int64_t, 4> layout_words(const TextStyle& style);

// The natural height of a first line in each font (family, weight, size)
// found on one context. A layout given its line spacing before it is laid
// out is laid out once; spacing set after the first line was measured lays
// the whole text out again.
class LineHeights {
public:
    std::optional<double> of(const TextStyle& style) const;
    void keep(const TextStyle& style, double height);

private:
    struct Font {
        double size = 0.0;
        int weight = 0;
        bool monospace = false;
        friend bool operator==(const Font&, const Font&) = default;
    };
    struct FontHash {
        std::size_t operator()(const Font& font) const;
    };
    std::unordered_map<Font, double, FontHash> heights_;
};

// Fills a layout with the text and the style's font, wrapping and spacing.
// Answers the offset from the layout box's top to pango's first line.
// `heights`, when given, holds the line heights found before on the
// layout's context and learns this one's.
double configure_layout(PangoLayout* layout, std::string_view text, const TextStyle& style,
                        LineHeights* heights = nullptr);

// The box of a configured layout, in logical pixels.
Size layout_box(PangoLayout* layout, const TextStyle& style);

} // namespace vesk_ui::detail
