#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// Badge tones of the theme.
namespace badge_tone {
inline constexpr std::uint8_t Neutral = 0;
inline constexpr std::uint8_t Accent = 1;
inline constexpr std::uint8_t Success = 2;
inline constexpr std::uint8_t Warning = 3;
inline constexpr std::uint8_t Danger = 4;
} // namespace badge_tone

// A small pill of text in a tone of the theme or an explicit colour. It is
// drawn once after it is built and asks for no redraw after that.
class Badge final : public MovableWidget {
public:
    // Style tag 1: an explicit sRGB colour with alpha; tag 2: a tone.
    struct ColorStyle {
        Color color;
    };
    struct ToneStyle {
        std::uint8_t tone = badge_tone::Neutral;
    };
    using Style = std::variant<ColorStyle, ToneStyle>;

    static Badge with_tone(std::string_view text, std::uint8_t tone);
    static Badge with_color(std::string_view text, Color color);

    const std::string& text() const { return text_; }
    const Style& style() const { return style_; }
    std::uint8_t style_tag() const { return style_.index() == 0 ? 1 : 2; }
    const Rect& content_box() const { return content_; }

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::string_view type_name() const override { return "Badge"; }
    Rect get_rect() const override { return rect_; }
    std::optional<AccessibilityNode> accessibility() const override;
    bool needs_redraw() const override { return redraw_; }
    void mark_drawn() override { redraw_ = false; }
    bool is_layout_dirty() const override { return content_.is_zero(); }
    bool layout_needs_measure() const override { return is_layout_dirty(); }

private:
    Badge(std::string_view text, Style style);

    std::string text_;
    Style style_;
    Rect rect_;
    // The pill itself, inside the (possibly wider) laid-out rectangle.
    Rect content_;
    // Text-layout cache: the measured text size at the scale it was
    // measured for.
    std::optional<Size> measured_;
    float scale_ = 1.0f;
    float text_scale_ = 1.0f;
    bool redraw_ = true;
};

// The colour of a badge tone in a theme.
Color badge_tone_color(const Theme& theme, std::uint8_t tone);

} // namespace vesk_ui
