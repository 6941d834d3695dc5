/*
 * Turns pointer, keyboard, accessibility and resource invocations into presses of a labelled
 * button, and lays out and draws that button. Most routes end in press(), which queues the action
 * if the button is usable; an invocation with a control callback runs that instead. Pointer and
 * key presses first pass guarded(), which compares their time with when the button was first shown
 * and with the previous press on another control. sync supplies those clock values, so it has to
 * run before a guarded button accepts a press. The two functions at the end let a container press
 * its default or cancel button from the keyboard.
 */
#include "vesk_ui/widgets/button.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "support.hpp"
#include "vesk_ui/widgets/control_colors.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/text_input.hpp"

namespace vesk_ui {

namespace {

constexpr double PaddingX = 16.0;
// The trailing icon's side and its gap to the label.
constexpr double IconSide = 16.0;
constexpr double IconGap = 6.0;
constexpr std::string_view ControlInvokeAction = "vesk.ui.control.invoke";

TextStyle label_style(const Theme& theme, float scale)
{
    TextStyle style = support::text_style(theme, support::BodySize, scale);
    style.weight = FontWeight::Medium;
    return style;
}

// White or near-black, whichever reads better on `fill`.
Color ink_on(const Color& fill)
{
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    const Color dark = Color::rgb8(0x12, 0x14, 0x18);
    // Equal contrast goes to white.
    return Color::contrast(white, fill) >= Color::contrast(dark, fill) ? white : dark;
}

// A hovered or pressed strong fill: a step towards the ink.
Color shaded(const Color& fill, float amount)
{
    const Color ink = ink_on(fill);
    auto mix = [amount](float a, float b) { return a + (b - a) * amount; };
    // The alpha stays that of the fill. With a white ink and amount 0.25, a channel at 0.4 becomes
    // 0.4 + 0.6 * 0.25 = 0.55.
    return Color{mix(fill.r, ink.r), mix(fill.g, ink.g), mix(fill.b, ink.b), fill.a};
}

} // namespace

Button::Button(std::string id, std::string label, std::optional<std::string> key)
    : Control(std::move(id)), label_(std::move(label)), key_(std::move(key))
{
}

// This and the with_ methods below act on an rvalue and hand the button back by move, so they
// chain on a temporary; a named button needs std::move and has to be assigned again.
Button Button::on_action(vesk_actions::ActionBinding binding) &&
{
    state_.bind(std::move(binding));
    content_mark_ = true;
    return std::move(*this);
}

Button Button::with_accessible_name(std::string name) &&
{
    accessible_name_ = std::move(name);
    return std::move(*this);
}

Button Button::with_tooltip(std::string text) &&
{
    tooltip_ = std::move(text);
    return std::move(*this);
}

Button Button::with_enabled(bool enabled) &&
{
    set_enabled(enabled);
    return std::move(*this);
}

Button Button::with_style(ButtonStyle style) &&
{
    style_ = style;
    content_mark_ = true;
    return std::move(*this);
}

Button Button::with_default() &&
{
    default_ = true;
    return std::move(*this);
}

Button Button::with_trailing_icon(std::uint8_t code) &&
{
    trailing_icon_ = code;
    content_mark_ = true;
    layout_mark_ = true;
    return std::move(*this);
}

// These labels are measured but not drawn. Naming the texts a button will switch between keeps its
// width the same when set_label swaps them.
Button Button::with_reserved_labels(std::vector<std::string> labels) &&
{
    reserved_labels_ = std::move(labels);
    layout_mark_ = true;
    return std::move(*this);
}

// The same sum as in build_layout, for one label and without reserved ones. A label 50 wide with
// an icon at scale 1 needs 50 + (16 + 6) + 2 * 16 = 104.
double Button::natural_width(std::string_view label, const LayoutContext& context, bool trailing_icon)
{
    const TextStyle style = label_style(support::layout_theme(context.text_scale), context.scale);
    const double extra = trailing_icon ? (IconSide + IconGap) * context.scale : 0.0;
    return support::measure_text(context.text, label, style).width + extra + 2.0 * PaddingX * context.scale;
}

Button Button::with_press_guard(Clock::duration span) &&
{
    press_guard_ = span;
    return std::move(*this);
}

Button Button::with_cancel() &&
{
    cancel_ = true;
    return std::move(*this);
}

void Button::set_control_resource(vesk_actions::Resource resource, ControlCallback callback)
{
    control_resource_ = std::move(resource);
    control_callback_ = std::move(callback);
}

void Button::set_label(std::string label)
{
    // An equal label has to leave early: an owner that sets its text on each frame would otherwise
    // keep clearing shown_at_, and a press guard would not run out.
    if (label == label_)
        return;
    label_ = std::move(label);
    // Relabelled, it is another control where the pointer is: it shows
    // anew for the double-click rule.
    shown_at_.reset();
    content_mark_ = true;
    layout_mark_ = true;
}

void Button::set_enabled(bool enabled)
{
    if (state_.enabled == enabled)
        return;
    state_.enabled = enabled;
    content_mark_ = true;
}

void Button::set_interaction_environment(const InteractionEnvironment& environment)
{
    state_.set_environment(environment);
    state_mark_ = true;
}

void Button::sync(SyncContext&, const FrameInfo& frame)
{
    // Input brings its own frame, so the last frame's clock is the time of
    // the latest input.
    frame_now_ = frame.now;
    // Set by the first sync after creation or after a new label. Later frames leave it alone, so
    // the guard counts from the first showing.
    if (!shown_at_)
        shown_at_ = frame.now;
}

// Tells whether a press has to be refused, either because the button appeared too recently or
// because the press looks like the second half of a double click begun elsewhere.
bool Button::guarded(const Event& event, const EventContext& context) const
{
    // The input's own time when its source gave one, else the last frame's.
    const Clock::time_point at = event.time != Clock::time_point{} ? event.time : frame_now_;
    // A guarded button that has not been through sync yet refuses too. With a span of 500 ms and a
    // first showing at 10.0 s, a press at 10.3 s is refused and one at 10.5 s passes this test.
    if (press_guard_ && (!shown_at_ || at - *shown_at_ < *press_guard_))
        return true;
    return follows_other_press(event, context);
}

// Catches a double click whose first press hit another control and whose second lands here because
// this button has just appeared. Each early return below names one reason why the press stands on
// its own.
bool Button::follows_other_press(const Event& event, const EventContext& context) const
{
    const PressRecord* previous = context.previous_press();
    // A pointer press is compared with a pointer press and a key press with a key press; a mixed
    // pair is not a double click.
    if (previous == nullptr || previous->key != event.is_key())
        return false;
    const Clock::time_point at = event.time != Clock::time_point{} ? event.time : frame_now_;
    if (at - previous->time >= double_click_time)
        return false;
    // Showing at that press: two clicks on it, as the person meant them.
    if (shown_at_ && *shown_at_ < previous->time)
        return false;
    // Pressing the same control twice is allowed. It is recognised by its key, which also works
    // when the widget object has been rebuilt between the presses.
    if (previous->control == presence_key()->key)
        return false;
    // Two quick clicks far apart are separate clicks. Both points are converted to logical units
    // before their distance is compared; key presses have no such test.
    if (!event.is_key()) {
        const Point here = context.logical(event.position);
        const Point there = context.logical(previous->position);
        if (std::hypot(here.x - there.x, here.y - there.y) > double_click_distance)
            return false;
    }
    return true;
}

NodeId Button::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    state_.scale = context.scale;
    state_.text_scale = context.text_scale;
    // Cleared here and not in mark_drawn, since it asks for a new layout and not for a new
    // drawing.
    layout_mark_ = false;
    const TextRenderer* renderer = context.text;
    TextStyle style = label_style(support::layout_theme(context.text_scale), context.scale);
    float scale = context.scale;
    LayoutStyle layout;
    adjust_layout_style(layout);
    const double extra = trailing_icon_ ? (IconSide + IconGap) * scale : 0.0;
    // The size does not depend on the space offered: measured once here,
    // the labels are not copied into the tree.
    double widest = support::measure_text(renderer, label_, style).width;
    for (const auto& other : reserved_labels_)
        widest = std::max(widest, support::measure_text(renderer, other, style).width);
    const Size size{widest + extra + 2.0 * PaddingX * scale, support::ControlHeight * scale};
    NodeId node =
        tree.new_leaf_with_measure(layout, [size](std::optional<float>, std::optional<float>) { return size; });
    registry.register_widget(node, *this);
    return node;
}

// The same sum as build_layout, but without a renderer and with the scales kept from the last
// layout. A change to the width formula has to be made in both, and in natural_width.
Size Button::measure(Size) const
{
    TextStyle style = label_style(support::layout_theme(state_.text_scale), state_.scale);
    double widest = support::measure_text(nullptr, label_, style).width;
    for (const auto& other : reserved_labels_)
        widest = std::max(widest, support::measure_text(nullptr, other, style).width);
    const double extra = trailing_icon_ ? (IconSide + IconGap) * state_.scale : 0.0;
    return Size{widest + extra + 2.0 * PaddingX * state_.scale, support::ControlHeight * state_.scale};
}

bool Button::adjust_layout_style(LayoutStyle& style)
{
    // A button never shrinks below its label.
    style.shrink = 0.0f;
    return true;
}

void Button::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    Rect next = tree.rect_at(node, parent_offset);
    // An unchanged rectangle sets no mark, so a repeated layout does not by itself count as a
    // change of state.
    if (next != state_.rect)
        state_mark_ = true;
    state_.rect = next;
}

void Button::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                  const Theme& theme)
{
    const Rect& r = state_.rect;
    const double radius = theme.corner_radius * state_.scale;
    // The flags may still be set when the button becomes unusable; testing usable() here stops it
    // from looking hovered or pressed.
    const bool pressed = state_.usable() && state_.pressed;
    const bool hovered = state_.usable() && state_.hovered;
    TextStyle style = label_style(theme, state_.scale);
    std::optional<Color> fill;
    std::optional<Color> border;
    switch (style_) {
    case ButtonStyle::Standard:
        fill = pressed ? theme.colors.pressed_row : hovered ? theme.colors.hovered_row : theme.colors.panel;
        border = control_colors::outline(theme, hovered);
        break;
    case ButtonStyle::Flat:
        if (pressed)
            fill = theme.colors.pressed_row;
        else if (hovered)
            fill = theme.colors.hovered_row;
        break;
    case ButtonStyle::Suggested:
    case ButtonStyle::Destructive: {
        const Color base = control_colors::button_fill(
            theme, style_ == ButtonStyle::Suggested ? theme.colors.accent : theme.colors.danger);
        fill = pressed ? shaded(base, 0.25f) : hovered ? shaded(base, 0.12f) : base;
        // The ink is chosen from the resting fill, not from the shaded one, so the label cannot
        // flip between white and dark while the pointer moves over the button.
        style.color = ink_on(base);
        break;
    }
    }
    if (fill)
        scene.fill_rounded_rect(transform, r, radius, *fill);
    if (border)
        scene.stroke_rounded_rect(transform, r, radius, 1.0, *border);
    // Has to follow the switch, which may replace the text colour. The trailing icon takes the
    // same colour and fades with the label.
    if (!state_.usable())
        style.color = style.color.with_alpha(0.45f);
    const Size size = text.measure(label_, style);
    const double icon = trailing_icon_ ? (IconSide + IconGap) * state_.scale : 0.0;
    // Label and icon are centred as one group. In a button 120 wide with a text of 50 and an icon
    // part of 22, the label starts (120 - 72) / 2 = 24 from the left.
    const Point origin{r.left + (r.width() - size.width - icon) / 2.0, r.top + (r.height() - size.height) / 2.0};
    text.draw_text(scene, transform, label_, style, origin);
    if (trailing_icon_) {
        const double side = IconSide * state_.scale;
        const Rect square = Rect::from_origin_size(origin.x + size.width + IconGap * state_.scale,
                                                   r.top + (r.height() - side) / 2.0, side, side);
        Icon::draw(scene, transform, *trailing_icon_, square, style.color, 2.0);
    }
    if (state_.focused)
        support::draw_focus_ring(scene, transform, r, theme, radius);
}

void Button::press()
{
    // Tested again here because the button can become unusable between the press and the release.
    if (!state_.usable())
        return;
    pressed_mark_ = true;
    state_.queue(true);
}

void Button::handle_event(const Event& event, EventContext& context)
{
    if (support::track_hover(state_, event, context)) {
        state_mark_ = true;
        context.request_redraw();
    }
    if (support::is_press(event) && state_.rect.contains(support::pointer(event, context))) {
        // The press is taken before the guard is asked, so a refused press on this button is still
        // taken by it.
        support::take_press(*this, context);
        if (guarded(event, context)) {
            context.ignore_press();
            return;
        }
        // An unusable button takes the press without becoming pressed, so the release that follows
        // does nothing.
        if (state_.usable())
            state_.pressed = true;
        state_mark_ = true;
        return;
    }
    // The release is handled wherever it happens, so the pressed look ends, but it presses the
    // button just when the pointer is still inside. Dragging off before letting go cancels the
    // click.
    if (support::is_release(event) && state_.pressed) {
        state_.pressed = false;
        state_mark_ = true;
        context.set_handled();
        context.request_redraw();
        if (state_.rect.contains(support::pointer(event, context)))
            press();
        return;
    }
    // Key repeats are left out, or a held key would press the button again and again.
    if (state_.focused && support::is_key_press(event) && is_activation_key(event.key) && !event.repeat) {
        if (guarded(event, context))
            context.ignore_press();
        else
            press();
        // Comes after guarded(), which has to look at the press before this one. It is noted for a
        // refused press too.
        context.note_key_activation(presence_key()->key);
        context.set_handled();
        context.request_redraw();
    }
}

std::set<std::string> Button::resource_operation_handlers() const
{
    if (!control_resource_)
        return {};
    return {std::string(ControlInvokeAction)};
}

std::uint8_t Button::cursor_at(Point point) const
{
    return state_.rect.contains(point) ? cursor::PointingHand : cursor::None;
}

void Button::set_focus(bool focused)
{
    if (state_.focused != focused)
        state_mark_ = true;
    state_.focused = focused;
    // Without focus the press is dropped, so a later release does not trigger the action.
    if (!focused)
        state_.pressed = false;
}

std::optional<AccessibilityNode> Button::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_id(*id_).with_label(accessible_name_.value_or(label_));
    node.action = state_.action_address();
    node.role = role::Button;
    node.states = support::control_states(state_);
    return node;
}

// Lets the button become pressed without a press event of its own; the release in handle_event
// then completes it. There is no event time here, so the guard is measured against the last
// frame's clock.
bool Button::resume_press()
{
    // A guarded button takes over no press inside its span.
    if (!state_.usable() || (press_guard_ && (!shown_at_ || frame_now_ - *shown_at_ < *press_guard_)))
        return false;
    state_.pressed = true;
    state_mark_ = true;
    return true;
}

bool Button::perform_action(const AccessibilityAction& action)
{
    // press() reports nothing back, so usability is tested here to return false when no press was
    // queued.
    if (action.kind != AccessibilityAction::Kind::Activate || !state_.usable())
        return false;
    press();
    return true;
}

void Button::refresh_control_action_availability(const ActionAvailability& source)
{
    bool before = state_.available;
    state_.refresh(source);
    if (before != state_.available)
        content_mark_ = true;
}

std::vector<vesk_actions::Resource> Button::resources()
{
    if (!control_resource_)
        return {};
    return {*control_resource_};
}

InvokeOutcome Button::invoke_resource_operation_v2(std::uint8_t, std::string_view action_id,
                                                   std::string_view payload)
{
    if (!control_resource_ || action_id != ControlInvokeAction)
        return InvokeOutcome::not_handled();
    // The payload names the button by its id as a JSON string; another
    // button's invocation is not ours.
    if (payload != nlohmann::json(*id_).dump())
        return InvokeOutcome::not_handled();
    // Tested after the id, so a call meant for another button is answered with not_handled and not
    // with a failure.
    if (!state_.usable())
        return InvokeOutcome::failed("the control is not available");
    // Without a callback of its own, an invocation presses the button as a
    // click would: its owner's form sees the press, its action is invoked.
    if (control_callback_)
        return control_callback_();
    press();
    return InvokeOutcome::completed();
}

void Button::mark_drawn()
{
    content_mark_ = false;
    state_mark_ = false;
}

namespace {

// Searches depth first, the widget itself before its children, and returns the first match or
// null. The two searches below go the same way, so the earliest marked button wins.
Widget* focused_text_field(Widget& widget)
{
    if (widget.is_focused() && dynamic_cast<TextInput*>(&widget) != nullptr)
        return &widget;
    for (Widget* child : widget.children_mut())
        if (Widget* found = focused_text_field(*child))
            return found;
    return nullptr;
}

Button* default_button(Widget& widget)
{
    if (auto* button = dynamic_cast<Button*>(&widget); button && button->is_default() && button->is_enabled())
        return button;
    for (Widget* child : widget.children_mut())
        if (Button* found = default_button(*child))
            return found;
    return nullptr;
}

Button* cancel_button(Widget& widget)
{
    // Besides being enabled, a cancel button needs a rectangle with area, so one that has no room
    // in the layout is passed over.
    if (auto* button = dynamic_cast<Button*>(&widget);
        button && button->is_cancel() && button->is_enabled() && button->get_rect().has_area())
        return button;
    for (Widget* child : widget.children_mut())
        if (Button* found = cancel_button(*child))
            return found;
    return nullptr;
}

} // namespace

bool press_cancel_button(Widget& frame, const Event& event, EventContext& context)
{
    // An Escape that something else has already handled is left alone, so closing an open list
    // does not also cancel the form.
    if (context.handled() || !support::is_key_press(event) || event.repeat || event.key != Key::Escape)
        return false;
    Button* button = cancel_button(frame);
    if (button == nullptr || !button->perform_action(AccessibilityAction::activate()))
        return false;
    context.set_handled();
    context.request_redraw();
    return true;
}

bool press_default_button(Widget& frame, const Event& event, EventContext& context)
{
    if (context.handled() || !support::is_key_press(event) || event.repeat ||
        (event.key != Key::Enter && event.key != Key::KeypadEnter))
        return false;
    // Enter reaches the default button just while a text field inside the frame has the focus.
    if (focused_text_field(frame) == nullptr)
        return false;
    Button* button = default_button(frame);
    if (button == nullptr || !button->perform_action(AccessibilityAction::activate()))
        return false;
    // As a click on it would: the field's edit ends, the button has focus.
    context.request_focus(*button);
    // Marks the key as used, so an enclosing frame that runs the same function afterwards does not
    // press its own default button as well.
    context.set_handled();
    context.request_redraw();
    return true;
}

} // namespace vesk_ui
