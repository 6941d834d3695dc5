#pragma once

// A widget that is one leaf of the layout, `height` points tall when given,
// and draws nothing: the base of the tests' stand-in roots and panes.

#include <optional>

#include "vesk_ui/widget.hpp"

namespace settings::testing {

class BlankWidget : public vesk_ui::Widget {
public:
    explicit BlankWidget(std::optional<float> height = std::nullopt) : height_(height) {}

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext&,
                                 vesk_ui::WidgetRegistry& registry) override
    {
        vesk_ui::LayoutStyle style;
        if (height_)
            style.height = vesk_ui::Dimension::points(*height_);
        auto node = tree.new_leaf(style);
        registry.register_widget(node, *this);
        return node;
    }
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point offset) override
    {
        rect_ = tree.rect_at(node, offset);
    }
    void draw(vesk_ui::Scene&, const vesk_ui::Affine&, const std::optional<vesk_ui::Rect>&, vesk_ui::TextRenderer&,
              const vesk_ui::Theme&) override
    {
    }
    vesk_ui::Rect get_rect() const override { return rect_; }

protected:
    vesk_ui::Rect rect_;

private:
    std::optional<float> height_;
};

} // namespace settings::testing
