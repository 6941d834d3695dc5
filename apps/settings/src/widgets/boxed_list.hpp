#pragma once

// A card of the look: an optional semibold heading above a rounded box that
// holds rows one under the other, a hairline of the theme's border colour
// between neighbours.

#include <optional>
#include <string>
#include <vector>

#include "widgets/composite.hpp"

namespace settings::widgets {

class BoxedList final : public Composite {
public:
    BoxedList(std::optional<std::string> heading, std::vector<vesk_ui::WidgetBox> rows);

    // The rows' boxes, for the separators; the heading is not among them.
    std::vector<vesk_ui::Rect> row_rects() const;
    vesk_ui::Rect box_rect() const { return box_; }
    const std::optional<std::string>& heading() const { return heading_; }

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    // Enter in a text field of the card presses its default button.
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    std::string_view type_name() const override { return "BoxedList"; }

private:
    bool has_heading_ = false;
    std::optional<std::string> heading_;
    vesk_ui::Rect box_;
};

} // namespace settings::widgets
