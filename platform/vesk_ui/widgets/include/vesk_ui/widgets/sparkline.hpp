#pragma once

#include <optional>
#include <vector>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// A small line chart of recent values from 0 to a bound (a level meter's
// history). A plain record: the program sets its fields.
class Sparkline final : public MovableWidget {
public:
    Sparkline() = default;

    std::vector<float> values;
    // The value drawn at the top; larger values are drawn at the top too.
    float bound = 100.0f;
    float width = 320.0f;
    float height = 56.0f;
    // None takes the theme's accent.
    std::optional<Color> color;

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::string_view type_name() const override { return "Sparkline"; }
    Rect get_rect() const override { return rect_; }
    bool is_layout_dirty() const override { return rect_.is_zero(); }
    bool layout_needs_measure() const override { return is_layout_dirty(); }

private:
    Rect rect_;
};

} // namespace vesk_ui
