#pragma once

#include <cstdint>
#include <optional>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// Icon codes of the toolkit's line icons.
namespace icon {
inline constexpr std::uint8_t Settings = 0;
inline constexpr std::uint8_t Display = 1;
inline constexpr std::uint8_t Sound = 2;
inline constexpr std::uint8_t Network = 3;
inline constexpr std::uint8_t Bluetooth = 4;
inline constexpr std::uint8_t Power = 5;
inline constexpr std::uint8_t Person = 6;
inline constexpr std::uint8_t Lock = 7;
inline constexpr std::uint8_t Bell = 8;
inline constexpr std::uint8_t Devices = 9;
inline constexpr std::uint8_t Globe = 10;
inline constexpr std::uint8_t Keyboard = 11;
} // namespace icon

// A line icon drawn from vector strokes. A plain record: the program sets
// its fields.
class IconWidget final : public MovableWidget {
public:
    IconWidget() = default;
    IconWidget(std::uint8_t code, float size);

    std::uint8_t code = icon::Settings;
    // Side of the square, logical pixels at scale 1.
    float size = 24.0f;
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
    float scale_ = 1.0f;
};

} // namespace vesk_ui
