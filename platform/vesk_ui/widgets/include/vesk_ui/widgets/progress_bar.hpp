#pragma once

#include <optional>
#include <string>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// A progress bar: a fraction from 0 to 1, or indeterminate (a moving
// stripe, for work of unknown length), with an optional label above it.
// An indeterminate bar asks for animation frames until its motion is
// stopped (by `stop_motion`, or by a theme that reduces motion).
class ProgressBar final : public MovableWidget {
public:
    // ProgressBar::new.
    explicit ProgressBar(float fraction);
    static ProgressBar indeterminate();

    ProgressBar with_label(std::string label) &&;
    ProgressBar with_label_str(std::string_view label) &&;

    float fraction() const { return fraction_; }
    bool is_indeterminate() const { return indeterminate_; }
    bool motion_stopped() const { return motion_stopped_; }
    const std::optional<std::string>& label() const { return label_; }
    void set_fraction(float fraction);
    void stop_motion() { motion_stopped_ = true; }

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::string_view type_name() const override { return "ProgressBar"; }
    Rect get_rect() const override { return rect_; }
    std::optional<AccessibilityNode> accessibility() const override;
    bool needs_animation_frame() const override { return indeterminate_ && !motion_stopped_; }
    bool needs_redraw() const override { return redraw_ || (indeterminate_ && !motion_stopped_); }
    void collect_damage(std::vector<Rect>& damage) const override;
    void mark_drawn() override { redraw_ = false; }
    bool is_layout_dirty() const override { return rect_.is_zero(); }
    bool layout_needs_measure() const override { return is_layout_dirty(); }

private:
    ProgressBar() = default;

    float fraction_ = 0.0f;
    bool indeterminate_ = false;
    bool motion_stopped_ = false;
    bool redraw_ = true;
    std::optional<std::string> label_;
    Rect rect_;
    float scale_ = 1.0f;
    // Position of the moving stripe, 0..1, advanced once per drawn frame.
    double phase_ = 0.0;
};

} // namespace vesk_ui
