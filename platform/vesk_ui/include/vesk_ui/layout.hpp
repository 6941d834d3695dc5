#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "vesk_ui/geometry.hpp"

// A flexbox subset over a tree of layout nodes: direction, grow, shrink,
// basis, padding, gap, alignment, min/max and fixed sizes, absolute
// placement, and rows that wrap onto more lines when their children do not
// fit. A column's child that neither stretches nor has a width of its own
// takes its natural width up to the column's. Units are logical pixels as
// 32-bit floats; every node's location is relative to its parent.
namespace vesk_ui {

class Widget;
class TextRenderer;

struct NodeId {
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();

    constexpr bool valid() const { return index != std::numeric_limits<std::uint32_t>::max(); }
    friend bool operator==(const NodeId&, const NodeId&) = default;
};

struct Dimension {
    enum class Kind : std::uint8_t { Auto, Points, Percent };

    Kind kind = Kind::Auto;
    float value = 0.0f;

    static constexpr Dimension automatic() { return {}; }
    static constexpr Dimension points(float v) { return {Kind::Points, v}; }
    // `fraction` of the parent's inner size: 1.0 is 100 %.
    static constexpr Dimension percent(float fraction) { return {Kind::Percent, fraction}; }

    constexpr bool is_auto() const { return kind == Kind::Auto; }
    friend bool operator==(const Dimension&, const Dimension&) = default;
};

struct Edges {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    static constexpr Edges all(float v) { return {v, v, v, v}; }
    static constexpr Edges symmetric(float horizontal, float vertical)
    {
        return {horizontal, vertical, horizontal, vertical};
    }
    friend bool operator==(const Edges&, const Edges&) = default;
};

enum class Direction : std::uint8_t { Row, Column };
enum class Align : std::uint8_t { Start, End, Center, Stretch };
enum class Justify : std::uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Position : std::uint8_t { Relative, Absolute };

struct LayoutStyle {
    Direction direction = Direction::Row;
    float grow = 0.0f;
    float shrink = 1.0f;
    Dimension basis;
    Dimension width;
    Dimension height;
    Dimension min_width;
    Dimension min_height;
    Dimension max_width;
    Dimension max_height;
    Edges padding;
    // Space between neighbouring children along the main axis.
    float gap = 0.0f;
    Align align_items = Align::Stretch;
    std::optional<Align> align_self;
    Justify justify = Justify::Start;
    // A row only: children that do not fit side by side even at their
    // smallest go on to further lines, `gap` apart; each line grows,
    // shrinks and is justified on its own. A child's smallest width is its
    // natural one when it does not shrink, its min-width when it does, and
    // for a wrapping row its widest child's smallest; a row that fits on
    // one line is laid out as if it did not wrap.
    bool wrap = false;
    Position position = Position::Relative;
    // Absolute nodes: offset from the parent's padding box (left, top).
    float inset_left = 0.0f;
    float inset_top = 0.0f;

    friend bool operator==(const LayoutStyle&, const LayoutStyle&) = default;
};

// The computed box of a node: location relative to the parent, and size.
struct NodeLayout {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const NodeLayout&, const NodeLayout&) = default;
};

// Measures a leaf's content. An absent dimension means "as wide (or high)
// as the content wants"; a present one is the space offered. It is called
// only by the compute() that follows the building of the tree, so it may
// read the widget that built it.
using MeasureFn = std::function<Size(std::optional<float> width, std::optional<float> height)>;

class FlexRun;

class LayoutTree {
public:
    NodeId new_leaf(const LayoutStyle& style);
    NodeId new_leaf_with_measure(const LayoutStyle& style, MeasureFn measure);
    NodeId new_node(const LayoutStyle& style, std::span<const NodeId> children);
    void add_child(NodeId parent, NodeId child);
    void set_style(NodeId node, const LayoutStyle& style);

    const LayoutStyle& style(NodeId node) const;
    std::span<const NodeId> children(NodeId node) const;
    std::optional<NodeId> child(NodeId node, std::size_t index) const;

    // Lays out the tree under `root` in the given space; the root is placed
    // at (0, 0) and takes its own size, or the space when it has none.
    void compute(NodeId root, float width, float height);

    // The computed box; none for a node that was never laid out.
    std::optional<NodeLayout> layout(NodeId node) const;
    // The computed box, or all zeros when there is none.
    NodeLayout layout_or_zero(NodeId node) const;
    // Absolute rectangle of a node laid out under `parent_offset`.
    Rect rect_at(NodeId node, Point parent_offset) const;

    std::size_t size() const { return used_; }
    void clear();

private:
    // The steps of a flex run read the nodes and lay out the children.
    friend class FlexRun;

    struct Node {
        LayoutStyle style;
        std::vector<NodeId> children;
        MeasureFn measure;
        std::optional<NodeLayout> layout;
        // Content sizes measured during the current compute(), by the
        // definite width and height they were measured under.
        struct Measured {
            std::optional<float> width;
            std::optional<float> height;
            Size size;
        };
        std::vector<Measured> measured;
    };

    // The working lists of a flex run (see layout.cpp).
    struct FlexItem {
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
    struct FlexLine {
        std::size_t begin = 0;
        std::size_t end = 0;
        float cross = 0.0f;
        float main = 0.0f;
    };
    struct FlexLists {
        std::vector<FlexItem> items;
        std::vector<FlexLine> lines;
    };

    Size node_size(NodeId id, std::optional<float> forced_width, std::optional<float> forced_height,
                   std::optional<float> parent_inner_width, std::optional<float> parent_inner_height);
    Size content_size(NodeId id, std::optional<float> width, std::optional<float> height);
    Size run_flex(NodeId id, std::optional<float> inner_width, std::optional<float> inner_height, bool place);
    void place(NodeId id, float width, float height);
    // The narrowest a node can be laid out in without its content spilling
    // out (see LayoutStyle::wrap).
    float smallest_width(NodeId id);

    bool contains(NodeId id) const { return id.valid() && id.index < used_; }

    // Nodes past `used_` are those of an earlier layout, kept cleared so the
    // next layout reuses their lists instead of allocating them anew.
    std::vector<Node> nodes_;
    std::size_t used_ = 0;
    // One pair of lists for each depth of flex runs nested in one another,
    // kept from layout to layout: a layout allocates nothing for its runs
    // once the tree has been laid out before. Behind pointers, so a deeper
    // run adding its pair leaves the outer runs' lists where they are.
    std::vector<std::unique_ptr<FlexLists>> flex_lists_;
    std::size_t flex_depth_ = 0;
};

// Which widget built which node, for hit testing and event routing.
class WidgetRegistry {
public:
    void register_widget(NodeId node, Widget& widget);
    Widget* widget_for(NodeId node) const;
    void clear();
    std::size_t size() const { return count_; }

private:
    // By node index: the nodes of a layout are numbered from zero up, so a
    // list looks them up without hashing, and keeps its room for the next
    // layout.
    std::vector<Widget*> widgets_;
    std::size_t count_ = 0;
};

// What build_layout receives: the user-interface scale and the text
// measurer (sizes of text nodes come from it).
struct LayoutContext {
    float scale = 1.0f;
    const TextRenderer* text = nullptr;
    // The theme's text scale, on top of `scale` for text only.
    float text_scale = 1.0f;
};

} // namespace vesk_ui
