#pragma once

#include <vector>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// What Row and Column share: a line of children laid out as a flexbox.
class FlexBox : public MovableWidget {
public:
    // Space between neighbouring children.
    float gap = 0.0f;
    Edges padding;
    Align align = Align::Start;
    Justify justify = Justify::Start;
    // A row's children that do not fit side by side go on to further lines
    // (LayoutStyle::wrap); rows wrap unless told not to.
    bool wrap = false;

    std::size_t size() const { return items_.size(); }

    void sync(SyncContext& context, const FrameInfo& frame) override;
    bool update() override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::vector<const Widget*> children() const override;
    void for_each_child(const Visitor& visitor) const override;
    std::vector<Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    Rect get_rect() const override { return rect_; }
    bool wants_pointer_capture() const override;
    bool take_structure_dirty() override;

protected:
    explicit FlexBox(Direction direction) : direction_(direction) {}
    void append(WidgetBox child);
    // The style of the box's own node; Column adds its options.
    virtual LayoutStyle node_style(float scale) const;

    Direction direction_;
    std::vector<WidgetBox> items_;
    Rect rect_;
    bool structure_dirty_ = false;
};

// Children side by side, vertically centred; what does not fit goes on to
// the next line.
class Row final : public FlexBox {
public:
    // Row::new: no children, the toolkit's default layout (8 px gap,
    // children centred across the row, wrapping).
    Row();

    Row& push(WidgetBox child) &;
    Row push(WidgetBox child) &&;

    std::string_view type_name() const override { return "Row"; }
};

// Children one under the other.
class Column final : public FlexBox {
public:
    // Column::new: no children, the toolkit's default layout (children at
    // their natural width, at the left).
    Column();

    // The two column options. `stretch_children`: every child takes the
    // column's full width. `fill_width`: the column takes its parent's full
    // width instead of its widest child's.
    bool stretch_children = false;
    bool fill_width = false;

    Column& push(WidgetBox child) &;
    Column push(WidgetBox child) &&;

    std::string_view type_name() const override { return "Column"; }

protected:
    LayoutStyle node_style(float scale) const override;
};

} // namespace vesk_ui
