/*
 * Checks the flex layout engine with trees small enough to work out by hand. A test makes leaves,
 * joins them under styled parents, calls compute on the root with the available width and height,
 * and only then reads positions and sizes. A NodeLayout holds x, y, width and height, with x and y
 * relative to the parent, while rect_at adds an origin and gives edges instead. The later tests
 * cover wrapping rows, content whose height depends on its width, and a tree cleared and used
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "vesk_ui/layout.hpp"

using namespace vesk_ui;

namespace {

// Sets both sizes but leaves the default shrink, so such a node can still be narrowed on a crowded
// line; rigid below rules that out.
LayoutStyle fixed(float w, float h)
{
    LayoutStyle s;
    s.width = Dimension::points(w);
    s.height = Dimension::points(h);
    return s;
}

LayoutStyle column(float gap = 0.0f)
{
    LayoutStyle s;
    s.direction = Direction::Column;
    s.gap = gap;
    return s;
}

} // namespace

TEST(FlexLayout, ColumnStacksChildrenWithPaddingAndGap)
{
    LayoutTree tree;
    NodeId a = tree.new_leaf(fixed(100, 40));
    NodeId b = tree.new_leaf(fixed(60, 20));
    LayoutStyle s = column(10);
    // The edges are read as left 5, top 7. The second child then starts at y 7 + 40 + 10 = 57:
    // padding, first child, gap.
    s.padding = Edges{5, 7, 5, 7};
    s.align_items = Align::Start;
    NodeId root = tree.new_node(s, std::vector{a, b});
    tree.compute(root, 300, 200);

    EXPECT_EQ(tree.layout(root), (NodeLayout{0, 0, 300, 200}));
    EXPECT_EQ(tree.layout(a), (NodeLayout{5, 7, 100, 40}));
    EXPECT_EQ(tree.layout(b), (NodeLayout{5, 57, 60, 20}));
}

TEST(FlexLayout, StretchFillsTheCrossAxisUnlessSized)
{
    LayoutTree tree;
    // Width stays automatic, which is what lets the column stretch this leaf to its full 200; the
    // other leaf has a width of its own and keeps it.
    LayoutStyle auto_width;
    auto_width.height = Dimension::points(30);
    NodeId stretched = tree.new_leaf(auto_width);
    NodeId sized = tree.new_leaf(fixed(50, 30));
    NodeId root = tree.new_node(column(), std::vector{stretched, sized});
    tree.compute(root, 200, 100);
    EXPECT_EQ(tree.layout(stretched)->width, 200);
    EXPECT_EQ(tree.layout(sized)->width, 50);
}

TEST(FlexLayout, GrowSharesFreeSpaceAndShrinkTakesItBack)
{
    LayoutTree tree;
    LayoutStyle one = fixed(0, 10);
    // Undoes the zero width from fixed, so that only the height of 10 remains and the basis
    // decides the starting width.
    one.width = Dimension::automatic();
    one.basis = Dimension::points(50);
    one.grow = 1;
    LayoutStyle three = one;
    three.grow = 3;
    NodeId a = tree.new_leaf(one);
    NodeId b = tree.new_leaf(three);
    NodeId row = tree.new_node(LayoutStyle{}, std::vector{a, b});
    // The bases take 100 of 300, and the 200 left over is split 1 to 3: 50 + 50 = 100 and 50 + 150
    // = 200.
    tree.compute(row, 300, 10);
    EXPECT_FLOAT_EQ(tree.layout(a)->width, 100);
    EXPECT_FLOAT_EQ(tree.layout(b)->width, 200);
    EXPECT_FLOAT_EQ(tree.layout(b)->x, 100);

    // Too narrow: both shrink in proportion to their basis (equal here).
    tree.compute(row, 60, 10);
    // The bases need 100 but only 60 is there; the missing 40 is split evenly, so each gives up
    // 20. The same tree is computed a second time, so nothing of the wider result may linger.
    EXPECT_FLOAT_EQ(tree.layout(a)->width, 30);
    EXPECT_FLOAT_EQ(tree.layout(b)->width, 30);
}

TEST(FlexLayout, MinAndMaxBoundTheFlexedSize)
{
    LayoutTree tree;
    LayoutStyle capped;
    capped.grow = 1;
    capped.max_width = Dimension::points(80);
    LayoutStyle floor;
    floor.width = Dimension::points(10);
    floor.min_width = Dimension::points(40);
    NodeId a = tree.new_leaf(capped);
    NodeId b = tree.new_leaf(floor);
    NodeId row = tree.new_node(LayoutStyle{}, std::vector{a, b});
    // The first leaf would grow into all the free space but stops at its maximum of 80; the second
    // is raised from 10 to its minimum of 40. The rest of the 500 stays empty, and the second leaf
    // starts where the capped one ends.
    tree.compute(row, 500, 10);
    EXPECT_FLOAT_EQ(tree.layout(a)->width, 80);
    EXPECT_FLOAT_EQ(tree.layout(b)->width, 40);
    EXPECT_FLOAT_EQ(tree.layout(b)->x, 80);
}

TEST(FlexLayout, JustifyAndAlignPlaceChildren)
{
    struct Case {
        Justify justify;
        float first_x;
        float second_x;
    };
    // Two children of 20 in a row of 100 leave 60 free. SpaceAround gives each child 30, half on
    // either side, hence 15 and 15 + 20 + 30 = 65; SpaceEvenly makes three equal gaps of 20, hence
    // 20 and 60.
    const Case cases[] = {
        {Justify::Start, 0, 20},
        {Justify::End, 60, 80},
        {Justify::Center, 30, 50},
        {Justify::SpaceBetween, 0, 80},
        {Justify::SpaceAround, 15, 65},
        {Justify::SpaceEvenly, 20, 60},
    };
    for (const auto& c : cases) {
        LayoutTree tree;
        NodeId a = tree.new_leaf(fixed(20, 10));
        NodeId b = tree.new_leaf(fixed(20, 10));
        LayoutStyle s;
        s.justify = c.justify;
        s.align_items = Align::Center;
        NodeId row = tree.new_node(s, std::vector{a, b});
        tree.compute(row, 100, 30);
        EXPECT_FLOAT_EQ(tree.layout(a)->x, c.first_x) << static_cast<int>(c.justify);
        EXPECT_FLOAT_EQ(tree.layout(b)->x, c.second_x) << static_cast<int>(c.justify);
        // Centred across the row in every case: (30 - 10) / 2 = 10.
        EXPECT_FLOAT_EQ(tree.layout(a)->y, 10);
    }
}

TEST(FlexLayout, PercentAndMeasuredLeavesAndNesting)
{
    LayoutTree tree;
    LayoutStyle full_row;
    full_row.width = Dimension::percent(1.0f);
    full_row.height = Dimension::points(40);
    NodeId row = tree.new_leaf(full_row);
    // The measure function ignores the space offered and reports a fixed size, standing in for
    // text.
    NodeId text = tree.new_leaf_with_measure(LayoutStyle{}, [](auto, auto) { return Size{73, 17.5}; });
    LayoutStyle inner = column();
    inner.padding = Edges::all(4);
    inner.align_items = Align::Start;
    NodeId card = tree.new_node(inner, std::vector{text});
    LayoutStyle outer = column(8);
    outer.align_items = Align::Start;
    NodeId root = tree.new_node(outer, std::vector{row, card});
    tree.compute(root, 264, 400);

    EXPECT_EQ(tree.layout(row), (NodeLayout{0, 0, 264, 40}));
    // The card wraps its text with 4 of padding on each side: 73 + 8 = 81 wide and 17.5 + 8 = 25.5
    // high. It starts at 40 + 8 = 48, below the first row and the gap.
    EXPECT_EQ(tree.layout(card), (NodeLayout{0, 48, 81, 25.5}));
    EXPECT_EQ(tree.layout(text), (NodeLayout{4, 4, 73, 17.5}));
    // The origin passed in stands for the parent's corner: only the node's own offset of 4 is
    // added, not the card's 48. Right and bottom are then 104 + 73 and 204 + 17.5.
    EXPECT_EQ(tree.rect_at(text, Point{100, 200}), (Rect{104, 204, 177, 221.5}));
}

TEST(FlexLayout, AbsoluteNodesSitAtTheirInsetAndTakeNoSpace)
{
    LayoutTree tree;
    NodeId flow = tree.new_leaf(fixed(50, 50));
    LayoutStyle floating = fixed(10, 10);
    floating.position = Position::Absolute;
    floating.inset_left = 30;
    floating.inset_top = 5;
    NodeId overlay = tree.new_leaf(floating);
    NodeId next = tree.new_leaf(fixed(50, 50));
    NodeId row = tree.new_node(LayoutStyle{}, std::vector{flow, overlay, next});
    tree.compute(row, 200, 100);
    EXPECT_EQ(tree.layout(overlay), (NodeLayout{30, 5, 10, 10}));
    // The overlay sits between the two in the child list, yet the second leaf follows the first
    // directly at 50 instead of 60.
    EXPECT_FLOAT_EQ(tree.layout(next)->x, 50);
}

TEST(FlexLayout, MissingLayoutReadsAsZero)
{
    LayoutTree tree;
    NodeId lone = tree.new_leaf(fixed(10, 10));
    EXPECT_FALSE(tree.layout(lone).has_value());
    EXPECT_EQ(tree.layout_or_zero(lone), NodeLayout{});
    EXPECT_EQ(tree.layout_or_zero(NodeId{}), NodeLayout{});
    // Before compute there is no layout, so the rectangle has no size and both its corners fall on
    // the given point.
    EXPECT_EQ(tree.rect_at(lone, Point{3, 4}), (Rect{3, 4, 3, 4}));
}

namespace {

// A leaf of a natural size that does not shrink below it (a button).
LayoutStyle rigid(float w, float h)
{
    LayoutStyle s = fixed(w, h);
    // Without this a crowded line could squeeze the leaf, and the wrapping tests rely on it
    // keeping its width.
    s.shrink = 0.0f;
    return s;
}

LayoutStyle wrapping_row(float gap)
{
    LayoutStyle s;
    s.direction = Direction::Row;
    s.wrap = true;
    // The gap applies between neighbours on a line and also between lines.
    s.gap = gap;
    s.align_items = Align::Center;
    return s;
}

} // namespace

TEST(FlexLayout, AWrappingRowPutsWhatDoesNotFitOnTheNextLine)
{
    struct Case {
        const char* what;
        float width;
        std::vector<NodeLayout> expected;
        float height;
    };
    // Three 100 x 30 buttons, 10 apart, behind a spacer that grows.
    const Case cases[] = {
        {"all fit", 400, {{0, 0, 70, 30}, {80, 0, 100, 30}, {190, 0, 100, 30}, {300, 0, 100, 30}}, 30},
        {"the last goes down", 250, {{0, 0, 30, 30}, {40, 0, 100, 30}, {150, 0, 100, 30}, {0, 40, 100, 30}}, 70},
        {"one a line", 120, {{0, 0, 10, 30}, {20, 0, 100, 30}, {0, 40, 100, 30}, {0, 80, 100, 30}}, 110},
    };
    for (const auto& c : cases) {
        LayoutTree tree;
        LayoutStyle spacer;
        spacer.grow = 1.0f;
        spacer.height = Dimension::points(30);
        std::vector<NodeId> kids{tree.new_leaf(spacer)};
        for (int i = 0; i < 3; ++i)
            kids.push_back(tree.new_leaf(rigid(100, 30)));
        NodeId row = tree.new_node(wrapping_row(10), kids);
        // The row is put inside a column because the root takes the whole 500 of height it is
        // given; as a child, the row shows the height its lines need.
        NodeId root = tree.new_node(column(), std::vector{row});
        tree.compute(root, c.width, 500);
        for (std::size_t i = 0; i < kids.size(); ++i)
            EXPECT_EQ(tree.layout(kids[i]), c.expected[i]) << c.what << " child " << i;
        EXPECT_EQ(tree.layout(row)->height, c.height) << c.what;
    }
}

TEST(FlexLayout, RowsSideBySideKeepTheirOwnLines)
{
    // Runs at one depth share their working lists: a row laid out after one
    // that wrapped into three lines, and one laid out before a row that wraps,
    // keep their own one line.
    LayoutTree tree;
    NodeId before = tree.new_leaf(rigid(100, 30));
    // 100 + 10 + 20 = 130 fits in 150, so this row stays on one line although it may wrap.
    NodeId before_row = tree.new_node(wrapping_row(10), std::vector{before, tree.new_leaf(rigid(20, 30))});
    std::vector<NodeId> wrapped;
    for (int i = 0; i < 3; ++i)
        wrapped.push_back(tree.new_leaf(rigid(100, 30)));
    NodeId wrapping = tree.new_node(wrapping_row(10), wrapped);
    NodeId after = tree.new_leaf(rigid(100, 30));
    LayoutStyle plain;
    plain.align_items = Align::Start;
    NodeId after_row = tree.new_node(plain, std::vector{after});
    NodeId root = tree.new_node(column(), std::vector{before_row, wrapping, after_row});
    tree.compute(root, 150, 500);

    EXPECT_EQ(tree.layout(before_row)->height, 30);
    EXPECT_EQ(tree.layout(before), (NodeLayout{0, 0, 100, 30}));
    EXPECT_EQ(tree.layout(wrapping)->height, 110);
    EXPECT_EQ(tree.layout(wrapped[2]), (NodeLayout{0, 80, 100, 30}));
    // Below 30 of the first row and 110 of the three wrapped lines. A line count leaking from one
    // row to another would change this sum.
    EXPECT_EQ(tree.layout(after_row)->y, 140);
    EXPECT_EQ(tree.layout(after), (NodeLayout{0, 0, 100, 30}));
}

TEST(FlexLayout, ARowInsideAWrappingRowIsNeverNarrowerThanItsWidestChild)
{
    // A label that may shrink to 50 and a row of two buttons: in 180 the
    // buttons' row keeps 100 and wraps its buttons; in 140 it goes under.
    for (auto [width, inner_lines, row_y] : {std::tuple{180.0f, 2, 0.0f}, std::tuple{140.0f, 2, 28.0f}}) {
        LayoutTree tree;
        LayoutStyle label;
        label.grow = 1.0f;
        label.basis = Dimension::points(0);
        label.min_width = Dimension::points(50);
        label.height = Dimension::points(20);
        NodeId text = tree.new_leaf(label);
        NodeId a = tree.new_leaf(rigid(100, 30));
        NodeId b = tree.new_leaf(rigid(100, 30));
        NodeId buttons = tree.new_node(wrapping_row(8), std::vector{a, b});
        NodeId head = tree.new_node(wrapping_row(8), std::vector{text, buttons});
        NodeId root = tree.new_node(column(), std::vector{head});
        tree.compute(root, width, 500);
        const NodeLayout inner = *tree.layout(buttons);
        EXPECT_GE(inner.width, 100) << width;
        EXPECT_LE(inner.x + inner.width, width) << width;
        EXPECT_EQ(inner.y, row_y) << width;
        // Two lines of 30 with one gap of 8 make 68.
        EXPECT_EQ(inner.height, inner_lines * 30 + (inner_lines - 1) * 8) << width;
        EXPECT_GE(tree.layout(text)->width, 50) << width;
    }
}

TEST(FlexLayout, AColumnsChildWiderThanTheColumnTakesTheColumnsWidth)
{
    LayoutTree tree;
    // Content 300 wide on one line; narrower, it takes two lines of 20.
    NodeId wide = tree.new_leaf_with_measure(LayoutStyle{}, [](std::optional<float> w, std::optional<float>) {
        // No width, or one of at least 300, gives the natural single line; a smaller width is
        // taken whole and doubles the height.
        if (!w || *w >= 300)
            return Size{300, 20};
        return Size{*w, 40};
    });
    NodeId narrow = tree.new_leaf(fixed(80, 10));
    LayoutStyle s = column();
    s.align_items = Align::Start;
    NodeId root = tree.new_node(s, std::vector{wide, narrow});
    tree.compute(root, 200, 300);
    // The natural width of 300 is cut to the column's 200, and the height must come from measuring
    // again at 200. A height kept from the first measure would be 20 and would put the next child
    // at y 20 instead of 40.
    EXPECT_EQ(tree.layout(wide), (NodeLayout{0, 0, 200, 40}));
    EXPECT_EQ(tree.layout(narrow), (NodeLayout{0, 40, 80, 10}));
}

TEST(FlexLayout, ATreeClearedAndBuiltAgainLaysOutLikeANewOne)
{
    // A cleared tree keeps its nodes' storage for the next layout: nothing of
    // the last layout (children, measured sizes, measure functions) may show.
    auto build = [](LayoutTree& tree, float text_width, int rows) {
        std::vector<NodeId> kids;
        // The measure function is kept in the tree and runs during compute, after this lambda has
        // returned, so it has to capture text_width by value.
        for (int i = 0; i < rows; ++i)
            kids.push_back(tree.new_leaf_with_measure(LayoutStyle{}, [text_width](auto, auto) {
                return Size{text_width, 10.0};
            }));
        LayoutStyle wrap = column(2.0f);
        wrap.padding = Edges{4.0f, 4.0f, 4.0f, 4.0f};
        return tree.new_node(wrap, kids);
    };
    LayoutTree reused;
    // The first build differs from the second in both the number of leaves and their width, so
    // anything left over would show in the comparison.
    NodeId first = build(reused, 80.0f, 2);
    reused.compute(first, 300.0f, 200.0f);
    reused.clear();
    EXPECT_EQ(reused.size(), 0u);
    // An id from before the clear finds no layout, although the node's storage is kept.
    EXPECT_FALSE(reused.layout(first).has_value());
    NodeId again = build(reused, 30.0f, 5);
    reused.compute(again, 300.0f, 200.0f);

    LayoutTree fresh;
    NodeId root = build(fresh, 30.0f, 5);
    fresh.compute(root, 300.0f, 200.0f);
    // Fatal on purpose: the loop uses one index for both trees. Ids count up from 0 in either, so
    // the same index means the same node.
    ASSERT_EQ(reused.size(), fresh.size());
    for (std::uint32_t i = 0; i < fresh.size(); ++i) {
        const auto a = reused.layout(NodeId{i});
        const auto b = fresh.layout(NodeId{i});
        ASSERT_TRUE(a && b);
        EXPECT_EQ(std::tie(a->x, a->y, a->width, a->height), std::tie(b->x, b->y, b->width, b->height)) << i;
        const auto kids = reused.children(NodeId{i});
        const auto expected = fresh.children(NodeId{i});
        // The form of std::equal with four iterators also compares lengths, so a leftover child at
        // the end of a list is caught.
        EXPECT_TRUE(std::equal(kids.begin(), kids.end(), expected.begin(), expected.end())) << i;
    }
}
