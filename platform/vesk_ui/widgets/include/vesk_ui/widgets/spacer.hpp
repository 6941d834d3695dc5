#pragma once

#include <optional>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// Empty space. The default spacer is flexible: it takes the free space
// along its parent's line (pushing a row's control to the right edge).
// With a width or height it is a fixed gap instead.
class Spacer final : public MovableWidget {
public:
    Spacer() = default;

    std::optional<float> width;
    std::optional<float> height;
    // Share of the free space; 0 keeps the spacer at its fixed size.
    float grow = 1.0f;

    static Spacer fixed(std::optional<float> width, std::optional<float> height);

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene&, const Affine&, const std::optional<Rect>&, TextRenderer&, const Theme&) override {}
    std::string_view type_name() const override { return "Spacer"; }
    Rect get_rect() const override { return rect_; }
    bool needs_redraw() const override { return false; }
    bool is_layout_dirty() const override { return rect_.is_zero(); }
    bool layout_needs_measure() const override { return is_layout_dirty(); }

private:
    Rect rect_;
};

} // namespace vesk_ui
