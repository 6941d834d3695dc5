#include "vesk_ui/widgets/app_shell.hpp"

#include <algorithm>
#include <array>

#include "support.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace vesk_ui {

namespace {

constexpr float NavPadding = 12.0f;

} // namespace

AppShell::AppShell(WidgetBox nav, WidgetBox content) : nav_(std::move(nav)), content_(std::move(content)) {}

AppShell AppShell::with_search(TextInput search) &&
{
    search_ = std::make_unique<TextInput>(std::move(search));
    return std::move(*this);
}

AppShell AppShell::with_narrow_screen() &&
{
    narrow_enabled_ = true;
    return std::move(*this);
}

AppShell AppShell::with_id(std::string id) &&
{
    id_ = std::move(id);
    return std::move(*this);
}

void AppShell::set_nav(WidgetBox nav)
{
    nav_ = std::move(nav);
    structure_dirty_ = true;
}

void AppShell::set_content(WidgetBox content)
{
    content_ = std::move(content);
    structure_dirty_ = true;
}

void AppShell::notify_selection() { structure_dirty_ = true; }

void AppShell::sync(SyncContext& context, const FrameInfo& frame)
{
    for (Widget* child : children_mut())
        child->sync(context, frame);
}

bool AppShell::needs_idle_sync() const
{
    for (const Widget* child : children())
        if (child->needs_idle_sync())
            return true;
    return false;
}

NodeId AppShell::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    scale_ = context.scale;
    const float s = context.scale;
    form_changed_ = false;

    LayoutStyle nav_column;
    nav_column.direction = Direction::Column;
    nav_column.align_items = Align::Stretch;
    nav_column.padding = Edges::all(NavPadding * s);
    nav_column.gap = 10.0f * s;
    nav_column.shrink = 0.0f;
    if (narrow_) {
        // The window's height is the one of the layout that chose this form.
        const float window = static_cast<float>(rect_.height());
        strip_for_height_ = rect_.height();
        const float least = std::min(narrow_nav_min_height * s, window * 0.5f);
        nav_column.height = Dimension::points(std::max(window * narrow_nav_share, least));
    } else {
        nav_column.width = Dimension::points(sidebar_width * s);
    }
    std::vector<NodeId> nav_parts;
    if (search_) {
        NodeId search = search_->build_layout(tree, context, registry);
        LayoutStyle search_style = tree.style(search);
        // The search field fills the column's width, at its own height.
        search_style.grow = 0.0f;
        search_style.basis = Dimension::automatic();
        search_style.shrink = 0.0f;
        tree.set_style(search, search_style);
        nav_parts.push_back(search);
    }
    if (nav_) {
        LayoutStyle holder;
        holder.direction = Direction::Column;
        holder.align_items = Align::Stretch;
        holder.grow = 1.0f;
        holder.basis = Dimension::points(0.0f);
        NodeId inner = nav_->build_layout(tree, context, registry);
        nav_parts.push_back(tree.new_node(holder, std::span<const NodeId>(&inner, 1)));
    }
    NodeId nav_node = tree.new_node(nav_column, nav_parts);

    LayoutStyle content_area;
    content_area.direction = Direction::Column;
    content_area.align_items = Align::Stretch;
    content_area.grow = 1.0f;
    content_area.basis = Dimension::points(0.0f);
    // A margin keeps pages off the navigation's border and the window's
    // edges, beside the navigation and under it alike.
    content_area.padding = Edges{content_margin * scale_, 0.0f, content_margin * scale_, 0.0f};
    std::vector<NodeId> content_parts;
    if (content_)
        content_parts.push_back(content_->build_layout(tree, context, registry));
    NodeId content_node = tree.new_node(content_area, content_parts);

    LayoutStyle frame;
    frame.direction = narrow_ ? Direction::Column : Direction::Row;
    frame.align_items = Align::Stretch;
    frame.width = Dimension::percent(1.0f);
    frame.height = Dimension::percent(1.0f);
    std::array<NodeId, 2> parts{nav_node, content_node};
    NodeId node = tree.new_node(frame, parts);
    registry.register_widget(node, *this);
    return node;
}

void AppShell::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    Point origin{rect_.left, rect_.top};
    if (auto nav_node = tree.child(node, 0)) {
        nav_rect_ = tree.rect_at(*nav_node, origin);
        Point nav_origin{nav_rect_.left, nav_rect_.top};
        std::size_t index = 0;
        if (search_)
            if (auto search = tree.child(*nav_node, index++))
                search_->apply_layout(tree, *search, nav_origin);
        if (nav_)
            if (auto holder = tree.child(*nav_node, index)) {
                Rect held = tree.rect_at(*holder, nav_origin);
                if (auto inner = tree.child(*holder, 0))
                    nav_->apply_layout(tree, *inner, Point{held.left, held.top});
            }
    }
    if (auto content_node = tree.child(node, 1)) {
        Rect area = tree.rect_at(*content_node, origin);
        content_rect_ = area;
        if (content_)
            if (auto inner = tree.child(*content_node, 0))
                content_->apply_layout(tree, *inner, Point{area.left, area.top});
    }
    bool want_narrow = narrow_enabled_ && rect_.width() > 0.0 && rect_.width() < narrow_threshold * scale_;
    if (want_narrow != narrow_) {
        narrow_ = want_narrow;
        form_changed_ = true;
    }
    // The strip was sized for another height of the window.
    if (narrow_ && rect_.height() != strip_for_height_)
        form_changed_ = true;
}

void AppShell::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                    const Theme& theme)
{
    scene.fill_rect(transform, nav_rect_, theme.colors.panel);
    if (narrow_)
        scene.line(transform, Point{nav_rect_.left, nav_rect_.bottom}, Point{nav_rect_.right, nav_rect_.bottom}, 1.0,
                   theme.colors.border, LineCap::Butt);
    else
        scene.line(transform, Point{nav_rect_.right, nav_rect_.top}, Point{nav_rect_.right, nav_rect_.bottom}, 1.0,
                   theme.colors.border, LineCap::Butt);
    // Each part stays inside its own area, so a long navigation never
    // paints over the content.
    Rect nav_area = clip ? nav_rect_.intersect(*clip) : nav_rect_;
    scene.push_clip(transform, nav_area);
    std::vector<Widget*> nav_parts;
    if (search_)
        nav_parts.push_back(search_.get());
    if (nav_)
        nav_parts.push_back(nav_.get());
    support::draw_children(nav_parts, scene, transform, nav_area, text, theme);
    scene.pop_clip();
    if (content_) {
        Rect area = clip ? content_rect_.intersect(*clip) : content_rect_;
        scene.push_clip(transform, area);
        support::draw_children({content_.get()}, scene, transform, area, text, theme);
        scene.pop_clip();
    }
}

namespace {

Widget* first_focusable(Widget& widget)
{
    if (widget.is_focusable())
        return &widget;
    Widget* found = nullptr;
    widget.for_each_child_mut([&](Widget& child) {
        found = first_focusable(child);
        return found != nullptr;
    });
    return found;
}

bool is_find_shortcut(const Event& event)
{
    return event.key == Key::Character && event.modifiers.ctrl && !event.modifiers.alt && !event.modifiers.super &&
           (event.text == "f" || event.text == "F");
}

} // namespace

bool AppShell::handle_search_key(const Event& event, EventContext& context)
{
    if (!search_ || !search_->is_focused() || !support::is_key_press(event))
        return false;
    switch (event.key) {
    case Key::ArrowDown:
        // Into the navigation: its own Tab stop (the current or first
        // result).
        if (Widget* entry = nav_ ? first_focusable(*nav_) : nullptr) {
            context.request_focus(*entry);
            break;
        }
        return false;
    case Key::Enter:
    case Key::KeypadEnter:
        // Opens that entry; the keyboard stays in the field.
        if (Widget* entry = nav_ ? first_focusable(*nav_) : nullptr) {
            entry->perform_action(AccessibilityAction::activate());
            break;
        }
        return false;
    case Key::Escape:
        if (search_->text().empty())
            return false;
        search_->perform_action(AccessibilityAction::set_value(""));
        break;
    default:
        return false;
    }
    context.set_handled();
    context.request_redraw();
    return true;
}

void AppShell::handle_event(const Event& event, EventContext& context)
{
    if (handle_search_key(event, context))
        return;
    support::forward_event(children_mut(), event, context);
    // Escape that nothing in the page took backs out of an armed step.
    if (content_)
        press_cancel_button(*content_, event, context);
    // Ctrl+F finds, from anywhere, unless a control took the keys itself
    // (a shortcut being recorded); the query it finds is selected, so what
    // is typed next replaces it.
    if (search_ && !context.handled() && support::is_key_press(event) && is_find_shortcut(event)) {
        search_->select_all();
        context.request_focus(*search_);
        context.set_handled();
        context.request_redraw();
    }
}

std::vector<const Widget*> AppShell::children() const
{
    std::vector<const Widget*> out;
    if (search_)
        out.push_back(search_.get());
    if (nav_)
        out.push_back(nav_.get());
    if (content_)
        out.push_back(content_.get());
    return out;
}

std::vector<Widget*> AppShell::children_mut()
{
    std::vector<Widget*> out;
    if (search_)
        out.push_back(search_.get());
    if (nav_)
        out.push_back(nav_.get());
    if (content_)
        out.push_back(content_.get());
    return out;
}

bool AppShell::for_each_child_mut(MutVisitor visitor)
{
    return (search_ && visitor(*search_)) || (nav_ && visitor(*nav_)) || (content_ && visitor(*content_));
}

bool AppShell::update()
{
    bool changed = false;
    for (Widget* child : children_mut())
        changed = child->update() || changed;
    return changed;
}

bool AppShell::needs_animation_frame() const
{
    // The last layout chose the other form (or sized the strip for another
    // window): the next frame lays it out at once, not at the next input.
    if (form_changed_)
        return true;
    for (const Widget* child : children())
        if (child->needs_animation_frame())
            return true;
    return false;
}

bool AppShell::take_structure_dirty()
{
    bool dirty = std::exchange(structure_dirty_, false);
    for (Widget* child : children_mut())
        dirty = child->take_structure_dirty() || dirty;
    return dirty;
}

bool AppShell::layout_needs_measure() const
{
    if (form_changed_)
        return true;
    for (const Widget* child : children())
        if (child->layout_needs_measure())
            return true;
    return children().empty();
}

bool AppShell::wants_pointer_capture() const { return support::any_wants_capture(children()); }

} // namespace vesk_ui
