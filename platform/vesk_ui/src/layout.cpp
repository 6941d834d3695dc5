/*
 * Computes boxes for a tree of nodes with a flex algorithm, and keeps a table from node index to
 * widget. A tree is built from leaves upwards, then compute fixes the root's box and placing works
 * down from there: one flex run per node with children measures them, writes their boxes and
 * places their own children. Measuring can start nested runs that write no boxes, and its results
 * are cached on the node until the next compute. Boxes are relative to the parent's box, so
 * absolute positions come from adding the parent's offset. Clearing the tree keeps its storage for
 * the next build.
 */
#include "vesk_ui/layout.hpp"

#include <algorithm>
#include <cmath>

#include "base/panic.hpp"

namespace vesk_ui {

namespace {

// Percent values are fractions: 0.5 of a parent of 200 gives 100. A percentage of an unknown
// parent size stays unresolved, and callers then treat it like Auto.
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

// The minimum is applied after the maximum and so wins a conflict: 50 with max 40 and min 60 gives
// 60. Limits that do not resolve are skipped, and the result is not below zero.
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

// An unknown size stays unknown; padding larger than the size leaves zero, not a negative space.
std::optional<float> minus(std::optional<float> v, float amount)
{
    if (!v)
        return std::nullopt;
    return std::max(*v - amount, 0.0f);
}

} // namespace

NodeId LayoutTree::new_leaf(const LayoutStyle& style)
{
    // Slots past used_ are left from before a clear and are taken again, so their child lists keep
    // their capacity. The measure function is not reset here because clear has already dropped it.
    if (used_ < nodes_.size()) {
        Node& node = nodes_[used_];
        node.style = style;
        node.children.clear();
        node.layout.reset();
        node.measured.clear();
    } else {
        nodes_.push_back(Node{style, {}, {}, std::nullopt, {}});
    }
    // Numbering restarts at 0 after clear, so an id kept from an earlier build may name a
    // different node.
    return NodeId{static_cast<std::uint32_t>(used_++)};
}

NodeId LayoutTree::new_leaf_with_measure(const LayoutStyle& style, MeasureFn measure)
{
    NodeId id = new_leaf(style);
    nodes_[id.index].measure = std::move(measure);
    return id;
}

// The children must already be in the tree, otherwise add_child panics; hence the building from
// the leaves up.
NodeId LayoutTree::new_node(const LayoutStyle& style, std::span<const NodeId> children)
{
    NodeId id = new_leaf(style);
    nodes_[id.index].children.reserve(children.size());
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

// Takes effect at the next compute; boxes and measured sizes already stored are left as they are.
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

// The span looks straight into the node's list, so do not hold it across add_child, which may
// reallocate that list. An unknown node gives an empty span instead of a panic.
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

// Empty for an unknown node and for one that no compute has placed since it was created.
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

void LayoutTree::clear()
{
    // What the measure functions hold (texts, styles) goes now; the lists
    // stay for the next layout.
    for (std::size_t i = 0; i < used_; ++i)
        nodes_[i].measure = nullptr;
    // The nodes stay in the vector as spare slots; new_leaf refills them from the front.
    used_ = 0;
}

void LayoutTree::compute(NodeId root, float width, float height)
{
    if (!contains(root))
        return;
    // Styles and children may have changed since the last compute, so sizes measured then cannot
    // be reused. Within one compute the cache spares repeated measuring of the same subtree.
    for (std::size_t i = 0; i < used_; ++i)
        nodes_[i].measured.clear();
    const LayoutStyle& s = nodes_[root.index].style;
    // An Auto root fills the given width, a percentage is taken of it, and the min and max limits
    // apply in both cases. The height works the same way.
    float w = clamp_width(s, resolve(s.width, width).value_or(width), width);
    float h = clamp_height(s, resolve(s.height, height).value_or(height), height);
    nodes_[root.index].layout = NodeLayout{0.0f, 0.0f, w, h};
    place(root, w, h);
}

// Forced sizes are used exactly as given, without the min and max limits; sizes from the style or
// from the content are clamped here.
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
    // With both sides known the content has no say, so the subtree is not measured.
    if (w && h)
        return Size{*w, *h};
    // The content is measured with the side already known and clamped: a width of 300 with a
    // maximum of 200 asks for the height at 200. From the result, only the unknown side is used.
    Size content = content_size(id, w, h);
    float width = w ? *w : clamp_width(s, static_cast<float>(content.width), parent_inner_width);
    float height = h ? *h : clamp_height(s, static_cast<float>(content.height), parent_inner_height);
    return Size{width, height};
}

Size LayoutTree::content_size(NodeId id, std::optional<float> width, std::optional<float> height)
{
    // The key is the exact pair of constraints, and an unknown side matches only another unknown
    // side.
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
    // A measure function counts only on a node without children. A leaf without one is as large as
    // its padding.
    if (node.children.empty()) {
        Size measured = node.measure ? node.measure(inner_w, inner_h) : Size{};
        size = Size{measured.width + pad_h, measured.height + pad_v};
    } else {
        // Runs without placing, so trying out a size leaves the children's boxes untouched.
        Size inner = run_flex(id, inner_w, inner_h, false);
        size = Size{inner.width + pad_h, inner.height + pad_v};
    }
    nodes_[id.index].measured.push_back(Node::Measured{width, height, size});
    return size;
}

// The node's own box must already be written by the caller; this fills in only what lies below it.
void LayoutTree::place(NodeId id, float width, float height)
{
    const Node& node = nodes_[id.index];
    if (node.children.empty())
        return;
    const Edges& pad = node.style.padding;
    // Both inner sizes are passed as known values, so a run started here can always flex and align
    // against a definite space.
    run_flex(id, std::max(width - pad.left - pad.right, 0.0f), std::max(height - pad.top - pad.bottom, 0.0f), true);
}

// The least width a child may be squeezed to when a wrapping row decides on its line breaks. It
// recurses through the children, and a leaf that may shrink counts as zero unless it has a width
// or minimum width in points.
float LayoutTree::smallest_width(NodeId id)
{
    // Measuring never adds nodes, so the node and its lists stay where they
    // are while the children are measured.
    const Node& node = nodes_[id.index];
    const LayoutStyle& style = node.style;
    // Resolved without a parent, so only a width in points counts as fixed; Auto and percentages
    // fall through.
    if (auto fixed = resolve(style.width, std::nullopt))
        return clamp_width(style, *fixed, std::nullopt);
    float smallest = 0.0f;
    // A node that may not shrink needs its full natural width.
    if (style.shrink == 0.0f) {
        smallest = static_cast<float>(node_size(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt).width);
    } else if (!node.children.empty() && (style.direction == Direction::Column || style.wrap)) {
        // In a column or a wrapping row each child can have a line to itself, so the widest child
        // decides.
        for (NodeId child : node.children)
            if (nodes_[child.index].style.position != Position::Absolute)
                smallest = std::max(smallest, smallest_width(child));
        smallest += style.padding.left + style.padding.right;
    } else if (!node.children.empty()) {
        // Children of a plain row stand side by side, so their widths add up, with gaps only
        // between the counted ones: three of 40 with a gap of 8 need 136.
        std::size_t counted = 0;
        for (NodeId child : node.children)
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

// One run of the flex algorithm over a node's children, step by step: each
// child's hypothetical size, the lines, the free space shared out along the
// main axis, the cross sizes, and at last the children's boxes.
class FlexRun {
public:
    FlexRun(LayoutTree& tree, NodeId id, std::optional<float> inner_width, std::optional<float> inner_height,
            LayoutTree::FlexLists& lists)
        : tree_(tree), style_(tree.nodes_[id.index].style), kids_(tree.nodes_[id.index].children),
          row_(style_.direction == Direction::Row), inner_width_(inner_width), inner_height_(inner_height),
          inner_main_(row_ ? inner_width : inner_height), inner_cross_(row_ ? inner_height : inner_width),
          items_(lists.items), lines_(lists.lines)
    {
        // The lists still hold the last run at this depth; clearing them keeps their capacity.
        items_.clear();
        lines_.clear();
    }

    void measure_items();
    void break_lines();
    void flex_main_sizes();
    void size_cross();
    // The size the children take together, measured after the steps above.
    Size content_size();
    void place_lines();
    void place_absolute();

private:
    using Item = LayoutTree::FlexItem;
    using Line = LayoutTree::FlexLine;
    using ItemIt = std::vector<Item>::iterator;

    const LayoutStyle& style_of(NodeId child) const { return tree_.nodes_[child.index].style; }
    float main_of(Size s) const { return static_cast<float>(row_ ? s.width : s.height); }
    float cross_of(Size s) const { return static_cast<float>(row_ ? s.height : s.width); }
    float clamp_main(const LayoutStyle& cs, float v) const
    {
        return row_ ? clamp_width(cs, v, inner_main_) : clamp_height(cs, v, inner_main_);
    }
    float clamp_cross(const LayoutStyle& cs, float v) const
    {
        return row_ ? clamp_height(cs, v, inner_cross_) : clamp_width(cs, v, inner_cross_);
    }
    Size size_of(NodeId child, std::optional<float> main, std::optional<float> cross)
    {
        // node_size takes width before height, so a column has to swap main and cross.
        return row_ ? tree_.node_size(child, main, cross, inner_width_, inner_height_)
                    : tree_.node_size(child, cross, main, inner_width_, inner_height_);
    }

    Item measure_item(NodeId child);
    void grow_line(ItemIt first, ItemIt last, float free);
    void shrink_line(ItemIt first, ItemIt last, float free);
    void place_line(const Line& line, float line_top);

    LayoutTree& tree_;
    // Measuring children never adds nodes, so the node's style and child
    // list stay where they are during the run.
    const LayoutStyle& style_;
    const std::span<const NodeId> kids_;
    const bool row_;
    const std::optional<float> inner_width_;
    const std::optional<float> inner_height_;
    // Unknown while the node is measured without a size on this axis; the children then keep their
    // hypothetical sizes.
    const std::optional<float> inner_main_;
    const std::optional<float> inner_cross_;

    // This depth's lists, lent by the tree.
    std::vector<Item>& items_;
    std::vector<Line>& lines_;
    // Set by break_lines. Later steps use it to choose between the container's cross size and each
    // line's own.
    bool wrapped_ = false;
    // Both totals are set by content_size, and stand in for an unknown inner size during placing.
    float main_content_ = 0.0f;
    float cross_content_ = 0.0f;
};

FlexRun::Item FlexRun::measure_item(NodeId child)
{
    const LayoutStyle& cs = style_of(child);
    Item item;
    item.id = child;
    Align align = cs.align_self.value_or(style_.align_items);
    const Dimension& cross_dim = row_ ? cs.height : cs.width;
    // A child with its own cross size is not stretched, whatever the alignment says.
    item.stretch = align == Align::Stretch && cross_dim.is_auto();
    std::optional<float> stretched_cross = item.stretch ? inner_cross_ : std::nullopt;
    // Only columns do this. For example, a centered text 320 wide in a column of 200 is fitted to
    // 200 and its height is then measured at that width, so the wrapped lines get their room.
    if (!row_ && !item.stretch && cross_dim.is_auto() && inner_cross_) {
        // Wider than the column: as wide as the column, and as tall as
        // that makes it.
        const float natural = cross_of(size_of(child, std::nullopt, std::nullopt));
        if (natural > *inner_cross_) {
            item.fitted_cross = clamp_cross(cs, *inner_cross_);
            stretched_cross = item.fitted_cross;
        }
    }

    const Dimension& main_dim = row_ ? cs.width : cs.height;
    // The first that resolves wins: the basis, then the style's size along the main axis, then the
    // measured content.
    std::optional<float> basis = resolve(cs.basis, inner_main_);
    if (!basis)
        basis = resolve(main_dim, inner_main_);
    if (!basis)
        basis = main_of(size_of(child, std::nullopt, stretched_cross));
    item.basis = *basis;
    // The unclamped basis is kept beside the clamped size because shrink_line weighs by it.
    item.main = clamp_main(cs, *basis);
    return item;
}

// Absolute children are left out here and handled in place_absolute, so positions in items_ need
// not match those in kids_.
void FlexRun::measure_items()
{
    items_.reserve(kids_.size());
    for (NodeId child : kids_)
        if (style_of(child).position != Position::Absolute)
            items_.push_back(measure_item(child));
}

void FlexRun::break_lines()
{
    // One line, unless a wrapping row's children do not fit in it at their
    // smallest.
    lines_.push_back(Line{0, items_.size()});
    // Breaking needs a known width and at least two children; columns stay on one line even with
    // wrap set.
    if (row_ && style_.wrap && inner_main_ && items_.size() > 1) {
        for (auto& item : items_) {
            const LayoutStyle& cs = style_of(item.id);
            // shrink_line uses this floor too, so a child is not squeezed below the width that
            // decided the breaks.
            item.floor = cs.shrink == 0.0f ? item.main : clamp_main(cs, tree_.smallest_width(item.id));
        }
        // The lines broken go after the one line, and take its place when
        // there is more than one.
        const std::size_t first_broken = lines_.size();
        float used = 0.0f;
        std::size_t begin = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const float wanted = (i > begin ? style_.gap : 0.0f) + items_[i].floor;
            // With a width of 100, a gap of 10 and three floors of 40, the sums are 40, 90 and
            // 140, so the third child starts a new line. The first child of a line stays there
            // however wide it is, and the 0.01 absorbs rounding.
            if (i > begin && used + wanted > *inner_main_ + 0.01f) {
                lines_.push_back(Line{begin, i});
                begin = i;
                used = items_[i].floor;
            } else {
                used += wanted;
            }
        }
        lines_.push_back(Line{begin, items_.size()});
        // A single broken line equals the one pushed at the start, so it is dropped again.
        if (lines_.size() - first_broken > 1)
            lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(first_broken));
        else
            lines_.resize(first_broken);
    }
    wrapped_ = lines_.size() > 1;
}

// Shares the free space by grow factor: 60 over factors 1 and 2 adds 20 and 40. This is a single
// pass, so space refused by a child at its maximum stays free and goes to place_line's justify
// step.
void FlexRun::grow_line(ItemIt first, ItemIt last, float free)
{
    float grow_total = 0.0f;
    for (auto it = first; it != last; ++it)
        grow_total += style_of(it->id).grow;
    // Without a grow factor in the line there is nothing to divide by, and the sizes stay.
    if (grow_total > 0.0f)
        for (auto it = first; it != last; ++it) {
            const LayoutStyle& cs = style_of(it->id);
            it->main = clamp_main(cs, it->main + free * cs.grow / grow_total);
        }
}

// Here free is negative. Weighing by shrink times basis makes larger children give up more: with
// equal shrink, bases of 100 and 300 share -40 as -10 and -30.
void FlexRun::shrink_line(ItemIt first, ItemIt last, float free)
{
    float weight_total = 0.0f;
    for (auto it = first; it != last; ++it)
        weight_total += style_of(it->id).shrink * it->basis;
    if (weight_total > 0.0f)
        for (auto it = first; it != last; ++it) {
            const LayoutStyle& cs = style_of(it->id);
            float share = cs.shrink * it->basis / weight_total;
            // Minimum sizes and the floor can stop a child early, and the line may then still be
            // longer than its space.
            it->main = std::max(clamp_main(cs, it->main + free * share), it->floor);
        }
}

void FlexRun::flex_main_sizes()
{
    if (!inner_main_)
        return;
    for (const Line& line : lines_) {
        const auto first = items_.begin() + static_cast<std::ptrdiff_t>(line.begin);
        const auto last = items_.begin() + static_cast<std::ptrdiff_t>(line.end);
        // The check keeps an empty line, as in a node with only absolute children, from counting
        // one gap too few.
        float used = line.end > line.begin ? style_.gap * static_cast<float>(line.end - line.begin - 1) : 0.0f;
        for (auto it = first; it != last; ++it)
            used += it->main;
        float free = *inner_main_ - used;
        if (free > 0.0f)
            grow_line(first, last, free);
        else if (free < 0.0f)
            shrink_line(first, last, free);
    }
}

// Has to follow flex_main_sizes, since a child's height often depends on its final width.
void FlexRun::size_cross()
{
    for (Line& line : lines_) {
        line.main = line.end > line.begin ? style_.gap * static_cast<float>(line.end - line.begin - 1) : 0.0f;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& item = items_[i];
            const LayoutStyle& cs = style_of(item.id);
            const Dimension& cross_dim = row_ ? cs.height : cs.width;
            // A percentage of an unknown cross size does not resolve, and the child is then sized
            // by one of the cases below. In wrapped lines stretching waits for place_line, because
            // the line's height is not known until its children are measured.
            if (auto fixed = resolve(cross_dim, inner_cross_))
                item.cross = clamp_cross(cs, *fixed);
            else if (item.fitted_cross)
                item.cross = *item.fitted_cross;
            else if (item.stretch && inner_cross_ && !wrapped_)
                item.cross = clamp_cross(cs, *inner_cross_);
            else
                item.cross = clamp_cross(cs, cross_of(size_of(item.id, item.main, std::nullopt)));
            line.main += item.main;
            line.cross = std::max(line.cross, item.cross);
        }
    }
}

Size FlexRun::content_size()
{
    main_content_ = 0.0f;
    cross_content_ = wrapped_ ? style_.gap * static_cast<float>(lines_.size() - 1) : 0.0f;
    for (const Line& line : lines_) {
        main_content_ = std::max(main_content_, line.main);
        cross_content_ += line.cross;
    }
    return row_ ? Size{main_content_, cross_content_} : Size{cross_content_, main_content_};
}

void FlexRun::place_line(const Line& line, float line_top)
{
    const float main_space = inner_main_.value_or(main_content_);
    const Edges& pad = style_.padding;
    const float pad_main = row_ ? pad.left : pad.top;
    const float pad_cross = row_ ? pad.top : pad.left;
    // One line takes the container's whole cross size; wrapped lines each
    // take their tallest child's.
    const float cross_space = wrapped_ ? line.cross : inner_cross_.value_or(cross_content_);
    float leftover = main_space - line.main;
    float position = 0.0f;
    float between = style_.gap;
    const float n = static_cast<float>(line.end - line.begin);
    // Children that overflow start at the line's beginning whatever the justify setting, and run
    // past its end.
    if (leftover > 0.0f && line.end > line.begin) {
        switch (style_.justify) {
        case Justify::Start:
            break;
        case Justify::End:
            position = leftover;
            break;
        case Justify::Center:
            position = leftover / 2.0f;
            break;
        case Justify::SpaceBetween:
            // One child has no space between to widen; the check also avoids dividing by zero, and
            // the child stays at the start.
            if (n > 1.0f)
                between += leftover / (n - 1.0f);
            break;
        case Justify::SpaceAround:
            // Half a share goes before the first child and a whole one between: 60 left over for
            // three children gives 10 and 20 on top of the gap.
            position = leftover / n / 2.0f;
            between += leftover / n;
            break;
        case Justify::SpaceEvenly:
            // The edges get the same share as the spaces between: 60 left over for three children
            // makes four shares of 15.
            position = leftover / (n + 1.0f);
            between += leftover / (n + 1.0f);
            break;
        }
    }

    for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& item = items_[i];
        const LayoutStyle& cs = style_of(item.id);
        // In the remaining case, one line with a known cross size, size_cross has already
        // stretched the child.
        if (item.stretch && (wrapped_ || !inner_cross_))
            item.cross = clamp_cross(cs, cross_space);
        Align align = cs.align_self.value_or(style_.align_items);
        float cross_pos = line_top;
        if (align == Align::End)
            cross_pos += cross_space - item.cross;
        else if (align == Align::Center)
            cross_pos += (cross_space - item.cross) / 2.0f;
        float x = row_ ? pad_main + position : pad_cross + cross_pos;
        float y = row_ ? pad_cross + cross_pos : pad_main + position;
        float w = row_ ? item.main : item.cross;
        float h = row_ ? item.cross : item.main;
        // Padding is included, so the position counts from the container's outer corner.
        tree_.nodes_[item.id.index].layout = NodeLayout{x, y, w, h};
        // Goes down into the child while this line is still being walked; the nested run works on
        // the next depth's lists, so items_ stays intact.
        tree_.place(item.id, w, h);
        position += item.main + between;
    }
}

void FlexRun::place_lines()
{
    float line_top = 0.0f;
    for (const Line& line : lines_) {
        place_line(line, line_top);
        line_top += line.cross + style_.gap;
    }
}

// Runs after the totals are known. These children take no room in the flow: percentages refer to
// the container's inner size, and the insets count from its left and top padding in rows and
// columns alike.
void FlexRun::place_absolute()
{
    const float main_space = inner_main_.value_or(main_content_);
    const float cross_space = inner_cross_.value_or(cross_content_);
    const Edges& pad = style_.padding;
    for (NodeId child : kids_) {
        const LayoutStyle& cs = style_of(child);
        if (cs.position != Position::Absolute)
            continue;
        Size s = tree_.node_size(child, std::nullopt, std::nullopt, row_ ? main_space : cross_space,
                                 row_ ? cross_space : main_space);
        float w = static_cast<float>(s.width);
        float h = static_cast<float>(s.height);
        tree_.nodes_[child.index].layout = NodeLayout{pad.left + cs.inset_left, pad.top + cs.inset_top, w, h};
        tree_.place(child, w, h);
    }
}

Size LayoutTree::run_flex(NodeId id, std::optional<float> inner_width, std::optional<float> inner_height, bool place_children)
{
    // Lists are made once per depth and reused. They sit behind pointers, so a deeper run that
    // lengthens flex_lists_ does not move the ones in use here.
    if (flex_depth_ == flex_lists_.size())
        flex_lists_.push_back(std::make_unique<FlexLists>());
    FlexLists& lists = *flex_lists_[flex_depth_];
    // Runs nested in this one (measuring its children) take the next depth.
    struct Deeper {
        // The destructor restores the depth on leaving the scope, also when a measure function
        // throws.
        std::size_t& depth;
        explicit Deeper(std::size_t& d) : depth(d) { ++depth; }
        ~Deeper() { --depth; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;
    } deeper(flex_depth_);
    FlexRun flex(*this, id, inner_width, inner_height, lists);
    // The order is fixed: breaks need the measured items, flexing needs the lines, and cross sizes
    // need the final main sizes. content_size also sets totals that placing reads, so it runs in
    // both modes.
    flex.measure_items();
    flex.break_lines();
    flex.flex_main_sizes();
    flex.size_cross();
    const Size content = flex.content_size();
    if (place_children) {
        flex.place_lines();
        flex.place_absolute();
    }
    return content;
}

// Stores a plain pointer without owning the widget, so an entry must not be used once its widget
// is gone. Invalid ids are ignored.
void WidgetRegistry::register_widget(NodeId node, Widget& widget)
{
    if (!node.valid())
        return;
    if (node.index >= widgets_.size())
        widgets_.resize(node.index + 1, nullptr);
    // Registering a second widget for the same node replaces the first and leaves the count
    // unchanged.
    if (widgets_[node.index] == nullptr)
        ++count_;
    widgets_[node.index] = &widget;
}

Widget* WidgetRegistry::widget_for(NodeId node) const
{
    // Gives null for an index past the table as well as for a node without a widget.
    return node.index < widgets_.size() ? widgets_[node.index] : nullptr;
}

void WidgetRegistry::clear()
{
    // The table keeps its length, so registering the next layout's nodes seldom has to grow it.
    std::fill(widgets_.begin(), widgets_.end(), nullptr);
    count_ = 0;
}

} // namespace vesk_ui
