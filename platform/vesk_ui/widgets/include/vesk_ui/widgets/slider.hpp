#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/control.hpp"

namespace vesk_ui {

// A horizontal slider over a range. Dragging moves it; the arrow keys step
// it (Home and End jump to the ends, Page keys take ten steps). Every
// change goes to its cell and, when bound, to its action. With a value
// text, the value shows beside the track, right-aligned in room kept for
// the widest text of the range, so the track never moves as it changes.
class Slider final : public Control<Slider> {
public:
    static constexpr std::string_view TypeName = "Slider";
    static constexpr std::string_view DefaultId = "slider";

    // Slider::new: the control's key and its label. The range is 0 to 1.
    Slider(std::string key, std::string label);

    Slider from_state(LocalState<double> cell) &&;
    Slider with_range(double min, double max) &&;
    // The keyboard step, and the grid drags snap to (0: no snapping).
    Slider with_step(double step) &&;
    Slider with_value(double value) &&;
    // The value in words ("40 %"), shown beside the track and given to
    // assistive technology as the slider's description.
    using ValueText = std::function<std::string(double)>;
    Slider with_value_text(ValueText text) &&;

    double value() const { return value_; }
    // The text shown beside the track; none without a value text.
    std::optional<std::string> value_text() const;
    double min() const { return min_; }
    double max() const { return max_; }
    const std::string& key() const { return key_; }
    // Sets the value as a person would (clamped and snapped); false when
    // the control is not usable or nothing changed.
    bool set_value(double value);

    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    void set_focus(bool focused) override;
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    bool wants_pointer_capture() const override { return state_.pressed; }
    std::optional<PresenceKey> presence_key() const override { return PresenceKey{"slider:" + key_}; }
    bool needs_redraw() const override;
    void mark_drawn() override;
    // Its size follows the scale alone, and a new scale lays the whole
    // window out.
    bool is_layout_dirty() const override { return state_.rect.is_zero(); }

private:
    // What its picture is drawn from: painted again only when that changes.
    using Look = std::tuple<Rect, float, double, bool, bool, bool>;
    Look look() const;
    Rect track_rect() const;
    // Where the value text is drawn, at the trailing end.
    Rect value_text_rect() const;
    double value_at(double x) const;
    double keyboard_step() const;

    std::string key_;
    std::string label_;
    std::optional<LocalState<double>> cell_;
    double value_ = 0.0;
    double min_ = 0.0;
    double max_ = 1.0;
    double step_ = 0.0;
    ValueText value_text_;
    // The width kept for the value text and the gap before it, in the
    // rectangle's pixels.
    double text_room_ = 0.0;
    std::optional<Look> drawn_look_;
};

} // namespace vesk_ui
