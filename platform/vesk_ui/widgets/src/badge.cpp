/*
 * Draws a small rounded label in a colour taken from a theme tone or given outright. build_layout
 * measures the text and fixes the leaf's size, apply_layout turns the node's place into the pill's
 * rectangle, and draw paints there. Both later steps use the scale that build_layout stored, so
 * layout has to run first.
 */
#include "vesk_ui/widgets/badge.hpp"

#include "support.hpp"

namespace vesk_ui {

namespace {

constexpr double BadgePaddingX = 8.0;
constexpr double PillHeight = 20.0;
constexpr double TextSize = 11.0;

TextStyle badge_text(const Theme& theme, float scale)
{
    TextStyle style = support::text_style(theme, TextSize, scale);
    style.weight = FontWeight::Semibold;
    return style;
}

} // namespace

Color badge_tone_color(const Theme& theme, std::uint8_t tone)
{
    // The tone is a plain byte, so a value outside the four cases still gets a colour, the
    // secondary text one.
    switch (tone) {
    case badge_tone::Accent:
        return theme.colors.accent;
    case badge_tone::Success:
        return theme.colors.success;
    case badge_tone::Warning:
        return theme.colors.warning;
    case badge_tone::Danger:
        return theme.colors.danger;
    default:
        return theme.colors.text_secondary;
    }
}

Badge::Badge(std::string_view text, Style style) : text_(text), style_(style) {}

Badge Badge::with_tone(std::string_view text, std::uint8_t tone) { return Badge(text, ToneStyle{tone}); }

Badge Badge::with_color(std::string_view text, Color color) { return Badge(text, ColorStyle{color}); }

NodeId Badge::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    // The cached size holds for one pair of scales. The comparison has to come before the two
    // assignments below, or a change would go unseen and the old width would stay.
    if (scale_ != context.scale || text_scale_ != context.text_scale)
        measured_.reset();
    scale_ = context.scale;
    text_scale_ = context.text_scale;
    if (!measured_)
        measured_ = support::measure_text(context.text, text_,
                                          badge_text(support::layout_theme(context.text_scale), context.scale));
    Size text = *measured_;
    LayoutStyle style;
    // The measured width already includes the scale and the padding does not: a text 40 wide at
    // scale 2 gives 40 + 2 * 8 * 2 = 72.
    style.width = Dimension::points(static_cast<float>(text.width + 2.0 * BadgePaddingX * context.scale));
    style.height = Dimension::points(static_cast<float>(PillHeight) * context.scale);
    style.shrink = 0.0f;
    NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void Badge::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    double w = measured_ ? measured_->width + 2.0 * BadgePaddingX * scale_ : rect_.width();
    double h = PillHeight * scale_;
    // A node taller than the pill does not stretch it. In a node 32 high at scale 1 the pill
    // starts (32 - 20) / 2 = 6 below the top.
    double top = rect_.top + (rect_.height() - h) / 2.0;
    content_ = Rect{rect_.left, top, rect_.left + std::min(w, rect_.width()), top + h};
}

void Badge::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                 const Theme& theme)
{
    Color base = std::holds_alternative<ColorStyle>(style_) ? std::get<ColorStyle>(style_).color
                                                             : badge_tone_color(theme, std::get<ToneStyle>(style_).tone);
    // The factors multiply the colour's own alpha, so a base at 0.5 is filled at 0.08 and outlined
    // at 0.25.
    scene.fill_rounded_rect(transform, content_, content_.height() / 2.0, base.with_alpha(base.a * 0.16f));
    scene.stroke_rounded_rect(transform, content_, content_.height() / 2.0, 1.0, base.with_alpha(base.a * 0.5f));
    TextStyle style = badge_text(theme, scale_);
    style.color = base;
    Size size = text.measure(text_, style);
    text.draw_text(scene, transform, text_, style,
                   Point{content_.left + (content_.width() - size.width) / 2.0,
                         content_.top + (content_.height() - size.height) / 2.0});
}

std::optional<AccessibilityNode> Badge::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_label(text_);
    node.role = role::Label;
    return node;
}

} // namespace vesk_ui
