/*
 * Shows a shortcut as a button and, once activated, takes the next suitable key press as the new
 * one. Clicks, activation keys and assistive technology all start recording through
 * perform_action(). From then on handle_event() passes each key press to record(), until one gives
 * a shortcut, Escape cancels or the focus leaves. The result lands in current_ and is published to
 * the bound cell, which sync() reads back whenever no recording is running.
 */
#include "vesk_ui/widgets/shortcut_recorder.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "support.hpp"
#include "vesk_ui/widgets/control_colors.hpp"

namespace vesk_ui {

namespace {

constexpr double RecorderPaddingX = 12.0;
constexpr std::string_view RecordingText = "Press a shortcut…";
constexpr std::string_view NoneText = "Disabled";

// An empty result means the key cannot complete a shortcut; shortcut_text() passes that on and
// record() keeps waiting.
std::string key_name(const Event& event)
{
    switch (event.key) {
    case Key::Escape:
        return "Escape";
    case Key::Tab:
        return "Tab";
    case Key::Backspace:
        return "Backspace";
    case Key::Delete:
        return "Delete";
    case Key::Home:
        return "Home";
    case Key::End:
        return "End";
    case Key::PageUp:
        return "Page Up";
    case Key::PageDown:
        return "Page Down";
    case Key::ArrowLeft:
        return "Left";
    case Key::ArrowRight:
        return "Right";
    case Key::ArrowUp:
        return "Up";
    case Key::ArrowDown:
        return "Down";
    case Key::Insert:
        return "Insert";
    case Key::Enter:
    // Both Enter keys share a name, so a shortcut recorded with either has the same text.
    case Key::KeypadEnter:
        return "Enter";
    case Key::Space:
        return "Space";
    case Key::Character: {
        std::string out = event.text;
        // Only a single byte is upper-cased, so "s" becomes "S". A letter of several UTF-8 bytes
        // is kept as it came, since changing one byte of it would break it.
        if (out.size() == 1)
            out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
        return out;
    }
    case Key::Unknown:
        break;
    default:
        // A number of 5 gives "F5"; zero falls through to the empty name.
        if (int number = function_key_number(event.key))
            return "F" + std::to_string(number);
        break;
    }
    return {};
}

} // namespace

// Modifiers are written in one fixed order, whatever order they were pressed in, so equal
// combinations give equal text: Shift and Ctrl with "s" is "Ctrl+Shift+S". Without a key name the
// result is empty even if modifiers are held.
std::string shortcut_text(const Event& event)
{
    std::string key = key_name(event);
    if (key.empty())
        return {};
    std::string out;
    if (event.modifiers.super)
        out += "Super+";
    if (event.modifiers.ctrl)
        out += "Ctrl+";
    if (event.modifiers.alt)
        out += "Alt+";
    if (event.modifiers.shift)
        out += "Shift+";
    return out + key;
}

ShortcutRecorder::ShortcutRecorder(std::string id, std::string label, std::string current,
                                   std::string default_shortcut)
    : id_(std::move(id)), label_(std::move(label)), current_(std::move(current)), default_(std::move(default_shortcut))
{
}

// The cell's value replaces the shortcut given to the constructor.
ShortcutRecorder ShortcutRecorder::from_state(LocalState<std::string> cell) &&
{
    current_ = cell.get();
    cell_ = std::move(cell);
    return std::move(*this);
}

ShortcutRecorder ShortcutRecorder::with_unavailable(bool unavailable) &&
{
    unavailable_ = unavailable;
    return std::move(*this);
}

// Zero leaves input enabled; any other flag turns it off in the environment.
void ShortcutRecorder::set_subtree_flag(std::uint8_t flag)
{
    subtree_flag_ = flag;
    environment_.input_enabled = flag == 0 ? 1 : 0;
}

// Replaces the whole environment, input_enabled included, so the later of this call and
// set_subtree_flag() decides.
void ShortcutRecorder::set_interaction_environment(const InteractionEnvironment& environment)
{
    environment_ = environment;
}

void ShortcutRecorder::sync(SyncContext&, const FrameInfo&)
{
    // The cell is left unread during a recording. After a cancelled one, the next call picks up
    // whatever the cell holds by then.
    if (cell_ && !recording_)
        current_ = cell_->get();
}

NodeId ShortcutRecorder::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    scale_ = context.scale;
    // Remembers the text the width below is measured for.
    laid_out_ = current_;
    TextStyle style = support::text_style(support::layout_theme(context.text_scale), support::BodySize, context.scale);
    style.monospace = true;
    // Taking the larger of both widths keeps the natural size the same when a recording starts or
    // ends.
    double width = std::max(support::measure_text(context.text, current_.empty() ? NoneText : current_, style).width,
                            support::measure_text(context.text, RecordingText, style).width);
    // Room for the shortcut or the recording prompt; a fixed-width column
    // stretches it.
    auto natural = static_cast<float>(width + 2.0 * RecorderPaddingX * context.scale);
    float height = static_cast<float>(support::ControlHeight) * context.scale;
    LayoutStyle layout;
    layout.height = Dimension::points(height);
    layout.max_height = Dimension::points(height);
    layout.shrink = 0.0f;
    // The measure function ignores the space on offer and always answers the same size. It
    // captures plain numbers by value, so it does not depend on this call's locals.
    NodeId node = tree.new_leaf_with_measure(
        layout, [natural, height](std::optional<float>, std::optional<float>) { return Size{natural, height}; });
    registry.register_widget(node, *this);
    return node;
}

void ShortcutRecorder::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
}

void ShortcutRecorder::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                            const Theme& theme)
{
    double radius = theme.corner_radius * scale_;
    scene.fill_rounded_rect(transform, rect_, radius, recording_ ? theme.colors.surface : theme.colors.panel);
    scene.stroke_rounded_rect(transform, rect_, radius, recording_ ? 2.0 : 1.0,
                              recording_ ? theme.colors.accent : control_colors::outline(theme));
    TextStyle style = support::text_style(theme, support::BodySize, scale_, recording_ || current_.empty());
    style.monospace = !recording_;
    if (unavailable_)
        style.color = style.color.with_alpha(0.45f);
    // A view into current_ or a constant, with no copy; current_ must not change until the text is
    // drawn.
    std::string_view label = recording_ ? RecordingText : (current_.empty() ? NoneText : std::string_view(current_));
    Size size = text.measure(label, style);
    text.draw_text(scene, transform, label, style,
                   Point{rect_.left + (rect_.width() - size.width) / 2.0, rect_.top + (rect_.height() - size.height) / 2.0});
    if (focused_)
        support::draw_focus_ring(scene, transform, rect_, theme, radius);
}

// Holds each member that draw() reads. A new member that affects the drawing belongs here too, or
// needs_redraw() will miss its changes.
ShortcutRecorder::Look ShortcutRecorder::look() const
{
    return {rect_, scale_, current_, recording_, unavailable_, focused_};
}

bool ShortcutRecorder::needs_redraw() const { return drawn_look_ != look(); }

// Takes the snapshot that needs_redraw() compares with, so it belongs after a draw; without it a
// changed look keeps asking for a redraw.
void ShortcutRecorder::mark_drawn() { drawn_look_ = look(); }

void ShortcutRecorder::record(const Event& event)
{
    // Shift is not tested, so Shift+Escape cancels as well, while Ctrl+Escape is recorded like any
    // other shortcut. Cancelling leaves current_ untouched and publishes nothing.
    if (event.key == Key::Escape && !event.modifiers.ctrl && !event.modifiers.alt && !event.modifiers.super) {
        recording_ = false;
        return;
    }
    std::string shortcut = shortcut_text(event);
    // Recording goes on, waiting for a key that has a name.
    if (shortcut.empty())
        return;
    // The local string is moved from here, so the code below publishes current_.
    current_ = std::move(shortcut);
    recording_ = false;
    if (cell_)
        cell_->publish(current_);
}

void ShortcutRecorder::handle_event(const Event& event, EventContext& context)
{
    Point p = support::pointer(event, context);
    // The press only arms the control. An unavailable recorder takes it too, and perform_action()
    // refuses later.
    if (support::is_press(event) && rect_.contains(p)) {
        support::take_press(*this, context);
        pressed_ = true;
        return;
    }
    if (support::is_release(event) && pressed_) {
        pressed_ = false;
        context.set_handled();
        // Letting go outside the control abandons the click. A click during a recording leaves the
        // recording running.
        if (rect_.contains(p) && !recording_)
            perform_action(AccessibilityAction::activate());
        context.request_redraw();
        return;
    }
    if (!focused_ || !support::is_key_press(event))
        return;
    if (recording_) {
        // While recording every key is the shortcut's, Tab included.
        record(event);
        // Handled even if record() took nothing from the key, so keys do not act elsewhere in the
        // meantime.
        context.set_handled();
        context.request_redraw();
        return;
    }
    if (is_activation_key(event.key) && !event.repeat) {
        perform_action(AccessibilityAction::activate());
        context.set_handled();
        context.request_redraw();
    }
}

std::uint8_t ShortcutRecorder::cursor_at(Point point) const
{
    return rect_.contains(point) ? cursor::PointingHand : cursor::None;
}

std::optional<std::string> ShortcutRecorder::tooltip() const
{
    if (unavailable_)
        return std::string("Shortcut unavailable");
    return std::nullopt;
}

// Losing the focus cancels a recording and keeps the old shortcut. It also forgets a press, so a
// release that comes later does not activate the control.
void ShortcutRecorder::set_focus(bool focused)
{
    focused_ = focused;
    if (!focused) {
        recording_ = false;
        pressed_ = false;
    }
}

std::optional<AccessibilityNode> ShortcutRecorder::accessibility() const
{
    AccessibilityNode node =
        AccessibilityNode{}.with_id(id_).with_label(label_).with_value(recording_ ? std::string(RecordingText) : current_);
    if (unavailable_)
        node = std::move(node).with_description("Shortcut unavailable");
    node.role = role::Button;
    node.states.focused = focused_;
    node.states.focusable = true;
    node.states.disabled = unavailable_;
    // Reports a running recording as the checked state of the button.
    node.states.checked = recording_;
    return node;
}

// The one place where a recording starts. It returns whether the action was accepted, which is
// also true when a recording is already running. It requests no redraw itself; the change shows up
// through look().
bool ShortcutRecorder::perform_action(const AccessibilityAction& action)
{
    // An unavailable recorder is disabled (as it tells assistive
    // technology): it shows its shortcut and records none.
    if (action.kind != AccessibilityAction::Kind::Activate || unavailable_)
        return false;
    recording_ = true;
    return true;
}

} // namespace vesk_ui
