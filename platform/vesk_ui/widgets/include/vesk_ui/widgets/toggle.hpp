#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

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
    // What the pointer resting on it shows, for a switch whose row does not
    // say what it turns on.
    Toggle with_tooltip(std::string text) &&;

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
    std::optional<std::string> tooltip() const override { return tooltip_; }
    bool perform_action(const AccessibilityAction& action) override;
    bool resume_press() override;
    std::optional<PresenceKey> presence_key() const override { return PresenceKey{"toggle:" + key_}; }
    bool needs_redraw() const override;
    void mark_drawn() override;
    // Its size follows the scale alone, and a new scale lays the whole
    // window out.
    bool is_layout_dirty() const override { return state_.rect.is_zero(); }

private:
    Rect switch_rect() const;
    // What its picture is drawn from: painted again only when that changes.
    using Look = std::tuple<Rect, float, bool, bool, bool, bool>;
    Look look() const;

    std::string key_;
    std::string label_;
    std::optional<std::string> tooltip_;
    std::optional<LocalState<bool>> cell_;
    bool on_ = false;
    std::optional<Look> drawn_look_;
};

} // namespace vesk_ui
