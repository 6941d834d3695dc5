/*
 * Gives layout, event and drawing tests simple widgets whose effects can be read back from public
 * fields. Work runs in passes: build_layout creates tree nodes and registers the widget under its
 * node, then apply_layout turns the computed node into the stored rectangle that drawing and hit
 * testing use. The container recurses through its children in both passes and relies on their
 * order staying the same between them. Until apply_layout has run, a widget still holds its
 * initial rectangle.
 */
#pragma once

// Small widgets for the toolkit's own tests: a coloured box and a container
// that lays out its children as a flex row or column.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/event_routing.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::test {

// A plain leaf: keeps every default but the five without one.
class PlainLeaf : public Widget {
public:
    explicit PlainLeaf(Rect rect = {}) : rect_(rect) {}

    NodeId build_layout(LayoutTree& tree, LayoutContext&, WidgetRegistry& registry) override
    {
        NodeId node = tree.new_leaf(LayoutStyle{});
        registry.register_widget(node, *this);
        return node;
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point offset) override { rect_ = tree.rect_at(node, offset); }
    void draw(Scene&, const Affine&, const std::optional<Rect>&, TextRenderer&, const Theme&) override { ++draws; }
    std::string_view type_name() const override { return "PlainLeaf"; }
    Rect get_rect() const override { return rect_; }

    // Counted by PlainLeaf::draw alone; ColorBox and Label override draw, so theirs stays 0.
    int draws = 0;

protected:
    // A leaf of `width` by `height` points, registered as this widget.
    NodeId sized_leaf(LayoutTree& tree, WidgetRegistry& registry, float width, float height)
    {
        LayoutStyle style;
        // Takes the size as given, without the context.scale factor that ColorBox applies.
        style.width = Dimension::points(width);
        style.height = Dimension::points(height);
        NodeId node = tree.new_leaf(style);
        registry.register_widget(node, *this);
        return node;
    }

    // Protected so that subclasses can draw and hit test against it while inheriting apply_layout.
    Rect rect_;
};

// A coloured box of a fixed size that counts presses inside it.
class ColorBox : public PlainLeaf {
public:
    ColorBox(std::string id, Color color, float width, float height)
        : id_(std::move(id)), color_(color), width_(width), height_(height)
    {
    }

    // Returns this so calls can be chained; ownership does not change. The value is read in
    // build_layout, so a later call has no effect until the layout is built again.
    ColorBox* grow(float g)
    {
        grow_ = g;
        return this;
    }

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override
    {
        LayoutStyle style;
        // Zero or a negative size means automatic. Otherwise the size is scaled, so a width of 40
        // at scale 2 asks for 80 points.
        style.width = width_ > 0 ? Dimension::points(width_ * context.scale) : Dimension::automatic();
        style.height = height_ > 0 ? Dimension::points(height_ * context.scale) : Dimension::automatic();
        style.grow = grow_;
        NodeId node = tree.new_leaf(style);
        registry.register_widget(node, *this);
        return node;
    }
    void draw(Scene& scene, const Affine& t, const std::optional<Rect>&, TextRenderer&, const Theme&) override
    {
        scene.fill_rect(t, rect_, color_);
    }
    void handle_event(const Event& event, EventContext& context) override
    {
        // Other events and other buttons leave the event unhandled, so neither counter moves.
        if (event.kind != event_kind::PointerButton || event.button != PrimaryButton)
            return;
        // The event position has to go through context.logical before it is compared with rect_.
        if (!rect_.contains(context.logical(event.position)))
            return;
        // A release counts only if it also lands inside, so pressing here and letting go elsewhere
        // gives presses 1 and releases 0.
        if (event.pressed)
            ++presses;
        else
            ++releases;
        context.set_handled();
    }
    std::string_view type_name() const override { return "ColorBox"; }
    std::optional<std::string> widget_id() const override { return id_; }
    std::optional<AccessibilityNode> accessibility() const override
    {
        // The id doubles as the label, so a test can find the box by either one.
        return AccessibilityNode{}.with_id(id_).with_label(id_);
    }
    bool is_focusable() const override { return focusable; }
    void set_focus(bool f) override { focused = f; }
    bool is_focused() const override { return focused; }
    // Here p is compared with rect_ directly, so callers must pass it in the same coordinates as
    // rect_.
    std::uint8_t cursor_at(Point p) const override { return rect_.contains(p) ? cursor::PointingHand : cursor::None; }

    int presses = 0;
    int releases = 0;
    bool focusable = false;
    bool focused = false;

private:
    std::string id_;
    Color color_;
    float width_;
    float height_;
    float grow_ = 0.0f;
};

// A text line measured through the layout context's text renderer.
class Label : public PlainLeaf {
public:
    Label(std::string text, TextStyle style) : text_(std::move(text)), style_(style) {}

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override
    {
        const TextRenderer* renderer = context.text;
        TextStyle style = style_;
        std::string text = text_;
        // The closure holds its own copies of the text and style, but only a pointer to the
        // renderer, which must therefore stay alive until the tree has finished measuring. Both
        // measure arguments are ignored, so the available space never changes the reported size.
        NodeId node = tree.new_leaf_with_measure(LayoutStyle{}, [renderer, style, text](auto, auto) {
            return renderer->measure(text, style);
        });
        registry.register_widget(node, *this);
        return node;
    }
    void draw(Scene& scene, const Affine& t, const std::optional<Rect>&, TextRenderer& text, const Theme&) override
    {
        text.draw_text(scene, t, text_, style_, Point{rect_.left, rect_.top});
    }
    std::string_view type_name() const override { return "Label"; }

private:
    std::string text_;
    TextStyle style_;
};

// A flex container of owned children.
class Stack : public Widget {
public:
    explicit Stack(LayoutStyle style) : style_(style) {}

    Stack* add(std::unique_ptr<Widget> child)
    {
        children_.push_back(std::move(child));
        return this;
    }
    // Like add, but hands back the concrete type so a test can keep inspecting the child. The
    // pointer is taken before the move empties child. It stays valid as long as this Stack owns
    // the widget, because growth of the vector moves the owning pointers and not the widgets.
    template <typename W>
    W* add_get(std::unique_ptr<W> child)
    {
        W* raw = child.get();
        children_.push_back(std::move(child));
        return raw;
    }

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override
    {
        // Children are built first because new_node needs their ids. The ids follow the order of
        // children_, which apply_layout depends on.
        std::vector<NodeId> kids;
        for (auto& c : children_)
            kids.push_back(c->build_layout(tree, context, registry));
        NodeId node = tree.new_node(style_, kids);
        registry.register_widget(node, *this);
        return node;
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point offset) override
    {
        rect_ = tree.rect_at(node, offset);
        auto kids = tree.children(node);
        // Pairs child i with node i. The double bound keeps a child added after build_layout from
        // reading past the node list; it keeps its old rectangle until the next build. This
        // container's top left corner becomes the offset for its children.
        for (std::size_t i = 0; i < children_.size() && i < kids.size(); ++i)
            children_[i]->apply_layout(tree, kids[i], Point{rect_.left, rect_.top});
    }
    void draw(Scene& scene, const Affine& t, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override
    {
        // Children draw in insertion order, so a later one paints over an earlier one where they
        // overlap.
        for (auto& c : children_)
            c->draw_with_presence(scene, t, clip, text, theme, PresenceContext{clip});
    }
    void handle_event(const Event& event, EventContext& context) override
    {
        route_event_to_children(children_mut(), event, context);
    }
    std::vector<const Widget*> children() const override { return child_pointers(children_); }
    std::vector<Widget*> children_mut() override { return child_pointers_mut(children_); }
    std::string_view type_name() const override { return "Stack"; }
    Rect get_rect() const override { return rect_; }

private:
    LayoutStyle style_;
    std::vector<std::unique_ptr<Widget>> children_;
    Rect rect_;
};

// Align::Start keeps children at their own width instead of stretching them across the column, so
// a box of width 40 stays 40 wide.
inline LayoutStyle column_style(float gap = 0.0f, Edges padding = {})
{
    LayoutStyle s;
    s.direction = Direction::Column;
    s.gap = gap;
    s.padding = padding;
    s.align_items = Align::Start;
    return s;
}

// Start alignment here applies to height: children sit at the top of the row with their own
// heights.
inline LayoutStyle row_style(float gap = 0.0f)
{
    LayoutStyle s;
    s.direction = Direction::Row;
    s.gap = gap;
    s.align_items = Align::Start;
    return s;
}

} // namespace vesk_ui::test
