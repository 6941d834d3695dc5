#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// Shows a keyboard shortcut and records a new one: activating it (click,
// Enter, Space or the activate action) starts recording; the next key
// with its modifiers becomes the shortcut ("Ctrl+Alt+T") and ends the
// recording; Escape ends it unchanged, and so does losing focus. An
// unavailable one shows its shortcut and records none.
class ShortcutRecorder final : public MovableWidget {
public:
    // ShortcutRecorder::new: id, label, the current shortcut and the
    // default one (empty when there is none).
    ShortcutRecorder(std::string id, std::string label, std::string current, std::string default_shortcut = {});

    // The recorded shortcut goes to the cell.
    ShortcutRecorder from_state(LocalState<std::string> cell) &&;
    ShortcutRecorder with_unavailable(bool unavailable) &&;

    bool is_recording() const { return recording_; }
    const std::string& current() const { return current_; }
    const std::string& default_shortcut() const { return default_; }
    bool is_unavailable() const { return unavailable_; }
    void set_unavailable(bool unavailable) { unavailable_ = unavailable; }
    const InteractionEnvironment& environment() const { return environment_; }
    std::uint8_t subtree_flag() const { return subtree_flag_; }

    void set_subtree_flag(std::uint8_t flag) override;
    void set_interaction_environment(const InteractionEnvironment& environment) override;
    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::string_view type_name() const override { return "ShortcutRecorder"; }
    std::optional<std::string> widget_id() const override { return id_; }
    Rect get_rect() const override { return rect_; }
    std::uint8_t cursor_at(Point point) const override;
    std::optional<std::string> tooltip() const override;
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override;
    bool is_focused() const override { return focused_; }
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    bool needs_redraw() const override;
    void mark_drawn() override;
    // Its size follows the shortcut it shows, and the scale, a new one of
    // which lays the whole window out.
    bool is_layout_dirty() const override { return rect_.is_zero() || current_ != laid_out_; }

private:
    void record(const Event& event);
    // What its picture is drawn from: painted again only when that changes.
    using Look = std::tuple<Rect, float, std::string, bool, bool, bool>;
    Look look() const;

    std::string id_;
    std::string label_;
    std::string current_;
    std::string default_;
    std::optional<LocalState<std::string>> cell_;
    bool unavailable_ = false;
    bool focused_ = false;
    bool recording_ = false;
    bool pressed_ = false;
    InteractionEnvironment environment_;
    std::uint8_t subtree_flag_ = 0;
    Rect rect_;
    float scale_ = 1.0f;
    // The shortcut its size was measured for.
    std::string laid_out_;
    std::optional<Look> drawn_look_;
};

// The text of a key with its modifiers, as a shortcut reads:
// "Ctrl+Shift+K"; empty for a key that cannot make a shortcut alone.
std::string shortcut_text(const Event& event);

} // namespace vesk_ui
