#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/control.hpp"

namespace vesk_ui {

// An on/off switch. A click, Enter or Space while focused, or the activate
// action flips it; the new value goes to its cell and, when bound, to its
// action.
class Toggle final : public Control<Toggle> {
public:
    static constexpr std::string_view TypeName = "Toggle";
    static constexpr std::string_view DefaultId = "toggle";

    // Toggle::new: the control's key (the setting it shows) and its label.
    Toggle(std::string key, std::string label);

    // The value lives in the cell: read at every frame, written on a flip.
    Toggle from_state(LocalState<bool> cell) &&;
    Toggle with_value(bool on) &&;

    bool value() const { return on_; }
    const std::string& key() const { return key_; }
    const std::string& label() const { return label_; }
    // Flips as a person would; false when the control is not usable.
    bool flip();

    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    bool resume_press() override;
    std::optional<PresenceKey> presence_key() const override { return PresenceKey{"toggle:" + key_}; }

private:
    Rect switch_rect() const;

    std::string key_;
    std::string label_;
    std::optional<LocalState<bool>> cell_;
    bool on_ = false;
};

} // namespace vesk_ui
