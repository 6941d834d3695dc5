/*
 * Lays out a window as a navigation column, with an optional search field on top, beside a content
 * area, and can show the two one at a time when the window is narrow. build_layout makes the nodes
 * of the shown parts, and apply_layout finds them again by position, so both must go through the
 * parts in the same order. apply_layout also picks the form from the width it gets, and the next
 * build_layout uses it. Per-frame work such as sync and update goes through all_parts, hidden ones
 * included, while events go through children_mut. Swapping a part or changing which one is in
 * front sets structure_dirty_, which take_structure_dirty hands over once.
 */
#include "vesk_ui/widgets/app_shell.hpp"

#include <algorithm>
#include <array>

#include "support.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace vesk_ui {

namespace {

// Logical pixels, multiplied by the scale at each use. The back button's row uses it too, which
// keeps the button in line with the navigation's inset.
constexpr float NavPadding = 12.0f;

} // namespace

AppShell::AppShell(WidgetBox nav, WidgetBox content) : nav_(std::move(nav)), content_(std::move(content)) {}

AppShell AppShell::with_search(TextInput search) &&
{
    // The field lives on the heap, so its address stays the same when the builder calls move the
    // shell itself.
    search_ = std::make_unique<TextInput>(std::move(search));
    return std::move(*this);
}

// Without this call the shell stays in its wide form at any width, since apply_layout checks
// narrow_enabled_ first. The visible label is the caller's, while the accessible name is fixed.
AppShell AppShell::with_narrow_screen(std::string back_label) &&
{
    narrow_enabled_ = true;
    back_ = std::make_unique<Button>(
        Button("shell.back", std::move(back_label)).with_style(ButtonStyle::Flat).with_accessible_name("Back"));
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
    // The new widget has no place in the last layout, so the tree has to be built again before it
    // can be drawn where it belongs.
    structure_dirty_ = true;
}

void AppShell::set_content(WidgetBox content)
{
    content_ = std::move(content);
    structure_dirty_ = true;
}

// Swaps no part: it just makes the next take_structure_dirty answer true.
void AppShell::notify_selection() { structure_dirty_ = true; }

void AppShell::show_content()
{
    // A repeated call leaves the mark alone, so it costs no rebuild. The choice is recorded in the
    // wide form as well, ready for when the window becomes narrow.
    if (content_in_front_)
        return;
    content_in_front_ = true;
    structure_dirty_ = true;
}

void AppShell::show_nav()
{
    if (!content_in_front_)
        return;
    content_in_front_ = false;
    structure_dirty_ = true;
}

// Absent parts are left out, so callers use the pointers without a null check. Whether a part is
// on screen plays no role here; children_mut is the list for that.
std::vector<Widget*> AppShell::all_parts()
{
    std::vector<Widget*> out;
    if (search_)
        out.push_back(search_.get());
    if (nav_)
        out.push_back(nav_.get());
    if (back_)
        out.push_back(back_.get());
    if (content_)
        out.push_back(content_.get());
    return out;
}

std::vector<const Widget*> AppShell::all_parts() const
{
    std::vector<const Widget*> out;
    // The cast reuses the list above, which reads the members and changes none of them; the
    // pointers go out as const again.
    for (Widget* part : const_cast<AppShell*>(this)->all_parts())
        out.push_back(part);
    return out;
}

void AppShell::sync(SyncContext& context, const FrameInfo& frame)
{
    // The hidden part too: a page at work goes on while the navigation shows.
    for (Widget* part : all_parts())
        part->sync(context, frame);
    // Pressed without an event of its own (assistive technology).
    if (back_ && back_->take_pressed())
        show_nav();
}

bool AppShell::needs_idle_sync() const
{
    for (const Widget* part : all_parts())
        if (part->needs_idle_sync())
            return true;
    return false;
}

Deadline AppShell::next_wake_deadline() const
{
    Deadline earliest;
    // The smallest of the wanted deadlines wins, and a part that wants none is passed over: none,
    // 50 and 20 give 20. With no wishes at all the result stays empty.
    for (const Widget* part : all_parts())
        if (auto wanted = part->next_wake_deadline(); wanted && (!earliest || *wanted < *earliest))
            earliest = wanted;
    return earliest;
}

NodeId AppShell::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    // Kept for apply_layout, which gets no context but has to scale the narrow threshold.
    scale_ = context.scale;
    const float s = context.scale;
    // This layout is built in the form the last apply_layout chose. Left set, the mark would make
    // needs_animation_frame ask for frames without end.
    form_changed_ = false;

    std::vector<NodeId> parts;
    if (nav_shown()) {
        LayoutStyle nav_column;
        nav_column.direction = Direction::Column;
        nav_column.align_items = Align::Stretch;
        nav_column.padding = Edges::all(NavPadding * s);
        nav_column.gap = 10.0f * s;
        // The column keeps its width when the content beside it wants more room than there is.
        nav_column.shrink = 0.0f;
        if (narrow_) {
            // The whole window, until something is chosen.
            nav_column.grow = 1.0f;
            nav_column.basis = Dimension::points(0.0f);
        } else {
            nav_column.width = Dimension::points(sidebar_width * s);
        }
        std::vector<NodeId> nav_parts;
        if (search_) {
            NodeId search = search_->build_layout(tree, context, registry);
            // The field has already set its own style. Changing a copy and setting it back keeps
            // everything but the three members below.
            LayoutStyle search_style = tree.style(search);
            // The search field fills the column's width, at its own height.
            search_style.grow = 0.0f;
            search_style.basis = Dimension::automatic();
            search_style.shrink = 0.0f;
            tree.set_style(search, search_style);
            nav_parts.push_back(search);
        }
        if (nav_) {
            // The navigation hangs in a node of its own that takes the height left under the
            // search field, so its own style is not touched. apply_layout has to step through this
            // extra level.
            LayoutStyle holder;
            holder.direction = Direction::Column;
            holder.align_items = Align::Stretch;
            holder.grow = 1.0f;
            holder.basis = Dimension::points(0.0f);
            NodeId inner = nav_->build_layout(tree, context, registry);
            nav_parts.push_back(tree.new_node(holder, std::span<const NodeId>(&inner, 1)));
        }
        parts.push_back(tree.new_node(nav_column, nav_parts));
    }

    if (content_shown()) {
        LayoutStyle content_area;
        content_area.direction = Direction::Column;
        content_area.align_items = Align::Stretch;
        content_area.grow = 1.0f;
        content_area.basis = Dimension::points(0.0f);
        // A margin keeps pages off the navigation's border and the window's
        // edges.
        content_area.padding = Edges{content_margin * scale_, 0.0f, content_margin * scale_, 0.0f};
        std::vector<NodeId> content_parts;
        if (narrow_ && back_) {
            // The way back stands above the content, at the navigation's
            // inset, never scrolled away with the page.
            LayoutStyle back_row;
            back_row.direction = Direction::Row;
            back_row.align_items = Align::Center;
            back_row.shrink = 0.0f;
            // At scale 1 the insets are 12, 6, 12 and 0; at scale 2 they are 24, 12, 24 and 0.
            back_row.padding = Edges{NavPadding * s, NavPadding * s / 2.0f, NavPadding * s, 0.0f};
            NodeId button = back_->build_layout(tree, context, registry);
            content_parts.push_back(tree.new_node(back_row, std::span<const NodeId>(&button, 1)));
        }
        // The content is child 1 of the area under a back row and child 0 without one;
        // apply_layout counts the same way.
        if (content_)
            content_parts.push_back(content_->build_layout(tree, context, registry));
        parts.push_back(tree.new_node(content_area, content_parts));
    }

    LayoutStyle frame;
    frame.direction = Direction::Row;
    frame.align_items = Align::Stretch;
    frame.width = Dimension::percent(1.0f);
    frame.height = Dimension::percent(1.0f);
    NodeId node = tree.new_node(frame, parts);
    registry.register_widget(node, *this);
    return node;
}

void AppShell::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    Point origin{rect_.left, rect_.top};
    // Counts the nodes in the order build_layout added them: the content is child 1 when the
    // navigation is shown, else child 0.
    std::size_t part = 0;
    // A hidden part keeps no rectangle from an earlier layout.
    nav_rect_ = Rect{};
    content_rect_ = Rect{};
    if (nav_shown())
        if (auto nav_node = tree.child(node, part++)) {
            nav_rect_ = tree.rect_at(*nav_node, origin);
            Point nav_origin{nav_rect_.left, nav_rect_.top};
            std::size_t index = 0;
            if (search_)
                if (auto search = tree.child(*nav_node, index++))
                    search_->apply_layout(tree, *search, nav_origin);
            if (nav_)
                if (auto holder = tree.child(*nav_node, index)) {
                    // A node's place is relative to its parent, so each level passes its own top
                    // left corner down to the next.
                    Rect held = tree.rect_at(*holder, nav_origin);
                    if (auto inner = tree.child(*holder, 0))
                        nav_->apply_layout(tree, *inner, Point{held.left, held.top});
                }
        }
    if (content_shown())
        if (auto content_node = tree.child(node, part)) {
            Rect area = tree.rect_at(*content_node, origin);
            content_rect_ = area;
            const Point area_origin{area.left, area.top};
            std::size_t index = 0;
            if (narrow_ && back_)
                if (auto row = tree.child(*content_node, index++)) {
                    const Rect held = tree.rect_at(*row, area_origin);
                    if (auto button = tree.child(*row, 0))
                        back_->apply_layout(tree, *button, Point{held.left, held.top});
                }
            if (content_)
                if (auto inner = tree.child(*content_node, index))
                    content_->apply_layout(tree, *inner, area_origin);
        }
    // A width of zero says nothing about the window and does not count as narrow. The threshold
    // grows with the scale: at scale 2 the shell turns narrow below twice as many layout units.
    // The frame asks for its parent's full width in both forms, so the form does not feed back
    // into this test.
    bool want_narrow = narrow_enabled_ && rect_.width() > 0.0 && rect_.width() < narrow_threshold * scale_;
    if (want_narrow != narrow_) {
        narrow_ = want_narrow;
        // The nodes just placed belong to the old form, so the mark stays until build_layout has
        // made the new ones.
        form_changed_ = true;
    }
}

void AppShell::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                    const Theme& theme)
{
    if (nav_shown()) {
        scene.fill_rect(transform, nav_rect_, theme.colors.panel);
        // The line separates two neighbours, and in the narrow form the navigation has none.
        if (!narrow_)
            scene.line(transform, Point{nav_rect_.right, nav_rect_.top}, Point{nav_rect_.right, nav_rect_.bottom},
                       1.0, theme.colors.border, LineCap::Butt);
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
    }
    if (content_shown()) {
        Rect area = clip ? content_rect_.intersect(*clip) : content_rect_;
        scene.push_clip(transform, area);
        std::vector<Widget*> content_parts;
        if (narrow_ && back_)
            content_parts.push_back(back_.get());
        if (content_)
            content_parts.push_back(content_.get());
        support::draw_children(content_parts, scene, transform, area, text, theme);
        scene.pop_clip();
    }
}

namespace {

// Searches depth first, a widget before its children, and answers null when nothing takes focus.
// The visitor returns true to end the walk, so if the second of three entries matches, the third
// is not looked at.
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

// Shift is not checked, so Alt+Shift+Left goes back too.
bool is_back_shortcut(const Event& event)
{
    return event.key == Key::ArrowLeft && event.modifiers.alt && !event.modifiers.ctrl && !event.modifiers.super;
}

// Both letter cases count, as Shift or Caps Lock turns the text into "F".
bool is_find_shortcut(const Event& event)
{
    return event.key == Key::Character && event.modifiers.ctrl && !event.modifiers.alt && !event.modifiers.super &&
           (event.text == "f" || event.text == "F");
}

} // namespace

// Answers true when the key is used up, and handle_event then stops. With false the key takes its
// usual way through the shown parts, as Down and Enter do when the navigation has nothing to
// focus.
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
        // Escape works in two steps: with "abc" typed the first press clears the field, and the
        // next one finds it empty and goes on to the page.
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
    // Comes before the children, or the focused field would see Enter, Escape and Down first.
    if (handle_search_key(event, context))
        return;
    support::forward_event(children_mut(), event, context);
    // Escape that nothing in the page took backs out of an armed step.
    if (content_ && content_shown())
        press_cancel_button(*content_, event, context);
    // Taken outside the condition below, so that a press is used up in either form and does not
    // wait for a later sync.
    const bool back_pressed = back_ && back_->take_pressed();
    // A press of the button counts even when the event is already handled; the shortcut counts
    // just when nothing else took the key.
    if (narrow_ && content_in_front_ &&
        (back_pressed || (!context.handled() && support::is_key_press(event) && is_back_shortcut(event)))) {
        show_nav();
        // The keyboard goes to the navigation's own stop (the entry shown).
        if (Widget* entry = nav_ ? first_focusable(*nav_) : nullptr)
            context.request_focus(*entry);
        context.set_handled();
        context.request_redraw();
        return;
    }
    // Ctrl+F finds, from anywhere, unless a control took the keys itself
    // (a shortcut being recorded); the query it finds is selected, so what
    // is typed next replaces it.
    if (search_ && !context.handled() && support::is_key_press(event) && is_find_shortcut(event)) {
        // Comes before the focus request, because in the narrow form the field may be hidden
        // behind the content.
        show_nav();
        search_->select_all();
        context.request_focus(*search_);
        context.set_handled();
        context.request_redraw();
    }
}

std::vector<const Widget*> AppShell::children() const
{
    std::vector<const Widget*> out;
    for (Widget* child : const_cast<AppShell*>(this)->children_mut())
        out.push_back(child);
    return out;
}

std::vector<Widget*> AppShell::children_mut()
{
    // Only what is on screen: the hidden part takes no focus, no pointer
    // and no place in the tree's walks.
    std::vector<Widget*> out;
    if (nav_shown()) {
        if (search_)
            out.push_back(search_.get());
        if (nav_)
            out.push_back(nav_.get());
    }
    if (content_shown()) {
        if (narrow_ && back_)
            out.push_back(back_.get());
        if (content_)
            out.push_back(content_.get());
    }
    return out;
}

bool AppShell::for_each_child_mut(MutVisitor visitor)
{
    // The list is made once, before the first visit, so a visitor that changes which part is in
    // front does not disturb the loop.
    for (Widget* child : children_mut())
        if (visitor(*child))
            return true;
    return false;
}

bool AppShell::update()
{
    bool changed = false;
    for (Widget* part : all_parts())
        changed = part->update() || changed;
    return changed;
}

bool AppShell::needs_animation_frame() const
{
    // The last layout chose the other form: the next frame lays it out at
    // once, not at the next input.
    if (form_changed_)
        return true;
    // Hidden parts are asked as well, in keeping with sync and update, which reach them too.
    for (const Widget* part : all_parts())
        if (part->needs_animation_frame())
            return true;
    return false;
}

bool AppShell::take_structure_dirty()
{
    bool dirty = std::exchange(structure_dirty_, false);
    for (Widget* part : all_parts())
        dirty = part->take_structure_dirty() || dirty;
    return dirty;
}

bool AppShell::layout_needs_measure() const
{
    if (form_changed_)
        return true;
    for (const Widget* child : children())
        if (child->layout_needs_measure())
            return true;
    // With nothing on screen there is no child to answer, so the shell asks to be measured itself.
    return children().empty();
}

// Asks the shown parts alone: a hidden one gets no pointer events and so has no claim to the
// pointer.
bool AppShell::wants_pointer_capture() const { return support::any_wants_capture(children()); }

} // namespace vesk_ui
