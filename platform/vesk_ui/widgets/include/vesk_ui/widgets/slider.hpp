#pragma once

#include <optional>
#include <string>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// A horizontal slider over a range. Dragging moves it; the arrow keys step
// it (Home and End jump to the ends, Page keys take ten steps). Every
// change goes to its cell and, when bound, to its action.
class Slider final : public MovableWidget {
public:
    // Slider::new: the control's key and its label. The range is 0 to 1.
    Slider(std::string key, std::string label);

    Slider from_state(LocalState<double> cell) &&;
    Slider with_id(std::string id) &&;
    Slider on_action(vesk_actions::ActionBinding binding) &&;
    Slider with_range(double min, double max) &&;
    // The keyboard step, and the grid drags snap to (0: no snapping).
    Slider with_step(double step) &&;
    Slider with_value(double value) &&;
    Slider with_enabled(bool enabled) &&;

    double value() const { return value_; }
    double min() const { return min_; }
    double max() const { return max_; }
    const std::string& key() const { return key_; }
    void set_enabled(bool enabled) { state_.enabled = enabled; }
    // Sets the value as a person would (clamped and snapped); false when
    // the control is not usable or nothing changed.
    bool set_value(double value);

    void set_interaction_environment(const InteractionEnvironment& environment) override;
    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::string_view type_name() const override { return "Slider"; }
    std::optional<std::string> widget_id() const override;
    Rect get_rect() const override { return state_.rect; }
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override;
    bool is_focused() const override { return state_.focused; }
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    bool is_enabled() const override { return state_.usable(); }
    std::optional<ControlInvocation> take_control_invocation() override { return state_.take(); }
    std::vector<ControlActionBinding> control_action_bindings() const override;
    void refresh_control_action_availability(const ActionAvailability& source) override { state_.refresh(source); }
    bool wants_pointer_capture() const override { return state_.pressed; }
    std::optional<PresenceKey> presence_key() const override { return PresenceKey{"slider:" + key_}; }

private:
    Rect track_rect() const;
    double value_at(double x) const;
    double keyboard_step() const;

    std::string key_;
    std::string label_;
    std::optional<std::string> id_;
    std::optional<LocalState<double>> cell_;
    double value_ = 0.0;
    double min_ = 0.0;
    double max_ = 1.0;
    double step_ = 0.0;
    ControlState state_;
};

} // namespace vesk_ui
