/*
 * An on/off switch drawn as a track with a round knob. Pointer, keyboard and accessibility input
 * all change it through flip(), which refuses while the control is not usable and otherwise
 * updates on_, the state cell and the queued action together. When a cell is set, sync() copies
 * its value into on_, so the cell has the last word.
 */
#include "vesk_ui/widgets/toggle.hpp"

#include "support.hpp"
#include "vesk_ui/widgets/control_colors.hpp"

namespace vesk_ui {

namespace {

constexpr double TrackWidth = 40.0;
constexpr double TrackHeight = 22.0;

} // namespace

Toggle::Toggle(std::string key, std::string label) : key_(std::move(key)), label_(std::move(label)) {}

Toggle Toggle::from_state(LocalState<bool> cell) &&
{
    on_ = cell.get();
    cell_ = std::move(cell);
    return std::move(*this);
}

// With a cell set, this value lasts only until the next sync().
Toggle Toggle::with_value(bool on) &&
{
    on_ = on;
    return std::move(*this);
}

Toggle Toggle::with_tooltip(std::string text) &&
{
    tooltip_ = std::move(text);
    return std::move(*this);
}

bool Toggle::flip()
{
    if (!state_.usable())
        return false;
    // Changed first, so the cell and the action both receive the new value.
    on_ = !on_;
    if (cell_)
        cell_->publish(on_);
    state_.queue(on_);
    return true;
}

void Toggle::sync(SyncContext&, const FrameInfo&)
{
    if (cell_)
        on_ = cell_->get();
}

NodeId Toggle::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    state_.scale = context.scale;
    LayoutStyle style;
    // At least the switch; a fixed-width column stretches the box and the
    // switch keeps to its right end.
    style.min_width = Dimension::points(static_cast<float>(TrackWidth) * context.scale);
    style.height = Dimension::points(static_cast<float>(support::ControlHeight) * context.scale);
    // Keeps a crowded row from squeezing the switch below its width.
    style.shrink = 0.0f;
    NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

// At scale 1, a box 100 wide and 30 high at the origin gives a switch from 60 to 100 across and
// from 4 to 26 down.
Rect Toggle::switch_rect() const
{
    // The switch sits at the right end of the box, which a fixed-width
    // column may make wider than the switch.
    const Rect& r = state_.rect;
    double w = TrackWidth * state_.scale;
    double h = TrackHeight * state_.scale;
    double top = r.top + (r.height() - h) / 2.0;
    return Rect{r.right - w, top, r.right, top + h};
}

void Toggle::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer&,
                  const Theme& theme)
{
    Rect track = switch_rect();
    double radius = track.height() / 2.0;
    // Off and on both stand out from the card; a hovered switch a little
    // more, never less.
    Color fill = control_colors::switch_track(theme, on_, state_.usable() && state_.hovered);
    // Picked from the full colour, before the fill is faded for an unusable switch.
    const Color knob_color = control_colors::knob_on(fill);
    if (!state_.usable())
        fill = fill.with_alpha(0.4f);
    scene.fill_rounded_rect(transform, track, radius, fill);
    // At scale 1 the track radius is 11 and the knob radius 8, which leaves a rim of 3. The knob's
    // centre lies one track radius from the end it rests at.
    double knob = radius - 3.0 * state_.scale;
    Point centre{on_ ? track.right - radius : track.left + radius, track.top + radius};
    scene.fill_circle(transform, centre, knob, knob_color.with_alpha(state_.usable() ? 1.0f : 0.7f));
    if (state_.focused)
        support::draw_focus_ring(scene, transform, track, theme, radius);
}

// Holds the widget state that draw() reads; anything new that draw() comes to depend on belongs
// here too, or needs_redraw() will miss it.
Toggle::Look Toggle::look() const
{
    return {state_.rect, state_.scale, on_, state_.usable(), state_.hovered, state_.focused};
}

bool Toggle::needs_redraw() const { return drawn_look_ != look(); }

void Toggle::mark_drawn() { drawn_look_ = look(); }

void Toggle::handle_event(const Event& event, EventContext& context)
{
    if (support::track_hover(state_, event, context))
        context.request_redraw();
    // The whole box takes the press, not just the switch at its right end.
    if (support::is_press(event) && state_.rect.contains(support::pointer(event, context))) {
        support::take_press(*this, context);
        state_.pressed = true;
        return;
    }
    // The flip waits for the release, and only one over the box counts; letting go elsewhere ends
    // the press without a change.
    if (support::is_release(event) && state_.pressed) {
        state_.pressed = false;
        context.set_handled();
        if (state_.rect.contains(support::pointer(event, context)) && flip())
            context.request_redraw();
        return;
    }
    // Repeats are left out, so holding the key down flips the switch once instead of back and
    // forth.
    if (state_.focused && support::is_key_press(event) && is_activation_key(event.key) && !event.repeat) {
        context.set_handled();
        if (flip())
            context.request_redraw();
    }
}

std::optional<AccessibilityNode> Toggle::accessibility() const
{
    AccessibilityNode node =
        AccessibilityNode{}.with_id(*widget_id()).with_label(label_).with_value(on_ ? "on" : "off");
    node.action = state_.action_address();
    node.role = role::Toggle;
    node.states = support::control_states(state_);
    node.states.checked = on_;
    return node;
}

// Marks the switch as pressed without a press event, so the next release over the box flips it.
bool Toggle::resume_press()
{
    if (!state_.usable())
        return false;
    state_.pressed = true;
    return true;
}

bool Toggle::perform_action(const AccessibilityAction& action)
{
    if (action.kind == AccessibilityAction::Kind::Activate)
        return flip();
    if (action.kind == AccessibilityAction::Kind::SetValue) {
        // Any value other than these three means off.
        bool wanted = action.value == "on" || action.value == "true" || action.value == "1";
        // Already being in the wanted state counts as success, and nothing is published or queued.
        // With the switch on, "1" changes nothing and "off" flips it.
        return wanted == on_ || flip();
    }
    return false;
}

} // namespace vesk_ui
