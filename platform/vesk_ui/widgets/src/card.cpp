/*
 * Draws a framed panel that stacks an optional heading row over a body widget and passes frames,
 * events and layout on to both. The heading row holds the title and, at its trailing end, an
 * optional control. build_layout and apply_layout have to agree on when that row exists, since
 * child nodes are found again by their position. After its children have seen an event, the card
 * lets Enter press a default button among them.
 */
#include "vesk_ui/widgets/card.hpp"

#include "support.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace vesk_ui {

namespace {

constexpr float Padding = 16.0f;
constexpr float Gap = 12.0f;
constexpr double TitleSize = 15.0;

TextStyle title_style(const Theme& theme, float scale)
{
    TextStyle style = support::text_style(theme, TitleSize, scale);
    style.weight = FontWeight::Semibold;
    return style;
}

} // namespace

Card::Card(WidgetBox body) : body_(std::move(body)) {}

Card Card::with_title(std::string title) &&
{
    title_ = std::move(title);
    return std::move(*this);
}

Card Card::with_header(WidgetBox control) &&
{
    header_ = std::move(control);
    return std::move(*this);
}

void Card::sync(SyncContext& context, const FrameInfo& frame)
{
    for (Widget* child : children_mut())
        child->sync(context, frame);
}

bool Card::update()
{
    bool changed = false;
    for (Widget* child : children_mut())
        changed = child->update() || changed;
    return changed;
}

NodeId Card::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    scale_ = context.scale;
    const float s = context.scale;
    LayoutStyle style;
    style.direction = Direction::Column;
    style.align_items = Align::Stretch;
    style.padding = Edges::all(Padding * s);
    style.gap = Gap * s;
    std::vector<NodeId> rows;
    // A title or a control alone is enough for the row. apply_layout repeats this condition to
    // know whether the body is node 0 or node 1.
    if (title_ || header_) {
        LayoutStyle head;
        head.direction = Direction::Row;
        head.align_items = Align::Center;
        head.gap = 8.0f * s;
        LayoutStyle title_leaf;
        // Growing gives the title leaf the free width and pushes the control to the trailing end.
        // The leaf is added without a title too, so the control stays at index 1.
        title_leaf.grow = 1.0f;
        // Theme colours do not change the size; the light theme measures.
        TextStyle measured = title_style(support::layout_theme(context.text_scale), s);
        const TextRenderer* renderer = context.text;
        std::string title = title_.value_or(std::string());
        std::vector<NodeId> parts;
        // The measuring function holds copies of the title and the style, because the tree can
        // call it after these locals are gone.
        parts.push_back(tree.new_leaf_with_measure(
            title_leaf, [renderer, title, measured](std::optional<float>, std::optional<float>) {
                return support::measure_text(renderer, title, measured);
            }));
        if (header_)
            parts.push_back(header_->build_layout(tree, context, registry));
        rows.push_back(tree.new_node(head, parts));
    }
    if (body_)
        rows.push_back(body_->build_layout(tree, context, registry));
    NodeId node = tree.new_node(style, rows);
    registry.register_widget(node, *this);
    return node;
}

Size Card::measure(Size available) const
{
    Size body = body_ ? body_->measure(available) : Size{};
    // An unscaled estimate: the heading counts for 15 * 1.25 + 12 = 30.75, so a body of 200 by 100
    // gives 232 by 162.75.
    double head = (title_ || header_) ? TitleSize * 1.25 + Gap : 0.0;
    return Size{body.width + 2 * Padding, body.height + head + 2 * Padding};
}

void Card::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    Point inner{rect_.left, rect_.top};
    std::size_t index = 0;
    if (title_ || header_) {
        // The index moves on just when there is a heading row, which leaves it pointing at the
        // body node below.
        auto head = tree.child(node, index++);
        if (head) {
            // Offsets add up from parent to child: the row is placed from the card's corner, and
            // the title and control from the row's corner. The padding is already part of the node
            // positions.
            Rect head_rect = tree.rect_at(*head, inner);
            if (auto title_node = tree.child(*head, 0))
                title_rect_ = tree.rect_at(*title_node, Point{head_rect.left, head_rect.top});
            if (auto control = tree.child(*head, 1); control && header_)
                header_->apply_layout(tree, *control, Point{head_rect.left, head_rect.top});
        }
    }
    if (body_)
        if (auto body = tree.child(node, index))
            body_->apply_layout(tree, *body, inner);
}

void Card::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                const Theme& theme)
{
    double radius = theme.corner_radius * 1.5 * scale_;
    scene.fill_rounded_rect(transform, rect_, radius, theme.colors.surface);
    scene.stroke_rounded_rect(transform, rect_, radius, 1.0, theme.colors.border);
    // An empty title keeps its row in the layout but draws no text.
    if (title_ && !title_->empty()) {
        TextStyle style = title_style(theme, scale_);
        Size size = text.measure(*title_, style);
        double y = title_rect_.top + (title_rect_.height() - size.height) / 2.0;
        text.draw_text(scene, transform, *title_, style, Point{title_rect_.left, y});
    }
    // Comes after the fill and the outline, which would otherwise cover the children.
    support::draw_children(*this, scene, transform, clip, text, theme);
}

void Card::handle_event(const Event& event, EventContext& context)
{
    support::forward_event(children_mut(), event, context);
    // Has to follow the children: a child that uses Enter itself marks the event handled, and the
    // default button is then left alone.
    press_default_button(*this, event, context);
}

std::vector<const Widget*> Card::children() const
{
    std::vector<const Widget*> out;
    if (header_)
        out.push_back(header_.get());
    if (body_)
        out.push_back(body_.get());
    return out;
}

std::vector<Widget*> Card::children_mut()
{
    std::vector<Widget*> out;
    if (header_)
        out.push_back(header_.get());
    if (body_)
        out.push_back(body_.get());
    return out;
}

bool Card::for_each_child_mut(MutVisitor visitor)
{
    // A visitor that returns true ends the walk, so the body is not visited once the header has
    // answered.
    return (header_ && visitor(*header_)) || (body_ && visitor(*body_));
}

bool Card::wants_pointer_capture() const { return support::any_wants_capture(children()); }

bool Card::take_structure_dirty()
{
    bool dirty = false;
    for (Widget* child : children_mut())
        dirty = child->take_structure_dirty() || dirty;
    return dirty;
}

namespace widget::card {

WidgetBox surface(std::string title, std::optional<WidgetBox> header, WidgetBox body)
{
    // The title is set even when it is empty, so a card made here has a heading row. The header
    // may be absent or an empty box, and both are tested.
    Card card = Card(std::move(body)).with_title(std::move(title));
    if (header && *header)
        card = std::move(card).with_header(std::move(*header));
    return boxed(std::move(card));
}

} // namespace widget::card

} // namespace vesk_ui
