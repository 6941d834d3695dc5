#pragma once

#include <optional>
#include <string>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// An on/off switch. A click, Enter or Space while focused, or the activate
// action flips it; the new value goes to its cell and, when bound, to its
// action.
class Toggle final : public MovableWidget {
public:
    // Toggle::new: the control's key (the setting it shows) and its label.
    Toggle(std::string key, std::string label);

    // The value lives in the cell: read at every frame, written on a flip.
    Toggle from_state(LocalState<bool> cell) &&;
    Toggle with_id(std::string id) &&;
    Toggle on_action(vesk_actions::ActionBinding binding) &&;
    Toggle with_value(bool on) &&;
    Toggle with_enabled(bool enabled) &&;

    bool value() const { return on_; }
    const std::string& key() const { return key_; }
    const std::string& label() const { return label_; }
    void set_enabled(bool enabled) { state_.enabled = enabled; }
    // Flips as a person would; false when the control is not usable.
    bool flip();

    void set_interaction_environment(const InteractionEnvironment& environment) override;
    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::string_view type_name() const override { return "Toggle"; }
    std::optional<std::string> widget_id() const override;
    Rect get_rect() const override { return state_.rect; }
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override { state_.focused = focused; }
    bool is_focused() const override { return state_.focused; }
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    bool resume_press() override;
    bool is_enabled() const override { return state_.usable(); }
    std::optional<ControlInvocation> take_control_invocation() override { return state_.take(); }
    std::vector<ControlActionBinding> control_action_bindings() const override;
    void refresh_control_action_availability(const ActionAvailability& source) override { state_.refresh(source); }
    std::optional<PresenceKey> presence_key() const override { return PresenceKey{"toggle:" + key_}; }

private:
    Rect switch_rect() const;

    std::string key_;
    std::string label_;
    std::optional<std::string> id_;
    std::optional<LocalState<bool>> cell_;
    bool on_ = false;
    ControlState state_;
};

} // namespace vesk_ui
