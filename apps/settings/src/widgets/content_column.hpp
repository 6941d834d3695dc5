#pragma once

// The column a page's content stands in: never wider than the look's limit,
// centred in the space it is given, narrower when that space is narrower,
// its children stacked at the full column width with a fixed gap.

#include <vector>

#include "widgets/composite.hpp"

namespace settings::widgets {

class ContentColumn final : public Composite {
public:
    // Sizes in logical pixels at scale 1: the widest it grows, the space
    // above the first and below the last child, and between children.
    ContentColumn(std::vector<vesk_ui::WidgetBox> children, float max_width, float top, float bottom, float gap);

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    std::string_view type_name() const override { return "ContentColumn"; }

private:
    float max_width_;
    float top_;
    float bottom_;
    float gap_;
};

} // namespace settings::widgets
