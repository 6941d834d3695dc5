#include "vesk_ui/layout.hpp"

#include <algorithm>
#include <cmath>

#include "base/panic.hpp"

namespace vesk_ui {

namespace {

std::optional<float> resolve(const Dimension& d, std::optional<float> parent)
{
    switch (d.kind) {
    case Dimension::Kind::Auto:
        return std::nullopt;
    case Dimension::Kind::Points:
        return d.value;
    case Dimension::Kind::Percent:
        if (parent)
            return d.value * *parent;
        return std::nullopt;
    }
    return std::nullopt;
}

float clamp_to(float v, const Dimension& min, const Dimension& max, std::optional<float> parent)
{
    if (auto hi = resolve(max, parent))
        v = std::min(v, *hi);
    if (auto lo = resolve(min, parent))
        v = std::max(v, *lo);
    return std::max(v, 0.0f);
}

float clamp_width(const LayoutStyle& s, float v, std::optional<float> parent)
{
    return clamp_to(v, s.min_width, s.max_width, parent);
}

float clamp_height(const LayoutStyle& s, float v, std::optional<float> parent)
{
    return clamp_to(v, s.min_height, s.max_height, parent);
}

std::optional<float> minus(std::optional<float> v, float amount)
{
    if (!v)
        return std::nullopt;
    return std::max(*v - amount, 0.0f);
}

} // namespace

NodeId LayoutTree::new_leaf(const LayoutStyle& style)
{
    nodes_.push_back(Node{style, {}, {}, std::nullopt, {}});
    return NodeId{static_cast<std::uint32_t>(nodes_.size() - 1)};
}

NodeId LayoutTree::new_leaf_with_measure(const LayoutStyle& style, MeasureFn measure)
{
    NodeId id = new_leaf(style);
    nodes_[id.index].measure = std::move(measure);
    return id;
}

NodeId LayoutTree::new_node(const LayoutStyle& style, std::span<const NodeId> children)
{
    NodeId id = new_leaf(style);
    for (NodeId child : children)
        add_child(id, child);
    return id;
}

void LayoutTree::add_child(NodeId parent, NodeId child)
{
    if (!contains(parent) || !contains(child))
        vesk::panic("layout node does not belong to this tree");
    nodes_[parent.index].children.push_back(child);
}

void LayoutTree::set_style(NodeId node, const LayoutStyle& style)
{
    if (!contains(node))
        vesk::panic("layout node does not belong to this tree");
    nodes_[node.index].style = style;
}

const LayoutStyle& LayoutTree::style(NodeId node) const
{
    if (!contains(node))
        vesk::panic("layout node does not belong to this tree");
    return nodes_[node.index].style;
}

std::span<const NodeId> LayoutTree::children(NodeId node) const
{
    if (!contains(node))
        return {};
    return nodes_[node.index].children;
}

std::optional<NodeId> LayoutTree::child(NodeId node, std::size_t index) const
{
    auto list = children(node);
    if (index >= list.size())
        return std::nullopt;
    return list[index];
}

std::optional<NodeLayout> LayoutTree::layout(NodeId node) const
{
    if (!contains(node))
        return std::nullopt;
    return nodes_[node.index].layout;
}

NodeLayout LayoutTree::layout_or_zero(NodeId node) const { return layout(node).value_or(NodeLayout{}); }

Rect LayoutTree::rect_at(NodeId node, Point parent_offset) const
{
    NodeLayout l = layout_or_zero(node);
    // Sums inside the node in single precision, as the tree keeps them; the
    // sums with the parent offset in double.
    const float right = l.x + l.width;
    const float bottom = l.y + l.height;
    return Rect{parent_offset.x + static_cast<double>(l.x), parent_offset.y + static_cast<double>(l.y),
                parent_offset.x + static_cast<double>(right), parent_offset.y + static_cast<double>(bottom)};
}

void LayoutTree::clear() { nodes_.clear(); }

void LayoutTree::compute(NodeId root, float width, float height)
{
    if (!contains(root))
        return;
    for (auto& node : nodes_)
        node.measured.clear();
    const LayoutStyle& s = nodes_[root.index].style;
    float w = clamp_width(s, resolve(s.width, width).value_or(width), width);
    float h = clamp_height(s, resolve(s.height, height).value_or(height), height);
    nodes_[root.index].layout = NodeLayout{0.0f, 0.0f, w, h};
    place(root, w, h);
}

Size LayoutTree::node_size(NodeId id, std::optional<float> forced_width, std::optional<float> forced_height,
                           std::optional<float> parent_inner_width, std::optional<float> parent_inner_height)
{
    const LayoutStyle& s = nodes_[id.index].style;
    std::optional<float> w = forced_width ? forced_width : resolve(s.width, parent_inner_width);
    std::optional<float> h = forced_height ? forced_height : resolve(s.height, parent_inner_height);
    if (w && !forced_width)
        w = clamp_width(s, *w, parent_inner_width);
    if (h && !forced_height)
        h = clamp_height(s, *h, parent_inner_height);
    if (w && h)
        return Size{*w, *h};
    Size content = content_size(id, w, h);
    float width = w ? *w : clamp_width(s, static_cast<float>(content.width), parent_inner_width);
    float height = h ? *h : clamp_height(s, static_cast<float>(content.height), parent_inner_height);
    return Size{width, height};
}

Size LayoutTree::content_size(NodeId id, std::optional<float> width, std::optional<float> height)
{
    for (const auto& m : nodes_[id.index].measured)
        if (m.width == width && m.height == height)
            return m.size;

    const Node& node = nodes_[id.index];
    const Edges& pad = node.style.padding;
    float pad_h = pad.left + pad.right;
    float pad_v = pad.top + pad.bottom;
    std::optional<float> inner_w = minus(width, pad_h);
    std::optional<float> inner_h = minus(height, pad_v);

    Size size;
    if (node.children.empty()) {
        Size measured = node.measure ? node.measure(inner_w, inner_h) : Size{};
        size = Size{measured.width + pad_h, measured.height + pad_v};
    } else {
        Size inner = run_flex(id, inner_w, inner_h, false);
        size = Size{inner.width + pad_h, inner.height + pad_v};
    }
    nodes_[id.index].measured.push_back(Node::Measured{width, height, size});
    return size;
}

void LayoutTree::place(NodeId id, float width, float height)
{
    const Node& node = nodes_[id.index];
    if (node.children.empty())
        return;
    const Edges& pad = node.style.padding;
    run_flex(id, std::max(width - pad.left - pad.right, 0.0f), std::max(height - pad.top - pad.bottom, 0.0f), true);
}

float LayoutTree::smallest_width(NodeId id)
{
    const Node& node = nodes_[id.index];
    const LayoutStyle style = node.style;
    if (auto fixed = resolve(style.width, std::nullopt))
        return clamp_width(style, *fixed, std::nullopt);
    float smallest = 0.0f;
    if (style.shrink == 0.0f) {
        smallest = static_cast<float>(node_size(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt).width);
    } else if (!node.children.empty() && (style.direction == Direction::Column || style.wrap)) {
        const std::vector<NodeId> kids = node.children;
        for (NodeId child : kids)
            if (nodes_[child.index].style.position != Position::Absolute)
                smallest = std::max(smallest, smallest_width(child));
        smallest += style.padding.left + style.padding.right;
    } else if (!node.children.empty()) {
        const std::vector<NodeId> kids = node.children;
        std::size_t counted = 0;
        for (NodeId child : kids)
            if (nodes_[child.index].style.position != Position::Absolute) {
                smallest += smallest_width(child);
                ++counted;
            }
        if (counted > 1)
            smallest += style.gap * static_cast<float>(counted - 1);
        smallest += style.padding.left + style.padding.right;
    }
    if (auto lo = resolve(style.min_width, std::nullopt))
        smallest = std::max(smallest, *lo);
    return smallest;
}

Size LayoutTree::run_flex(NodeId id, std::optional<float> inner_width, std::optional<float> inner_height, bool place_children)
{
    // Copies: measuring children may grow nodes_' caches, never the node list.
    const LayoutStyle style = nodes_[id.index].style;
    const std::vector<NodeId> kids = nodes_[id.index].children;
    const bool row = style.direction == Direction::Row;
    const std::optional<float> inner_main = row ? inner_width : inner_height;
    const std::optional<float> inner_cross = row ? inner_height : inner_width;

    struct Item {
        NodeId id;
        float basis = 0.0f;
        float main = 0.0f;
        float cross = 0.0f;
        bool stretch = false;
        // A column's child narrowed to the column: its width.
        std::optional<float> fitted_cross;
        // Never shrunk below this (a wrapping row's children).
        float floor = 0.0f;
    };
    std::vector<Item> items;
    items.reserve(kids.size());

    auto main_of = [&](Size s) { return static_cast<float>(row ? s.width : s.height); };
    auto cross_of = [&](Size s) { return static_cast<float>(row ? s.height : s.width); };
    auto clamp_main = [&](const LayoutStyle& cs, float v) {
        return row ? clamp_width(cs, v, inner_main) : clamp_height(cs, v, inner_main);
    };
    auto clamp_cross = [&](const LayoutStyle& cs, float v) {
        return row ? clamp_height(cs, v, inner_cross) : clamp_width(cs, v, inner_cross);
    };
    auto size_of = [&](NodeId child, std::optional<float> main, std::optional<float> cross) {
        return row ? node_size(child, main, cross, inner_width, inner_height)
                   : node_size(child, cross, main, inner_width, inner_height);
    };

    for (NodeId child : kids) {
        const LayoutStyle& cs = nodes_[child.index].style;
        if (cs.position == Position::Absolute)
            continue;
        Item item;
        item.id = child;
        Align align = cs.align_self.value_or(style.align_items);
        const Dimension& cross_dim = row ? cs.height : cs.width;
        item.stretch = align == Align::Stretch && cross_dim.is_auto();
        std::optional<float> stretched_cross = item.stretch ? inner_cross : std::nullopt;
        if (!row && !item.stretch && cross_dim.is_auto() && inner_cross) {
            // Wider than the column: as wide as the column, and as tall as
            // that makes it.
            const float natural = cross_of(size_of(child, std::nullopt, std::nullopt));
            if (natural > *inner_cross) {
                item.fitted_cross = clamp_cross(cs, *inner_cross);
                stretched_cross = item.fitted_cross;
            }
        }

        const Dimension& main_dim = row ? cs.width : cs.height;
        std::optional<float> basis = resolve(cs.basis, inner_main);
        if (!basis)
            basis = resolve(main_dim, inner_main);
        if (!basis)
            basis = main_of(size_of(child, std::nullopt, stretched_cross));
        item.basis = *basis;
        item.main = clamp_main(cs, *basis);
        items.push_back(item);
    }

    // The lines: one, unless a wrapping row's children do not fit in it at
    // their smallest.
    struct Line {
        std::size_t begin = 0;
        std::size_t end = 0;
        float cross = 0.0f;
        float main = 0.0f;
    };
    std::vector<Line> lines{Line{0, items.size()}};
    if (row && style.wrap && inner_main && items.size() > 1) {
        for (auto& item : items) {
            const LayoutStyle& cs = nodes_[item.id.index].style;
            item.floor = cs.shrink == 0.0f ? item.main : clamp_main(cs, smallest_width(item.id));
        }
        std::vector<Line> broken;
        float used = 0.0f;
        std::size_t begin = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const float wanted = (i > begin ? style.gap : 0.0f) + items[i].floor;
            if (i > begin && used + wanted > *inner_main + 0.01f) {
                broken.push_back(Line{begin, i});
                begin = i;
                used = items[i].floor;
            } else {
                used += wanted;
            }
        }
        broken.push_back(Line{begin, items.size()});
        if (broken.size() > 1)
            lines = std::move(broken);
    }
    const bool wrapped = lines.size() > 1;

    if (inner_main) {
        for (const Line& line : lines) {
            const auto first = items.begin() + static_cast<std::ptrdiff_t>(line.begin);
            const auto last = items.begin() + static_cast<std::ptrdiff_t>(line.end);
            float used = line.end > line.begin ? style.gap * static_cast<float>(line.end - line.begin - 1) : 0.0f;
            for (auto it = first; it != last; ++it)
                used += it->main;
            float free = *inner_main - used;
            if (free > 0.0f) {
                float grow_total = 0.0f;
                for (auto it = first; it != last; ++it)
                    grow_total += nodes_[it->id.index].style.grow;
                if (grow_total > 0.0f)
                    for (auto it = first; it != last; ++it) {
                        const LayoutStyle& cs = nodes_[it->id.index].style;
                        it->main = clamp_main(cs, it->main + free * cs.grow / grow_total);
                    }
            } else if (free < 0.0f) {
                float weight_total = 0.0f;
                for (auto it = first; it != last; ++it)
                    weight_total += nodes_[it->id.index].style.shrink * it->basis;
                if (weight_total > 0.0f)
                    for (auto it = first; it != last; ++it) {
                        const LayoutStyle& cs = nodes_[it->id.index].style;
                        float share = cs.shrink * it->basis / weight_total;
                        it->main = std::max(clamp_main(cs, it->main + free * share), it->floor);
                    }
            }
        }
    }

    for (Line& line : lines) {
        line.main = line.end > line.begin ? style.gap * static_cast<float>(line.end - line.begin - 1) : 0.0f;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& item = items[i];
            const LayoutStyle& cs = nodes_[item.id.index].style;
            const Dimension& cross_dim = row ? cs.height : cs.width;
            if (auto fixed = resolve(cross_dim, inner_cross))
                item.cross = clamp_cross(cs, *fixed);
            else if (item.fitted_cross)
                item.cross = *item.fitted_cross;
            else if (item.stretch && inner_cross && !wrapped)
                item.cross = clamp_cross(cs, *inner_cross);
            else
                item.cross = clamp_cross(cs, cross_of(size_of(item.id, item.main, std::nullopt)));
            line.main += item.main;
            line.cross = std::max(line.cross, item.cross);
        }
    }

    float main_content = 0.0f;
    float cross_content = wrapped ? style.gap * static_cast<float>(lines.size() - 1) : 0.0f;
    for (const Line& line : lines) {
        main_content = std::max(main_content, line.main);
        cross_content += line.cross;
    }

    Size content = row ? Size{main_content, cross_content} : Size{cross_content, main_content};
    if (!place_children)
        return content;

    const float main_space = inner_main.value_or(main_content);
    const Edges& pad = style.padding;
    const float pad_main = row ? pad.left : pad.top;
    const float pad_cross = row ? pad.top : pad.left;

    float line_top = 0.0f;
    for (const Line& line : lines) {
        // One line takes the container's whole cross size; wrapped lines
        // each take their tallest child's.
        const float cross_space = wrapped ? line.cross : inner_cross.value_or(cross_content);
        float leftover = main_space - line.main;
        float position = 0.0f;
        float between = style.gap;
        const float n = static_cast<float>(line.end - line.begin);
        if (leftover > 0.0f && line.end > line.begin) {
            switch (style.justify) {
            case Justify::Start:
                break;
            case Justify::End:
                position = leftover;
                break;
            case Justify::Center:
                position = leftover / 2.0f;
                break;
            case Justify::SpaceBetween:
                if (n > 1.0f)
                    between += leftover / (n - 1.0f);
                break;
            case Justify::SpaceAround:
                position = leftover / n / 2.0f;
                between += leftover / n;
                break;
            case Justify::SpaceEvenly:
                position = leftover / (n + 1.0f);
                between += leftover / (n + 1.0f);
                break;
            }
        }

        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& item = items[i];
            const LayoutStyle& cs = nodes_[item.id.index].style;
            if (item.stretch && (wrapped || !inner_cross))
                item.cross = clamp_cross(cs, cross_space);
            Align align = cs.align_self.value_or(style.align_items);
            float cross_pos = line_top;
            if (align == Align::End)
                cross_pos += cross_space - item.cross;
            else if (align == Align::Center)
                cross_pos += (cross_space - item.cross) / 2.0f;
            float x = row ? pad_main + position : pad_cross + cross_pos;
            float y = row ? pad_cross + cross_pos : pad_main + position;
            float w = row ? item.main : item.cross;
            float h = row ? item.cross : item.main;
            nodes_[item.id.index].layout = NodeLayout{x, y, w, h};
            place(item.id, w, h);
            position += item.main + between;
        }
        line_top += line.cross + style.gap;
    }

    const float cross_space = inner_cross.value_or(cross_content);
    for (NodeId child : kids) {
        const LayoutStyle& cs = nodes_[child.index].style;
        if (cs.position != Position::Absolute)
            continue;
        Size s = node_size(child, std::nullopt, std::nullopt, row ? main_space : cross_space,
                           row ? cross_space : main_space);
        float w = static_cast<float>(s.width);
        float h = static_cast<float>(s.height);
        nodes_[child.index].layout = NodeLayout{pad.left + cs.inset_left, pad.top + cs.inset_top, w, h};
        place(child, w, h);
    }
    return content;
}

Widget* WidgetRegistry::widget_for(NodeId node) const
{
    auto it = widgets_.find(node.index);
    return it == widgets_.end() ? nullptr : it->second;
}

} // namespace vesk_ui
