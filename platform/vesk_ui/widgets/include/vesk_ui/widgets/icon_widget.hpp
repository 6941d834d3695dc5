#pragma once

#include <cstdint>
#include <optional>

#include "vesk_ui/widgets/base.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace vesk_ui {

// A line icon drawn from vector strokes. A plain record: the program sets
// its fields.
class IconWidget final : public MovableWidget {
public:
    IconWidget() = default;
    IconWidget(std::uint8_t code, float size);

    std::uint8_t code = icon::Settings;
    // Side of the square, logical pixels at scale 1.
    float size = 24.0f;
    // Line width in units of the glyphs' 24-unit grid.
    float stroke_width = 1.5f;
    // 0: the bare strokes; 1: on a tinted rounded tile; 2: on a tinted
    // circle.
    std::uint8_t style = 0;
    // None takes the theme's text colour (the accent on a tile or circle).
    std::optional<Color> color;

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::string_view type_name() const override { return "IconWidget"; }
    Rect get_rect() const override { return rect_; }
    bool is_layout_dirty() const override { return rect_.is_zero(); }
    bool layout_needs_measure() const override { return is_layout_dirty(); }

private:
    Rect rect_;
};

} // namespace vesk_ui
