#include "font_setup.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "vesk_ui/fonts.hpp"

namespace vesk_ui::detail {

cairo_font_options_t* new_font_options()
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    return options;
}

PangoContext* new_text_context()
{
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = new_font_options();
    pango_cairo_context_set_font_options(context, options);
    // Measured as painted: the options of an image surface (which round
    // glyph positions) join ours here as they do in the painter, so text
    // measures to the painted width and both share one set of loaded fonts
    // instead of loading each font a second time for the first paint.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_options(cr, options);
    pango_cairo_update_context(cr, context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_options_destroy(options);
    return context;
}

namespace {

double natural_line_height(PangoLayout* layout)
{
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    pango_layout_iter_free(iter);
    return static_cast<double>(logical.height) / PANGO_SCALE;
}

} // namespace

std::size_t layout_hash(std::string_view text, const TextStyle& style)
{
    std::size_t h = std::hash<std::string_view>{}(text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<double>{}(style.size));
    mix(static_cast<std::size_t>(style.weight));
    mix(std::hash<double>{}(style.max_width.value_or(-1.0)));
    mix(std::hash<double>{}(style.line_height));
    mix(static_cast<std::size_t>(style.align) * 2 + (style.monospace ? 1 : 0));
    return h;
}

bool same_layout(const TextStyle& a, const TextStyle& b)
{
    return a.size == b.size && a.weight == b.weight && a.max_width == b.max_width &&
           a.line_height == b.line_height && a.align == b.align && a.monospace == b.monospace;
}

std::array<std::int64_t, 4> layout_words(const TextStyle& style)
{
    return {std::bit_cast<std::int64_t>(style.size), std::bit_cast<std::int64_t>(style.max_width.value_or(-1.0)),
            std::bit_cast<std::int64_t>(style.line_height),
            static_cast<std::int64_t>(style.weight) | static_cast<std::int64_t>(style.align) << 16 |
                static_cast<std::int64_t>(style.monospace) << 24 |
                static_cast<std::int64_t>(style.max_width.has_value()) << 32};
}

std::size_t LineHeights::FontHash::operator()(const Font& font) const
{
    return std::hash<double>{}(font.size) ^ (static_cast<std::size_t>(font.weight) << 1) ^
           (font.monospace ? 0x9e3779b97f4a7c15ULL : 0);
}

std::optional<double> LineHeights::of(const TextStyle& style) const
{
    auto it = heights_.find(Font{style.size, static_cast<int>(style.weight), style.monospace});
    if (it == heights_.end())
        return std::nullopt;
    return it->second;
}

void LineHeights::keep(const TextStyle& style, double height)
{
    // A few sizes in a few weights; a long run of changes of text scale
    // leaves sizes nobody uses.
    if (heights_.size() >= 256)
        heights_.clear();
    heights_.insert_or_assign(Font{style.size, static_cast<int>(style.weight), style.monospace}, height);
}

double configure_layout(PangoLayout* layout, std::string_view text, const TextStyle& style, LineHeights* heights)
{
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, style.monospace ? "DejaVu Sans Mono" : "DejaVu Sans");
    pango_font_description_set_weight(font, static_cast<PangoWeight>(static_cast<int>(style.weight)));
    pango_font_description_set_absolute_size(font, std::max(style.size, 1.0) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    if (style.max_width && *style.max_width > 0.0) {
        pango_layout_set_width(layout, static_cast<int>(std::lround(*style.max_width * PANGO_SCALE)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }
    switch (style.align) {
    case TextAlign::Start:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        break;
    case TextAlign::Center:
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        break;
    case TextAlign::End:
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        break;
    }
    // Spread the extra line height evenly: between lines as spacing, and
    // half of it above the first line. Spacing moves lines without changing
    // their height, and setting it after a layout lays the text out again:
    // the spacing the font's lines needed last time is set first, and set
    // again only when this first line's height differs.
    const double box = style.size * style.line_height;
    auto spacing_for = [box](double natural) {
        return box <= natural ? 0 : static_cast<int>(std::lround((box - natural) * PANGO_SCALE));
    };
    const std::optional<double> known = heights ? heights->of(style) : std::nullopt;
    pango_layout_set_spacing(layout, known ? spacing_for(*known) : 0);
    const double natural = natural_line_height(layout);
    if (heights && natural != known)
        heights->keep(style, natural);
    pango_layout_set_spacing(layout, spacing_for(natural));
    return box <= natural ? 0.0 : (box - natural) / 2.0;
}

Size layout_box(PangoLayout* layout, const TextStyle& style)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double width = static_cast<double>(logical.width) / PANGO_SCALE;
    double height = static_cast<double>(logical.height) / PANGO_SCALE;
    int lines = std::max(pango_layout_get_line_count(layout), 1);
    double boxes = lines * style.size * style.line_height;
    if (style.max_width && *style.max_width > 0.0)
        width = std::min(width, *style.max_width);
    return Size{std::ceil(width), std::max(height, boxes)};
}

} // namespace vesk_ui::detail

namespace vesk_ui {

void start_font_setup()
{
    // The thread's default map is the one every text context uses later.
    (void)pango_cairo_font_map_get_default();
}

} // namespace vesk_ui
