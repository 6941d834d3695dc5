/*
 * Fits the bounding box of all tiles into the widget's rectangle with one factor for both axes and
 * paints each tile as a labelled box. build_layout stores the scale and registers the widget, then
 * apply_layout stores the resolved rectangle; tile_rect and draw depend on both values, so they
 * are meaningful only after a layout. The fit is recomputed from the tiles on each tile_rect call
 * and is not cached. The accessibility text bypasses it and reports the tiles' own coordinates.
 */
#include "panes/displays/arrangement_view.hpp"

#include <algorithm>
#include <limits>

namespace settings::panes::display {

namespace {

constexpr double inset = 16.0;
constexpr double gap = 3.0; // between touching outputs, so each reads as its own
// A tile's words keep clear of its edges, closer at the top when it is short.
constexpr double label_inset = 4.0;
constexpr double label_top = 2.0;

} // namespace

ArrangementView::ArrangementView(std::vector<Tile> tiles, float height) : tiles_(std::move(tiles)), height_(height) {}

vesk_ui::NodeId ArrangementView::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                              vesk_ui::WidgetRegistry& registry)
{
    // Kept as a member because tile_rect and draw receive no layout context, yet scale their
    // insets, radii and font sizes by it.
    scale_ = context.scale;
    vesk_ui::LayoutStyle style;
    style.height = vesk_ui::Dimension::points(height_ * context.scale);
    style.grow = 1.0f;
    vesk_ui::NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void ArrangementView::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node,
                                   vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
}

vesk_ui::Rect ArrangementView::tile_rect(std::size_t index) const
{
    if (tiles_.empty() || index >= tiles_.size())
        return {};
    // The bounds start at opposite extremes so that the first tile replaces all four. lowest() is
    // needed because min() of a double is the smallest positive value, which would beat negative
    // coordinates.
    double left = std::numeric_limits<double>::max();
    double top = left;
    double right = std::numeric_limits<double>::lowest();
    double bottom = right;
    for (const auto& tile : tiles_) {
        left = std::min(left, tile.x);
        top = std::min(top, tile.y);
        right = std::max(right, tile.x + tile.width);
        bottom = std::max(bottom, tile.y + tile.height);
    }
    const double pad = inset * scale_;
    // The floors of 1 keep room and span positive when the widget is smaller than its padding or
    // the tiles have no size, so the divisions below have a non-zero divisor.
    const double room_w = std::max(rect_.width() - 2 * pad, 1.0);
    const double room_h = std::max(rect_.height() - 2 * pad, 1.0);
    const double span_w = std::max(right - left, 1.0);
    const double span_h = std::max(bottom - top, 1.0);
    // The smaller ratio fits both axes without distortion. Two 1920×1080 tiles side by side span
    // 3840×1080; in a 632×190 rectangle at scale 1 the room is 600×158, the ratios are about 0.156
    // and 0.146, so the height decides and the row is about 562 wide.
    const double factor = std::min(room_w / span_w, room_h / span_h);
    // Centred in the box.
    const double ox = rect_.left + pad + (room_w - span_w * factor) / 2.0;
    const double oy = rect_.top + pad + (room_h - span_h * factor) / 2.0;
    const auto& tile = tiles_[index];
    // Half the gap comes off each side, so touching tiles end up one full gap apart. A tile no
    // wider than the gap is left without a positive width, and draw skips it.
    const double g = gap * scale_ / 2.0;
    return vesk_ui::Rect{ox + (tile.x - left) * factor + g, oy + (tile.y - top) * factor + g,
                         ox + (tile.x + tile.width - left) * factor - g,
                         oy + (tile.y + tile.height - top) * factor - g};
}

void ArrangementView::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                           const std::optional<vesk_ui::Rect>&, vesk_ui::TextRenderer& text,
                           const vesk_ui::Theme& theme)
{
    const double s = scale_;
    scene.fill_rounded_rect(transform, rect_, 10.0 * s, theme.colors.panel);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const auto& tile = tiles_[i];
        const vesk_ui::Rect box = tile_rect(i);
        if (box.width() <= 0 || box.height() <= 0)
            continue;
        const vesk_ui::Color fill = tile.enabled ? theme.colors.accent.with_alpha(tile.primary ? 0.28f : 0.16f)
                                                 : theme.colors.border.with_alpha(0.35f);
        scene.fill_rounded_rect(transform, box, 6.0 * s, fill);
        scene.stroke_rounded_rect(transform, box, 6.0 * s, (tile.primary ? 2.0 : 1.0) * s,
                                  tile.enabled ? theme.colors.accent : theme.colors.border);

        vesk_ui::TextStyle title;
        title.size = 12.0 * s;
        title.weight = vesk_ui::FontWeight::Semibold;
        title.color = theme.colors.text;
        title.align = vesk_ui::TextAlign::Center;
        title.max_width = std::max(box.width() - 2.0 * label_inset * s, 1.0);
        vesk_ui::TextStyle detail = title;
        detail.size = 11.0 * s;
        detail.weight = vesk_ui::FontWeight::Regular;
        detail.color = theme.colors.text_secondary;
        // Narrow tiles wrap their text: measure it as it will be drawn.
        const std::string label = tile.label + (tile.primary ? " \u2605" : "");
        const double title_h = text.measure(label, title).height;
        const double detail_h = tile.detail.empty() ? 0.0 : text.measure(tile.detail, detail).height;
        // Title and detail are centred as one block, but never start above the top inset. In a box
        // 30 high at scale 1, texts of 16 and 14 would start at 0 and are pushed to 2; the clip
        // cuts what runs over the bottom.
        const double top = std::max(box.top + label_top * s, box.center().y - (title_h + detail_h) / 2.0);
        scene.push_clip(transform, box);
        text.draw_text(scene, transform, label, title, vesk_ui::Point{box.left + label_inset * s, top});
        if (!tile.detail.empty())
            text.draw_text(scene, transform, tile.detail, detail, vesk_ui::Point{box.left + label_inset * s, top + title_h});
        scene.pop_clip();
    }
}

std::optional<vesk_ui::AccessibilityNode> ArrangementView::accessibility() const
{
    std::string value;
    for (const auto& tile : tiles_) {
        if (!value.empty())
            value += "; ";
        // The cast drops the fraction, since std::to_string would print a double with six
        // decimals.
        value += tile.label + " at " + std::to_string(static_cast<long long>(tile.x)) + ", " +
                 std::to_string(static_cast<long long>(tile.y));
        if (!tile.detail.empty())
            value += " (" + tile.detail + ")";
    }
    auto node = vesk_ui::AccessibilityNode{}.with_label("Display arrangement").with_value(std::move(value));
    node.role = vesk_ui::role::Image;
    return node;
}

} // namespace settings::panes::display
