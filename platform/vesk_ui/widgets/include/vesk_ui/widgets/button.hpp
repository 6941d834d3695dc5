#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/widgets/control.hpp"

namespace vesk_ui {

// How a button presents itself. Standard: a bordered panel. Flat: no box
// until hovered, for secondary actions. Suggested: the accent fill, for
// the one action a page is about. Destructive: the danger fill, for
// actions that remove something (and always confirm).
enum class ButtonStyle : std::uint8_t { Standard, Flat, Suggested, Destructive };

// A push button. It presses on a click (press and release inside it), on
// Enter or Space while focused, and on the accessibility activate action.
// A press leaves a one-shot mark for its owner (`take_pressed`) and, when
// the button is bound to an action, an invocation of that action.
//
// The second click of a double-click, and a second Enter or Space as quick,
// belong to the control the first one reached: a button that showed (or
// took another label) after that first press ignores them. So a button that
// takes the place of the one just pressed ("Create" after "Add user…",
// "Confirm forget" after "Forget…") is never pressed by the same gesture.
class Button final : public Control<Button> {
public:
    static constexpr std::string_view TypeName = "Button";
    // Never reported: a button is made with its id.
    static constexpr std::string_view DefaultId = "button";

    // Button::new: id, label, and the optional key of the one-shot value the
    // owner's form keeps for it.
    Button(std::string id, std::string label, std::optional<std::string> key = std::nullopt);

    Button on_action(vesk_actions::ActionBinding binding) &&;
    Button with_accessible_name(std::string name) &&;
    Button with_tooltip(std::string text) &&;
    Button with_enabled(bool enabled) &&;
    Button with_style(ButtonStyle style) &&;
    // The default button of its form: Enter in a text field of the form
    // presses it (see press_default_button).
    Button with_default() &&;
    // A line icon after the label (a disclosure chevron).
    Button with_trailing_icon(std::uint8_t code) &&;
    // As wide as the widest of these labels would make it (its own counts
    // too): a button that takes other labels ("Details" and "Less") keeps
    // its size, so nothing beside it moves.
    Button with_reserved_labels(std::vector<std::string> labels) &&;
    // The width a button with `label` takes when laid out in `context`
    // (layout units), for a frame that keeps room for a button not shown.
    static double natural_width(std::string_view label, const LayoutContext& context, bool trailing_icon = false);
    // Ignores clicks and keys for `span` of frame time after it first
    // shows, so the second click of a double-click on the control it
    // replaced never lands on it. For the step that confirms a removal.
    Button with_press_guard(Clock::duration span = double_click_time) &&;
    // The button that backs out of an armed step ("Cancel" beside "Confirm
    // forget"): Escape presses it (see press_cancel_button).
    Button with_cancel() &&;

    // What a control callback answers for the press it made: completed
    // with the sentence of what it opened or did, or failed with the
    // sentence its owner shows.
    using ControlCallback = std::function<InvokeOutcome()>;

    // The control-resource and control-callback slots: the resource is
    // offered among the button's resources, and invoking its control
    // operation with the button's id runs the callback and answers what it
    // answers, or presses the button when there is none. Both replace what
    // the slots held.
    void set_control_resource(vesk_actions::Resource resource, ControlCallback callback);
    const std::optional<vesk_actions::Resource>& control_resource() const { return control_resource_; }
    // The action the button is bound to, if any.
    const std::optional<vesk_actions::ActionBinding>& binding() const { return state_.binding; }

    const std::string& id() const { return *id_; }
    const std::string& label() const { return label_; }
    const std::optional<std::string>& accessible_name() const { return accessible_name_; }
    const std::optional<std::string>& key() const { return key_; }
    ButtonStyle style() const { return style_; }
    bool is_default() const { return default_; }
    bool is_cancel() const { return cancel_; }
    bool has_press_guard() const { return press_guard_.has_value(); }
    const std::optional<std::uint8_t>& trailing_icon() const { return trailing_icon_; }
    void set_label(std::string label);
    void set_enabled(bool enabled);
    // True once after each press.
    bool take_pressed() { return std::exchange(pressed_mark_, false); }

    void set_interaction_environment(const InteractionEnvironment& environment) override;
    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    Size measure(Size available) const override;
    bool adjust_layout_style(LayoutStyle& style) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::set<std::string> resource_operation_handlers() const override;
    std::uint8_t cursor_at(Point point) const override;
    std::optional<std::string> tooltip() const override { return tooltip_; }
    void set_focus(bool focused) override;
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    bool resume_press() override;
    void refresh_control_action_availability(const ActionAvailability& source) override;
    // The id and the label: a button relabelled in place is another control
    // to the person pointing at it.
    std::optional<PresenceKey> presence_key() const override { return PresenceKey{"button:" + *id_ + "\n" + label_}; }
    std::vector<vesk_actions::Resource> resources() override;
    InvokeOutcome invoke_resource_operation_v2(std::uint8_t kind, std::string_view action_id,
                                               std::string_view payload) override;
    // A guarded button asks for the frame that starts its span at once.
    bool needs_animation_frame() const override { return press_guard_ && !shown_at_; }
    bool needs_redraw() const override { return content_mark_ || state_mark_; }
    void mark_drawn() override;
    bool is_layout_dirty() const override { return state_.rect.is_zero() || layout_mark_; }

private:
    void press();
    // The event comes inside the span after the button first showed, or
    // repeats a press another control took before this one showed.
    bool guarded(const Event& event, const EventContext& context) const;
    bool follows_other_press(const Event& event, const EventContext& context) const;

    std::string label_;
    std::optional<std::string> key_;
    std::optional<std::string> accessible_name_;
    std::optional<std::string> tooltip_;
    ButtonStyle style_ = ButtonStyle::Standard;
    bool default_ = false;
    bool cancel_ = false;
    std::optional<std::uint8_t> trailing_icon_;
    std::vector<std::string> reserved_labels_;
    std::optional<vesk_actions::Resource> control_resource_;
    ControlCallback control_callback_;
    bool pressed_mark_ = false;
    std::optional<Clock::duration> press_guard_;
    // The frame clock when the button first synchronised, and at the latest
    // frame. Until its first frame a guarded button is inside its span.
    std::optional<Clock::time_point> shown_at_;
    Clock::time_point frame_now_{};
    // The two redraw marks: content (label, enabled) and state (hover,
    // press, focus).
    bool content_mark_ = true;
    bool state_mark_ = true;
    bool layout_mark_ = true;
};

// The form frame's part of Enter: after `frame` has offered an Enter key
// press to its children and none took it, a single-line text field focused
// inside the frame presses the frame's first usable default button. Frames
// that hold forms (cards) call it from handle_event; answers whether a
// button was pressed.
bool press_default_button(Widget& frame, const Event& event, EventContext& context);

// Escape backs out: after `frame` has offered an Escape key press to its
// children and none took it (no open list, no field that clears), the
// frame's first usable cancel button that is laid out is pressed. The
// window's shell calls it for its content; answers whether a button was
// pressed.
bool press_cancel_button(Widget& frame, const Event& event, EventContext& context);

} // namespace vesk_ui
