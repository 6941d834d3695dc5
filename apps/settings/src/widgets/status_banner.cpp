/*
 * Lays out and draws two message widgets: a tinted banner and a placeholder for an empty list. The
 * constructors hand the text, then any button or action, to `parts_`. `build_layout` then makes
 * child nodes in a fixed order (mark, text holder, optional control), and `apply_layout` finds
 * them again by index, so the two must change together. Drawing uses the rectangles that
 * `apply_layout` stored and, in the banner, the scale that `build_layout` stored, so the calls
 * must come in that order.
 */
#include "widgets/status_banner.hpp"

#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/few_nodes.hpp"
#include "widgets/look.hpp"

namespace settings::widgets {

namespace {

// Info and Progress leave the switch and share the accent colour. With no default label, a
// compiler that warns about unhandled enumerators can point out a newly added tone.
vesk_ui::Color tone_color(StatusTone tone, const vesk_ui::Theme& theme)
{
    switch (tone) {
    case StatusTone::Success: return theme.colors.success;
    case StatusTone::Error: return theme.colors.danger;
    case StatusTone::Info:
    case StatusTone::Progress: break;
    }
    return theme.colors.accent;
}

// Groups the tones as tone_color does, so Info and Progress look the same in mark as well as in
// colour.
std::uint8_t tone_icon(StatusTone tone)
{
    switch (tone) {
    case StatusTone::Success: return vesk_ui::icon::CheckCircle;
    case StatusTone::Error: return vesk_ui::icon::Warning;
    case StatusTone::Info:
    case StatusTone::Progress: break;
    }
    return vesk_ui::icon::Info;
}

// Places a mark (the node's first child) and a line of text held in its
// second child; answers where the mark goes.
vesk_ui::Rect place_mark_and_line(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point origin,
                                  vesk_ui::Widget& line)
{
    // Stays a default rectangle if the node has no first child.
    vesk_ui::Rect mark_rect;
    if (auto mark = tree.child(node, 0))
        mark_rect = tree.rect_at(*mark, origin);
    // The text widget's own node lies one level deeper, inside the holder, so it is placed from
    // the holder's corner. Passing `origin` instead would lose the holder's offset past the mark
    // and put the words over it.
    if (auto holder = tree.child(node, 1)) {
        const vesk_ui::Rect area = tree.rect_at(*holder, origin);
        if (auto held = tree.child(*holder, 0))
            line.apply_layout(tree, *held, vesk_ui::Point{area.left, area.top});
    }
    return mark_rect;
}

} // namespace

// `text_` takes a copy because the body moves `text` into the Text widget; `blank_` is likewise
// settled before that move.
StatusBanner::StatusBanner(std::string text, StatusTone tone) : tone_(tone), blank_(text.empty()), text_(text)
{
    vesk_ui::Text line{std::move(text)};
    line.size = look::title_size;
    // A sentence the person must read wraps rather than being cut.
    line.treatment = tone == StatusTone::Error ? vesk_ui::TextTreatment::Error : vesk_ui::TextTreatment::Primary;
    // Adopted first, so the sentence is `parts_[0]`, the index that the layout methods and
    // show_on_one_line use.
    adopt(vesk_ui::boxed(std::move(line)));
}

// Delegates first, so the sentence is already in `parts_` when the button is added behind it.
StatusBanner::StatusBanner(std::string text, StatusTone tone, std::string close_id)
    : StatusBanner(std::move(text), tone)
{
    auto close = std::make_unique<vesk_ui::Button>(vesk_ui::Button(std::move(close_id), "Close")
                                                       .with_style(vesk_ui::ButtonStyle::Flat)
                                                       .with_accessible_name("Close message"));
    // A non-owning pointer, taken before ownership moves away on the next line. It stays valid
    // only while the adopted button lives, and null means a banner without a button.
    close_ = close.get();
    adopt(std::move(close));
}

// Call it before build_layout, which reads `one_line_` to choose between the two row shapes. It
// changes the existing Text in place, and nothing here turns the wrapping form back on.
void StatusBanner::show_on_one_line()
{
    one_line_ = true;
    auto* line = dynamic_cast<vesk_ui::Text*>(parts_[0].get());
    if (line != nullptr) {
        line->single_line = true;
        line->wrap = false;
        line->size = look::subtitle_size + 1.0;
    }
}

vesk_ui::NodeId StatusBanner::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                           vesk_ui::WidgetRegistry& registry)
{
    // Kept for draw, which is given no layout context.
    scale_ = context.scale;
    const float s = context.scale;
    if (one_line_) {
        vesk_ui::LayoutStyle row;
        row.direction = vesk_ui::Direction::Row;
        row.align_items = vesk_ui::Align::Center;
        row.gap = look::details_gap * s;
        // The edges run left, top, right, bottom. There is no vertical padding because the row's
        // height is fixed below.
        row.padding = vesk_ui::Edges{look::details_gap * s, 0.0f, 2.0f * s, 0.0f};
        row.shrink = 0.0f;
        row.height = vesk_ui::Dimension::points(look::strip_line_height * s);
        vesk_ui::LayoutStyle text;
        text.direction = vesk_ui::Direction::Column;
        text.align_items = vesk_ui::Align::Stretch;
        // Growing from a zero basis gives the sentence the width left over by the icon, the gaps
        // and the button. With its natural width as the basis, a long sentence would compete with
        // them for room.
        text.grow = 1.0f;
        text.shrink = 1.0f;
        text.basis = vesk_ui::Dimension::points(0.0f);
        vesk_ui::NodeId line = parts_[0]->build_layout(tree, context, registry);
        // Room for exactly the mark, the text holder and the button; a fourth child needs a larger
        // capacity.
        FewNodes<3> nodes;
        nodes.push(tree.new_leaf(square(look::strip_icon_size * s)));
        nodes.push(tree.new_node(text, std::span<const vesk_ui::NodeId>(&line, 1)));
        if (close_ != nullptr) {
            // The Close button keeps to the line.
            vesk_ui::NodeId close = close_->build_layout(tree, context, registry);
            // Starts from the style the button built for itself, so that just its height changes.
            // At scale 2 it is 8 pixels shorter than the row, which centring splits into 4 above
            // and 4 below.
            vesk_ui::LayoutStyle fitted = tree.style(close);
            fitted.height = vesk_ui::Dimension::points((look::strip_line_height - 4.0f) * s);
            tree.set_style(close, fitted);
            nodes.push(close);
        }
        vesk_ui::NodeId node = tree.new_node(row, nodes.all());
        registry.register_widget(node, *this);
        return node;
    }
    vesk_ui::LayoutStyle row;
    row.direction = vesk_ui::Direction::Row;
    row.align_items = vesk_ui::Align::Center;
    row.gap = look::row_gap * s;
    // A Close button stands in the padding, so a closable banner of one
    // line is as tall as any other.
    const float vertical = close_ != nullptr ? look::banner_padding_vertical / 2.0f : look::banner_padding_vertical;
    // With a button, the top, bottom and right padding are halved while the left stays whole, so
    // the mark keeps its distance from the edge.
    row.padding = vesk_ui::Edges{look::row_padding * s, vertical * s,
                                 (close_ != nullptr ? look::row_padding / 2.0f : look::row_padding) * s, vertical * s};
    row.shrink = 0.0f;
    // One line of text or none: the same height.
    row.min_height = vesk_ui::Dimension::points(look::banner_min_height * s);
    vesk_ui::LayoutStyle text;
    text.direction = vesk_ui::Direction::Column;
    text.align_items = vesk_ui::Align::Stretch;
    text.grow = 1.0f;
    text.shrink = 1.0f;
    text.basis = vesk_ui::Dimension::points(0.0f);
    vesk_ui::NodeId line = parts_[0]->build_layout(tree, context, registry);
    FewNodes<3> nodes;
    // The same child order as in the one-line form, so apply_layout need not know which form was
    // built.
    nodes.push(tree.new_leaf(square(look::banner_icon_size * s)));
    nodes.push(tree.new_node(text, std::span<const vesk_ui::NodeId>(&line, 1)));
    if (close_ != nullptr)
        nodes.push(close_->build_layout(tree, context, registry));
    vesk_ui::NodeId node = tree.new_node(row, nodes.all());
    registry.register_widget(node, *this);
    return node;
}

// Needs the tree and node from build_layout. Children are placed from the banner's own corner, not
// from `parent_offset`.
void StatusBanner::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const vesk_ui::Point origin{rect_.left, rect_.top};
    mark_ = place_mark_and_line(tree, node, origin, *parts_[0]);
    if (close_ != nullptr)
        if (auto close = tree.child(node, 2))
            close_->apply_layout(tree, *close, origin);
}

void StatusBanner::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                        const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                        const vesk_ui::Theme& theme)
{
    // Layout has still reserved the space; here the box, the mark and the children are all
    // skipped.
    if (blank_)
        return;
    const vesk_ui::Color tint = tone_color(tone_, theme);
    const double radius = theme.corner_radius * scale_;
    // Opaque, so it reads the same over the page or over a card, and a soft
    // shadow that sets it off from what lies under it.
    scene.fill_rounded_rect(transform, rect_.translated(0.0, 2.0 * scale_), radius, vesk_ui::Color{0, 0, 0, 0.12f});
    // The surface colour goes down first because the tint over it is translucent and would let the
    // page show through. Dark themes get a stronger tint, 0.18 against 0.10.
    scene.fill_rounded_rect(transform, rect_, radius, theme.colors.surface);
    scene.fill_rounded_rect(transform, rect_, radius, tint.with_alpha(theme.is_dark ? 0.18f : 0.10f));
    // A stroke straddles its path, so the path is drawn in by half the line's width to keep the
    // border inside `rect_`. At scale 2 that is a 2 pixel line inset by 1.
    scene.stroke_rounded_rect(transform, rect_.inset(0.5 * scale_, 0.5 * scale_), radius, 1.0 * scale_,
                              tint.with_alpha(0.45f));
    vesk_ui::Icon::draw(scene, transform, tone_icon(tone_), mark_, tint);
    // Drawn last so that the text and the button lie over the box.
    draw_children(scene, transform, clip, text, theme);
}

// The sentence is adopted before the action, so the action, where there is one, is `parts_[1]`.
EmptyState::EmptyState(std::uint8_t icon, std::string text, vesk_ui::WidgetBox action) : icon_(icon)
{
    vesk_ui::Text line{std::move(text)};
    line.size = look::title_size;
    line.treatment = vesk_ui::TextTreatment::Secondary;
    line.centered = true;
    adopt(vesk_ui::boxed(std::move(line)));
    adopt(std::move(action));
}

vesk_ui::NodeId EmptyState::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                         vesk_ui::WidgetRegistry& registry)
{
    scale_ = context.scale;
    const float s = context.scale;
    vesk_ui::LayoutStyle column;
    column.direction = vesk_ui::Direction::Column;
    column.align_items = vesk_ui::Align::Center;
    column.gap = look::details_gap * s;
    column.padding = vesk_ui::Edges::symmetric(look::row_padding * s, look::empty_padding_vertical * s);
    column.shrink = 0.0f;
    // The sentence takes the full width so its lines centre in the box.
    vesk_ui::LayoutStyle full;
    full.direction = vesk_ui::Direction::Column;
    full.align_items = vesk_ui::Align::Stretch;
    // Overrides the column's centring for this child, which would otherwise shrink to the width of
    // its text.
    full.align_self = vesk_ui::Align::Stretch;
    vesk_ui::NodeId line = parts_[0]->build_layout(tree, context, registry);
    std::vector<vesk_ui::NodeId> nodes{tree.new_leaf(square(look::empty_icon_size * s)),
                                       tree.new_node(full, std::span<const vesk_ui::NodeId>(&line, 1))};
    // The action is optional, and a second part is the sign that it exists. Its node becomes child
    // 2, after the icon and the text holder.
    if (parts_.size() > 1)
        nodes.push_back(parts_[1]->build_layout(tree, context, registry));
    vesk_ui::NodeId node = tree.new_node(column, nodes);
    registry.register_widget(node, *this);
    return node;
}

// Reads the nodes back in build_layout's order. The action is `parts_[1]` but child 2, since the
// icon has a node and no widget.
void EmptyState::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const vesk_ui::Point origin{rect_.left, rect_.top};
    icon_rect_ = place_mark_and_line(tree, node, origin, *parts_[0]);
    if (parts_.size() > 1)
        if (auto action = tree.child(node, 2))
            parts_[1]->apply_layout(tree, *action, origin);
}

// Draws no box of its own, so whatever lies beneath shows around the icon and the sentence.
void EmptyState::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                      const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                      const vesk_ui::Theme& theme)
{
    vesk_ui::Icon::draw(scene, transform, icon_, icon_rect_, theme.colors.text_secondary, 1.5);
    draw_children(scene, transform, clip, text, theme);
}

} // namespace settings::widgets
