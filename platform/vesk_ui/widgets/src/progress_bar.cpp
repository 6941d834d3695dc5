/*
 * Shows progress as a filled track with an optional label above it, or as a sliding stripe when
 * the amount is unknown. build_layout fixes the height and saves the scale, apply_layout stores
 * the rectangle, and draw uses both. Changes to the fraction, label or rectangle set redraw_, and
 * collect_damage reports the whole rectangle while a redraw is due.
 */
#include "vesk_ui/widgets/progress_bar.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "support.hpp"

namespace vesk_ui {

namespace {

constexpr double BarHeight = 6.0;
constexpr double LabelSize = 12.0;
constexpr double LabelGap = 6.0;
constexpr double StripeShare = 0.3;
// Share of a full pass moved per draw: 50 draws bring the stripe round, so its speed follows how
// often draw runs.
constexpr double PhaseStep = 0.02;

} // namespace

ProgressBar::ProgressBar(float fraction) { set_fraction(fraction); }

ProgressBar ProgressBar::indeterminate()
{
    ProgressBar bar;
    bar.indeterminate_ = true;
    bar.phase_ = 0.35;
    return bar;
}

ProgressBar ProgressBar::with_label(std::string label) &&
{
    label_ = std::move(label);
    redraw_ = true;
    return std::move(*this);
}

ProgressBar ProgressBar::with_label_str(std::string_view label) && { return std::move(*this).with_label(std::string(label)); }

void ProgressBar::set_fraction(float fraction)
{
    // A NaN from a division by zero shows as empty, not as garbage.
    fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    if (fraction != fraction_)
        redraw_ = true;
    fraction_ = fraction;
}

NodeId ProgressBar::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    scale_ = context.scale;
    // With a label this comes to 6 + 12 * 1.25 + 6 = 27 units, 54 at scale 2. draw puts the label
    // at the top and the track at the bottom of that height.
    double height = BarHeight;
    if (label_)
        height += LabelSize * 1.25 + LabelGap;
    auto fixed = static_cast<float>(height) * context.scale;
    float preferred = 200.0f * context.scale;
    LayoutStyle style;
    style.min_width = Dimension::points(60.0f * context.scale);
    style.height = Dimension::points(fixed);
    style.max_height = Dimension::points(fixed);
    NodeId node = tree.new_leaf_with_measure(
        style, [preferred, fixed](std::optional<float>, std::optional<float>) { return Size{preferred, fixed}; });
    registry.register_widget(node, *this);
    return node;
}

void ProgressBar::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    Rect next = tree.rect_at(node, parent_offset);
    if (next != rect_)
        redraw_ = true;
    rect_ = next;
}

void ProgressBar::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                       const Theme& theme)
{
    // draw sets this and does not clear it, so the stripe stays where it is from then on.
    if (support::motion_reduced(theme))
        motion_stopped_ = true;
    double s = scale_;
    if (label_) {
        TextStyle style = support::text_style(theme, LabelSize, scale_, true);
        text.draw_text(scene, transform, *label_, style, Point{rect_.left, rect_.top});
    }
    Rect track{rect_.left, rect_.bottom - BarHeight * s, rect_.right, rect_.bottom};
    double radius = track.height() / 2.0;
    scene.fill_rounded_rect(transform, track, radius, theme.colors.border);
    if (!indeterminate_) {
        if (fraction_ > 0.0f)
            scene.fill_rounded_rect(
                transform, Rect{track.left, track.top, track.left + track.width() * fraction_, track.bottom}, radius,
                theme.colors.accent);
        return;
    }
    // A stripe that slides across and wraps; held still once motion stops.
    double stripe = track.width() * StripeShare;
    // Starts a full stripe left of the track at phase 0 and reaches its right end at phase 1, so
    // the wrap happens out of sight. On a track 100 wide at phase 0.35 it covers 15.5 to 45.5; the
    // next line trims what lies outside the track.
    double start = track.left - stripe + (track.width() + stripe) * phase_;
    Rect moving{std::max(track.left, start), track.top, std::min(track.right, start + stripe), track.bottom};
    if (moving.width() > 0.0)
        scene.fill_rounded_rect(transform, moving, radius, theme.colors.accent);
    if (!motion_stopped_)
        phase_ = std::fmod(phase_ + PhaseStep, 1.0);
}

std::optional<AccessibilityNode> ProgressBar::accessibility() const
{
    // No fraction is known while indeterminate, so a word stands in; otherwise 0.456 reads as 46%.
    std::string value = indeterminate_ ? std::string("busy")
                                       : fmt::format("{}%", static_cast<int>(std::lround(fraction_ * 100.0f)));
    AccessibilityNode node = AccessibilityNode{}.with_label(label_.value_or(std::string())).with_value(std::move(value));
    node.role = role::ProgressIndicator;
    return node;
}

void ProgressBar::collect_damage(std::vector<Rect>& damage) const
{
    if (needs_redraw())
        damage.push_back(rect_);
}

} // namespace vesk_ui
