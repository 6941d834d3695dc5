#pragma once

// The outputs as they sit side by side in the layout, drawn to scale: each
// output's footprint (its mode, turned for a portrait rotation and divided
// by its scale) at its position, fitted into the box.

#include <string>
#include <vector>

#include "vesk_ui/widgets/base.hpp"

namespace settings::panes::display {

class ArrangementView final : public vesk_ui::MovableWidget {
public:
    struct Tile {
        std::string label;
        std::string detail; // "2256 × 1504 · 150% · Portrait right"
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool enabled = true;
        bool primary = false;
    };

    explicit ArrangementView(std::vector<Tile> tiles, float height = 190.0f);

    const std::vector<Tile>& tiles() const { return tiles_; }
    // Where a tile is drawn, in window coordinates (after a layout).
    vesk_ui::Rect tile_rect(std::size_t index) const;

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    std::string_view type_name() const override { return "ArrangementView"; }
    std::optional<vesk_ui::AccessibilityNode> accessibility() const override;
    vesk_ui::Rect get_rect() const override { return rect_; }
    bool is_layout_dirty() const override { return rect_.is_zero(); }
    bool layout_needs_measure() const override { return is_layout_dirty(); }

private:
    std::vector<Tile> tiles_;
    float height_;
    float scale_ = 1.0f;
    vesk_ui::Rect rect_;
};

} // namespace settings::panes::display
