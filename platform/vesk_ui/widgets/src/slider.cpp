/*
 * Lets the user choose a number between min_ and max_ by moving a knob along a track, with an
 * optional text for the value beside it. Pointer, keys and accessibility actions all change the
 * value through set_value(), which snaps, clamps, publishes to the bound cell and queues the
 * change. draw() and value_at() share track_rect(), so the knob is drawn where the pointer's
 * position maps to. That geometry depends on the scale and text room stored by build_layout(),
 * which therefore has to run first.
 */
#include "vesk_ui/widgets/slider.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "support.hpp"
#include "vesk_ui/widgets/control_colors.hpp"

namespace vesk_ui {

namespace {

constexpr double KnobRadius = 8.0;
constexpr double SliderTrackHeight = 4.0;
constexpr double PreferredWidth = 200.0;
// Between the track and the value text.
constexpr double ValueTextGap = 10.0;
// The values of the range the text's room is measured at.
constexpr int ValueTextSamples = 20;

} // namespace

Slider::Slider(std::string key, std::string label) : key_(std::move(key)), label_(std::move(label)) {}

Slider Slider::from_state(LocalState<double> cell) &&
{
    // Clamps to the range held at this moment, so a with_range() later in the chain works on an
    // already clamped value. The cell itself is not changed, and sync() reads it afresh.
    value_ = std::clamp(cell.get(), min_, max_);
    cell_ = std::move(cell);
    return std::move(*this);
}

// Accepts the bounds in either order: 10 and 0 give a range from 0 to 10. std::clamp needs min_ to
// be no greater than max_, and the value is clamped again because the new range may exclude it.
Slider Slider::with_range(double min, double max) &&
{
    min_ = std::min(min, max);
    max_ = std::max(min, max);
    value_ = std::clamp(value_, min_, max_);
    return std::move(*this);
}

Slider Slider::with_step(double step) &&
{
    // Negative steps become zero, which stands for a continuous slider without snapping.
    step_ = std::max(0.0, step);
    return std::move(*this);
}

// Sets the value without snapping it to the step or publishing it. With a bound cell, the next
// sync() replaces it.
Slider Slider::with_value(double value) &&
{
    value_ = std::clamp(value, min_, max_);
    return std::move(*this);
}

Slider Slider::with_value_text(ValueText text) &&
{
    value_text_ = std::move(text);
    return std::move(*this);
}

std::optional<std::string> Slider::value_text() const
{
    if (!value_text_)
        return std::nullopt;
    return value_text_(value_);
}

// Returns true only if the stored value really changed, not merely because the input was valid.
bool Slider::set_value(double value)
{
    // NaN has to be stopped here: it passes through std::clamp and is unequal to everything, so it
    // would be stored and published.
    if (!state_.usable() || std::isnan(value))
        return false;
    // Steps count from min_, not from zero: with a minimum of 1 and a step of 4, a value of 6 is
    // 1.25 steps, rounds to 1 and becomes 5.
    if (step_ > 0.0)
        value = min_ + std::round((value - min_) / step_) * step_;
    // Comes after the snapping, which can overshoot: from 0 to 10 in steps of 4, a value of 10 is
    // 2.5 steps, rounds to 3 and gives 12, brought back to 10.
    value = std::clamp(value, min_, max_);
    // Pointer moves within one step end here, so they publish and queue nothing.
    if (value == value_)
        return false;
    value_ = value;
    if (cell_)
        cell_->publish(value_);
    state_.queue(value_);
    return true;
}

void Slider::sync(SyncContext&, const FrameInfo&)
{
    // A drag in progress keeps its own value until the release.
    if (cell_ && !state_.pressed)
        value_ = std::clamp(cell_->get(), min_, max_);
}

NodeId Slider::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    state_.scale = context.scale;
    // Preferred width through the measure; a fixed-width column or a
    // stretching parent widens it. The height never grows.
    float height = static_cast<float>(support::ControlHeight) * context.scale;
    // Reset on each layout, because track_rect() subtracts it whether or not there is a value
    // text.
    text_room_ = 0.0;
    if (value_text_) {
        // The widest text any value of the range gives, so the track stays
        // put whatever the value.
        TextStyle text =
            support::text_style(support::layout_theme(context.text_scale), support::BodySize, context.scale);
        double widest = 0.0;
        // Both ends are included, so a range from 0 to 100 is measured at 0, 5, 10 and so on up to
        // 100. A wider text between two samples is shortened in draw().
        for (int i = 0; i <= ValueTextSamples; ++i) {
            const double value = min_ + (max_ - min_) * i / ValueTextSamples;
            widest = std::max(widest, support::measure_text(context.text, value_text_(value), text).width);
        }
        text_room_ = std::ceil(widest) + ValueTextGap * context.scale;
    }
    // The text's room is added on top, so it does not shorten the track at the preferred width.
    float preferred = static_cast<float>(PreferredWidth * context.scale + text_room_);
    LayoutStyle style;
    style.min_width = Dimension::points(80.0f * context.scale);
    style.height = Dimension::points(height);
    style.max_height = Dimension::points(height);
    NodeId node = tree.new_leaf_with_measure(
        style, [preferred, height](std::optional<float>, std::optional<float>) { return Size{preferred, height}; });
    registry.register_widget(node, *this);
    return node;
}

// Leaves a knob radius free at either end, so the knob has room at the extreme values. At scale 1
// and without value text, a control from 0 to 200 has its track from 8 to 192. The maximum keeps
// the width from going negative in a narrow control.
Rect Slider::track_rect() const
{
    const Rect& r = state_.rect;
    double inset = KnobRadius * state_.scale;
    double h = SliderTrackHeight * state_.scale;
    double mid = r.top + r.height() / 2.0;
    return Rect{r.left + inset, mid - h / 2.0, std::max(r.left + inset, r.right - inset - text_room_), mid + h / 2.0};
}

// Useful only with a value text, since it adds the gap back that build_layout() counted into
// text_room_. At scale 1, with a right edge of 300 and a room of 50, the track ends at 242 and the
// text box starts at 260.
Rect Slider::value_text_rect() const
{
    const Rect& r = state_.rect;
    return Rect{std::max(r.left, r.right - text_room_ + ValueTextGap * state_.scale), r.top, r.right, r.bottom};
}

// Positions beyond the track give the nearest end of the range. On a track from 8 to 192, x = 54
// is 46 / 184 = 0.25 of the way, or 25 in a range from 0 to 100. The result is not snapped;
// set_value() does that.
double Slider::value_at(double x) const
{
    Rect track = track_rect();
    // Avoids dividing by zero when the control is too narrow for a track.
    if (track.width() <= 0.0)
        return min_;
    double t = std::clamp((x - track.left) / track.width(), 0.0, 1.0);
    return min_ + t * (max_ - min_);
}

// A continuous slider moves by a twentieth of its range: from 0 to 100 an arrow key moves by 5,
// and Page Up by ten times that.
double Slider::keyboard_step() const { return step_ > 0.0 ? step_ : (max_ - min_) / 20.0; }

void Slider::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                  const Theme& theme)
{
    if (value_text_) {
        TextStyle style = support::text_style(theme, support::BodySize, state_.scale, true);
        if (!state_.usable())
            style.color = style.color.with_alpha(0.45f);
        const Rect box = value_text_rect();
        const std::string shown = support::elided(text, value_text_(value_), style, box.width());
        const Size size = text.measure(shown, style);
        text.draw_text(scene, transform, shown, style,
                       Point{box.right - size.width, box.top + (box.height() - size.height) / 2.0});
    }
    Rect track = track_rect();
    // With an empty range the division would be by zero, so the knob rests at the left end.
    double t = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0;
    double x = track.left + t * track.width();
    float alpha = state_.usable() ? 1.0f : 0.4f;
    scene.fill_rounded_rect(transform, track, track.height() / 2.0,
                            control_colors::outline(theme, state_.usable() && state_.hovered).with_alpha(alpha));
    scene.fill_rounded_rect(transform, Rect{track.left, track.top, x, track.bottom}, track.height() / 2.0,
                            theme.colors.accent.with_alpha(alpha));
    Point centre{x, track.top + track.height() / 2.0};
    double radius = KnobRadius * state_.scale * (state_.pressed ? 1.15 : 1.0);
    scene.fill_circle(transform, centre, radius, theme.colors.surface);
    scene.stroke_circle(transform, centre, radius, 2.0, theme.colors.accent.with_alpha(alpha));
    if (state_.focused)
        scene.stroke_circle(transform, centre, radius + 4.0, support::FocusRingWidth, theme.colors.focus);
}

// Hover is left out although draw() reads it: handle_event() requests that redraw itself.
Slider::Look Slider::look() const
{
    return {state_.rect, state_.scale, value_, state_.usable(), state_.pressed, state_.focused};
}

bool Slider::needs_redraw() const { return drawn_look_ != look(); }

void Slider::mark_drawn() { drawn_look_ = look(); }

void Slider::handle_event(const Event& event, EventContext& context)
{
    // Runs before the early returns below, so hover is also tracked for events that end there.
    if (support::track_hover(state_, event, context))
        context.request_redraw();
    Point p = support::pointer(event, context);
    // A press anywhere in the control, not just on the knob, moves the value there and starts a
    // drag. An unusable slider takes the press but starts none.
    if (support::is_press(event) && state_.rect.contains(p)) {
        support::take_press(*this, context);
        if (state_.usable()) {
            state_.pressed = true;
            set_value(value_at(p.x));
        }
        return;
    }
    // There is no test against the rectangle, so a drag goes on outside the control and value_at()
    // holds it to the range.
    if (state_.pressed && event.kind == event_kind::PointerMove) {
        set_value(value_at(p.x));
        context.set_handled();
        context.request_redraw();
        return;
    }
    if (state_.pressed && support::is_release(event)) {
        // The final position is applied before pressed is cleared, as from then on sync() may read
        // the value from the cell again.
        set_value(value_at(p.x));
        state_.pressed = false;
        context.set_handled();
        context.request_redraw();
        return;
    }
    if (!state_.focused || !support::is_key_press(event))
        return;
    double step = keyboard_step();
    std::optional<double> next;
    switch (event.key) {
    case Key::ArrowLeft:
    case Key::ArrowDown:
        next = value_ - step;
        break;
    case Key::ArrowRight:
    case Key::ArrowUp:
        next = value_ + step;
        break;
    case Key::PageDown:
        next = value_ - 10.0 * step;
        break;
    case Key::PageUp:
        next = value_ + 10.0 * step;
        break;
    case Key::Home:
        next = min_;
        break;
    case Key::End:
        next = max_;
        break;
    default:
        // Other keys leave before being marked as handled, so they remain free for other uses.
        return;
    }
    // The target may lie past either end, since set_value() clamps it. The key counts as handled
    // even if the value stays put.
    set_value(*next);
    context.set_handled();
    context.request_redraw();
}

// Losing the focus ends a drag, and the value reached so far stays.
void Slider::set_focus(bool focused)
{
    state_.focused = focused;
    if (!focused)
        state_.pressed = false;
}

std::optional<AccessibilityNode> Slider::accessibility() const
{
    // The format keeps six significant digits and drops trailing zeros: 0.5 stays "0.5", and
    // 1234567 becomes "1.23457e+06".
    AccessibilityNode node =
        AccessibilityNode{}.with_id(*widget_id()).with_label(label_).with_value(fmt::format("{:g}", value_));
    if (value_text_)
        node = std::move(node).with_description(value_text_(value_));
    node.action = state_.action_address();
    node.role = role::Slider;
    node.states = support::control_states(state_);
    return node;
}

bool Slider::perform_action(const AccessibilityAction& action)
{
    switch (action.kind) {
    case AccessibilityAction::Kind::Increment:
        // Reports whether the value changed, so an increment at the maximum returns false.
        return set_value(value_ + keyboard_step());
    case AccessibilityAction::Kind::Decrement:
        return set_value(value_ - keyboard_step());
    case AccessibilityAction::Kind::SetValue: {
        char* end = nullptr;
        double wanted = std::strtod(action.value.c_str(), &end);
        // The whole string must be a number: "12px" stops at "p" and is refused. Empty text needs
        // its own test, because there the end pointer equals the start and the comparison alone
        // would accept it as zero.
        if (action.value.empty() || end != action.value.c_str() + action.value.size())
            return false;
        set_value(wanted);
        // Setting the value it already has counts as success, unlike the result of set_value().
        return state_.usable();
    }
    default:
        return false;
    }
}

} // namespace vesk_ui
