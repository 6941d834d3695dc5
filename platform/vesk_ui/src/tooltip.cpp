/*
 * Decides when a tooltip appears and draws it beside the pointer. A move restarts the delay,
 * rest_over() shows the tip found at the resting point, refresh() follows changes to it, and
 * dismiss() drops it; their bool answers say whether the tooltip appeared, changed or went. draw()
 * places what they left in shown_ and records the box there.
 */
#include "vesk_ui/tooltip.hpp"

#include <algorithm>
#include <utility>

namespace vesk_ui {

namespace {

// Logical pixels at scale 1.
constexpr double TextSize = 12.0;
constexpr double MaxWidth = 360.0;
constexpr double PaddingX = 8.0;
constexpr double PaddingY = 5.0;
// Below the pointer's tip, clear of the pointer's shape.
constexpr double BelowPointer = 20.0;
constexpr double AbovePointer = 6.0;
constexpr double WindowMargin = 4.0;

} // namespace

bool TooltipTracker::pointer_moved(Point logical, Clock::time_point at)
{
    // Moving within the anchor neither hides the tooltip nor restarts the delay.
    if (shown_ && shown_->anchor.contains(logical))
        return false;
    resting_ = logical;
    due_ = at + tooltip_delay;
    return std::exchange(shown_, std::nullopt).has_value();
}

bool TooltipTracker::dismiss()
{
    due_.reset();
    return std::exchange(shown_, std::nullopt).has_value();
}

bool TooltipTracker::rest_over(std::optional<std::pair<Rect, std::string>> tip)
{
    // One rest is answered once; a later pointer move sets the time again.
    due_.reset();
    if (!tip || tip->second.empty())
        return std::exchange(shown_, std::nullopt).has_value();
    shown_ = Shown{tip->first, resting_, std::move(tip->second), Rect{}};
    return true;
}

bool TooltipTracker::refresh(std::optional<std::pair<Rect, std::string>> tip)
{
    if (!shown_)
        return false;
    if (!tip || tip->second.empty())
        return dismiss();
    if (tip->first == shown_->anchor && tip->second == shown_->text)
        return false;
    // The resting point is kept, so new text doesn't send the tooltip after the pointer.
    shown_->anchor = tip->first;
    shown_->text = std::move(tip->second);
    return true;
}

void TooltipTracker::draw(Scene& scene, const Affine& transform, const Rect& window, const TextRenderer& text,
                          const Theme& theme, float scale)
{
    if (!shown_)
        return;
    const double s = scale;
    TextStyle style;
    style.size = TextSize * s * static_cast<double>(theme.text_scale);
    // The inverse of the page: dark on a light theme, light on a dark one.
    style.color = theme.colors.background;
    // Margin and padding come off both sides: a window 300 wide at scale 1 leaves 276, not 360.
    const double room = std::min(MaxWidth * s, window.width() - 2.0 * (WindowMargin + PaddingX) * s);
    style.max_width = std::max(room, 1.0);
    const Size size = text.measure(shown_->text, style);
    const double width = size.width + 2.0 * PaddingX * s;
    const double height = size.height + 2.0 * PaddingY * s;
    const double margin = WindowMargin * s;
    // std::clamp needs an upper bound no lower than its lower one, hence the max; a box too wide
    // for the window starts at the left margin.
    double left = std::clamp(shown_->at.x, window.left + margin, std::max(window.left + margin, window.right - margin - width));
    double top = shown_->at.y + BelowPointer * s;
    if (top + height > window.bottom - margin)
        top = shown_->at.y - AbovePointer * s - height;
    top = std::clamp(top, window.top + margin, std::max(window.top + margin, window.bottom - margin - height));
    const Rect box{left, top, left + width, top + height};
    shown_->box = box;
    scene.fill_rounded_rect(transform, box, 4.0 * s, theme.colors.text);
    text.draw_text(scene, transform, shown_->text, style, Point{left + PaddingX * s, top + PaddingY * s});
}

} // namespace vesk_ui
