/*
 * Builds the demo's widget tree, lays it out, paints it and carries out its one operation, a flash
 * of a box. Layout runs in two passes: build_layout creates tree nodes from styles scaled for the
 * display, children before their container, and apply_layout later reads the computed rectangles
 * back, which draw then paints. A flash starts as a resource action whose resolver encodes a JSON
 * payload; the root parses that payload when the operation starts, keeps it under the operation's
 * handle, and applies it when the handle is polled. The table of swatches feeds the widgets, the
 * resources and the benchmark grid alike, so the colour names agree between them.
 */
#include "demo_widgets.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vesk_ui::demo {
namespace {

// Works on its own copy, so a widget's stored style stays unscaled and a rebuild at another scale
// does not multiply twice. Lengths in points are scaled, while percentages and the grow factor are
// relative and stay as they are: at scale 2 a height of 96 points becomes 192, and a width of 50
// percent remains 50 percent.
LayoutStyle scaled(LayoutStyle style, float scale)
{
    auto scale_dimension = [&](Dimension& d) {
        if (d.kind == Dimension::Kind::Points)
            d.value *= scale;
    };
    for (Dimension* d : {&style.basis, &style.width, &style.height, &style.min_width, &style.min_height,
                         &style.max_width, &style.max_height})
        scale_dimension(*d);
    style.padding = Edges{style.padding.left * scale, style.padding.top * scale, style.padding.right * scale,
                          style.padding.bottom * scale};
    style.gap *= scale;
    return style;
}

// Shares the free space of its parent with its siblings.
LayoutStyle flexible()
{
    LayoutStyle style;
    style.grow = 1.0f;
    // A basis of zero makes siblings with this style split the space evenly; a basis taken from
    // content would give larger ones a head start.
    style.basis = Dimension::points(0);
    return style;
}

// Fills its parent.
LayoutStyle filling(Direction direction)
{
    LayoutStyle style;
    style.direction = direction;
    style.width = Dimension::percent(1.0f);
    style.height = Dimension::percent(1.0f);
    return style;
}

// The colour name is the key that ties things together: it forms the widget id, the resource id,
// the payload's "box" member and the root's lookup key. The label is the text shown to people.
struct Swatch {
    const char* colour;
    const char* label;
    Color color;
};
constexpr Swatch swatches[] = {
    {"red", "Red box", Color::rgb8(0xd9, 0x3a, 0x3a)},
    {"green", "Green box", Color::rgb8(0x2f, 0xa8, 0x4f)},
    {"blue", "Blue box", Color::rgb8(0x2f, 0x6f, 0xd9)},
};

// Describes one box as a resource, for example "demo.box:red". The operation name appears both in
// the spec and in the encoded action, and must match the one the root compares against when it
// starts an operation.
vesk_actions::Resource box_resource(std::string_view colour, std::string_view label)
{
    vesk_actions::ActionSpec flash;
    flash.verb = "flash";
    flash.label = "Flash";
    flash.kind = static_cast<std::uint8_t>(vesk_actions::OperationKind::Effect);
    flash.operation_id = "demo.flash";
    flash.params.push_back(vesk_actions::ActionParam{.name = "times",
                                                     .label = "Times",
                                                     .value_kind = vesk_actions::ValueKind::Number,
                                                     .required = 0,
                                                     .repeated = 0,
                                                     .choices = {},
                                                     .schema = std::nullopt});
    // The resolver may run long after this function has returned, so it captures an owned string
    // rather than the view passed in.
    std::string box(colour);
    flash.resolver = std::make_shared<const vesk_actions::ResolverFn>([box](const vesk_actions::ActionArgs& args) {
        // Without a "times" argument the payload asks for one flash, so the red box gives
        // {"box":"red","times":1.0}.
        nlohmann::json payload = {{"box", box}, {"times", args.number("times").value_or(1.0)}};
        return vesk_actions::EncodedAction{"demo.flash", payload.dump()};
    });
    return vesk_actions::Resource(fmt::format("demo.box:{}", colour), "demo.box", label).with_action(std::move(flash));
}

} // namespace

ColourBox::ColourBox(std::string id, std::string label, Color color, LayoutStyle style)
    : id_(std::move(id)), label_(std::move(label)), color_(color), style_(style)
{
}

NodeId ColourBox::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    node_ = tree.new_leaf(scaled(style_, context.scale));
    registry.register_widget(node_, *this);
    layout_dirty_ = false;
    return node_;
}

void ColourBox::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    Rect rect = tree.rect_at(node, parent_offset);
    // The flag is only raised here, never cleared, so a redraw still pending from a flash survives
    // a layout that leaves the rectangle unchanged.
    if (rect != rect_)
        needs_redraw_ = true;
    rect_ = rect;
}

void ColourBox::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer&, const Theme&)
{
    scene.fill_rounded_rect(transform, rect_, 6.0, color_);
    // Stroked after the fill so that the outline lies on top of the box's colour.
    if (flashed_)
        scene.stroke_rounded_rect(transform, rect_.inset(2, 2), 6.0, 4.0, Color{1, 1, 1, 1});
}

std::optional<AccessibilityNode> ColourBox::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_id(id_).with_label(label_);
    node.role = role::Image;
    return node;
}

void ColourBox::flash()
{
    flashed_ = true;
    needs_redraw_ = true;
}

TextLine::TextLine(std::string id, std::string text, double size)
    : id_(std::move(id)), text_(std::move(text)), size_(size)
{
}

NodeId TextLine::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    // Kept because draw receives no layout context, yet must use the same font size that was
    // measured; otherwise the text would not fit its rectangle.
    scale_ = context.scale;
    const TextRenderer* renderer = context.text;
    TextStyle style;
    style.size = size_ * scale_;
    // The closure owns a copy of the text but holds the renderer as a plain pointer, so the
    // renderer must live as long as the tree may measure this leaf. With no renderer the line gets
    // zero width and the height of one line.
    node_ = tree.new_leaf_with_measure(LayoutStyle{}, [renderer, style, text = text_](std::optional<float>,
                                                                                    std::optional<float>) {
        return renderer ? renderer->measure(text, style) : Size{0, style.size * style.line_height};
    });
    registry.register_widget(node_, *this);
    layout_dirty_ = false;
    return node_;
}

void TextLine::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    Rect rect = tree.rect_at(node, parent_offset);
    if (rect != rect_)
        needs_redraw_ = true;
    rect_ = rect;
}

void TextLine::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                    const Theme& theme)
{
    TextStyle style;
    style.size = size_ * scale_;
    style.color = theme.colors.text;
    text.draw_text(scene, transform, text_, style, Point{rect_.left, rect_.top});
}

std::optional<AccessibilityNode> TextLine::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_id(id_).with_label(text_);
    node.role = role::Label;
    return node;
}

Stack::Stack(std::string id, LayoutStyle style, std::vector<WidgetBox> children)
    : id_(std::move(id)), style_(style), children_(std::move(children))
{
}

NodeId Stack::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    std::vector<NodeId> nodes;
    nodes.reserve(children_.size());
    // Children come first because the container's node is created from their ids. Their order here
    // is the order in which apply_layout pairs nodes with children.
    for (auto& child : children_)
        nodes.push_back(child->build_layout(tree, context, registry));
    node_ = tree.new_node(scaled(style_, context.scale), nodes);
    registry.register_widget(node_, *this);
    return node_;
}

void Stack::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    // Child positions are relative to this container, so its own top left corner is passed down as
    // their offset.
    Point origin{rect_.left, rect_.top};
    auto nodes = tree.children(node);
    for (std::size_t i = 0; i < children_.size() && i < nodes.size(); ++i)
        children_[i]->apply_layout(tree, nodes[i], origin);
}

void Stack::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                  const Theme& theme)
{
    scene.fill_rect(transform, rect_, theme.colors.background);
    for (auto& child : children_)
        child->draw_with_presence(scene, transform, clip, text, theme, PresenceContext{.clip = clip});
}

DemoRoot::DemoRoot()
{
    std::vector<WidgetBox> children;
    LayoutStyle wide;
    wide.height = Dimension::points(96);
    LayoutStyle half;
    half.width = Dimension::percent(0.5f);
    half.height = Dimension::points(96);
    half.align_self = Align::Start;
    LayoutStyle rest = flexible();
    // Paired with the swatches by index, so a further swatch needs a further style here. In a
    // column 480 high at scale 1, padding takes 48, the two fixed boxes 192 and the three gaps 48,
    // which leaves the blue box 192 less the caption's height.
    const LayoutStyle styles[] = {wide, half, rest};
    for (std::size_t i = 0; i < std::size(swatches); ++i) {
        const Swatch& s = swatches[i];
        auto box = std::make_unique<ColourBox>(fmt::format("box-{}", s.colour), s.label, s.color, styles[i]);
        // The pointer is taken before ownership moves into the list. It stays valid because moving
        // a unique_ptr does not move the box itself, and the column keeps the box for the root's
        // lifetime.
        boxes_.emplace(s.colour, box.get());
        children.push_back(std::move(box));
    }
    children.push_back(std::make_unique<TextLine>("caption", "Vesk UI demo", 20.0));
    LayoutStyle column = filling(Direction::Column);
    column.padding = Edges::all(24);
    column.gap = 16;
    column_ = std::make_unique<Stack>("demo-column", column, std::move(children));
}

NodeId DemoRoot::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    // The root adds no node of its own: the column's node stands for it, which is why apply_layout
    // can hand the same node straight on.
    return column_->build_layout(tree, context, registry);
}

void DemoRoot::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    column_->apply_layout(tree, node, parent_offset);
}

void DemoRoot::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                    const Theme& theme)
{
    column_->draw(scene, transform, clip, text, theme);
}

std::vector<const Widget*> DemoRoot::children() const { return {column_.get()}; }
std::vector<Widget*> DemoRoot::children_mut() { return {column_.get()}; }
Rect DemoRoot::get_rect() const { return column_->get_rect(); }

std::optional<AccessibilityNode> DemoRoot::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_id("demo").with_label("Vesk UI demo");
    node.role = role::Window;
    return node;
}

std::vector<vesk_actions::Resource> DemoRoot::resources()
{
    std::vector<vesk_actions::Resource> out;
    for (const Swatch& s : swatches)
        out.push_back(box_resource(s.colour, s.label));
    return out;
}

std::optional<vesk_actions::Resource> DemoRoot::resolve_resource(std::string_view address)
{
    // The resources are built afresh for the lookup and the match is returned by value, since the
    // list is gone once the loop ends.
    for (auto& resource : resources())
        if (resource.id == address)
            return resource;
    return std::nullopt;
}

ColourBox* DemoRoot::box_named(std::string_view colour)
{
    // The map's transparent comparator lets the view be looked up without building a string.
    auto it = boxes_.find(colour);
    return it == boxes_.end() ? nullptr : it->second;
}

StartOutcome DemoRoot::start_resource_operation_with_document(std::uint8_t kind, std::string_view action_id,
                                                              std::string_view payload, OperationHandle handle,
                                                              const OperationCall& call,
                                                              collab_doc::Document* document)
{
    // Operations other than the flash are left to the base class, and so are handles that poll
    // does not find.
    if (action_id != "demo.flash")
        return Widget::start_resource_operation_with_document(kind, action_id, payload, handle, call, document);
    if (kind != static_cast<std::uint8_t>(vesk_actions::OperationKind::Effect))
        return StartOutcome::failed("a flash is an effect operation");
    Flash flash;
    try {
        auto json = nlohmann::json::parse(payload);
        flash.box = json.at("box").get<std::string>();
        // The fraction is dropped, so 2.9 becomes 2 and 0.5 becomes 0, which the poll then
        // refuses. Malformed JSON, a missing "box" or a member of the wrong type throws and
        // becomes a failed start.
        flash.times = static_cast<int>(json.value("times", 1.0));
    } catch (const nlohmann::json::exception& e) {
        return StartOutcome::failed(e.what());
    }
    // Checked before the operation is recorded, so that the poll can use the box without a null
    // test; the set of boxes does not change after construction.
    if (!box_named(flash.box))
        return StartOutcome::failed(fmt::format("there is no {} box", flash.box));
    running_[handle] = std::move(flash);
    return StartOutcome::started();
}

PollOutcome DemoRoot::poll_resource_operation(OperationHandle handle, bool cancel)
{
    auto it = running_.find(handle);
    if (it == running_.end())
        return Widget::poll_resource_operation(handle, cancel);
    // Taken out of the map before the outcome is decided, so every path below reports the handle
    // once. Cancelling is tested first, so a cancelled flash with a count of 0 is reported as
    // cancelled, not failed.
    Flash flash = std::move(it->second);
    running_.erase(it);
    if (cancel)
        return PollOutcome::cancelled(handle, "flash cancelled");
    if (flash.times < 1)
        return PollOutcome::failed(handle, "demo_flash_refused", "a box flashes at least once");
    ColourBox* box = box_named(flash.box);
    box->flash();
    return PollOutcome::completed(handle, fmt::format("{} flashed", box->label()));
}

std::unique_ptr<Widget> make_demo_root() { return std::make_unique<DemoRoot>(); }

// Fills rows of 40 in order: a count of 100 gives rows of 40, 40 and 20, and the last row's boxes
// are wider because they share the same width. Box 41 lands in row 1 and is blue, as 41 % 3 is 2.
// A count of zero gives an empty container.
std::unique_ptr<Widget> make_box_grid(std::size_t count)
{
    constexpr std::size_t per_row = 40;
    std::vector<WidgetBox> rows;
    for (std::size_t start = 0; start < count; start += per_row) {
        std::vector<WidgetBox> boxes;
        for (std::size_t i = start; i < std::min(count, start + per_row); ++i) {
            const Swatch& s = swatches[i % std::size(swatches)];
            boxes.push_back(std::make_unique<ColourBox>(fmt::format("box-{}", i), s.label, s.color, flexible()));
        }
        LayoutStyle row = flexible();
        row.direction = Direction::Row;
        row.gap = 2;
        auto column = std::make_unique<Stack>(fmt::format("row-{}", start / per_row), row, std::move(boxes));
        rows.push_back(std::move(column));
    }
    LayoutStyle outer = filling(Direction::Column);
    outer.padding = Edges::all(4);
    outer.gap = 2;
    return std::make_unique<Stack>("grid", outer, std::move(rows));
}

} // namespace vesk_ui::demo
