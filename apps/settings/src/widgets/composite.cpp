/*
 * Passes syncing, updates, drawing, events and structure queries on to the children in `parts_`,
 * which it owns. Derived widgets fill `parts_` through `adopt`, and build and place the layout
 * themselves. Order in the vector matters: children are drawn from first to last, so later ones
 * paint over earlier ones.
 */
#include "widgets/composite.hpp"

#include "vesk_ui/event_routing.hpp"

namespace settings::widgets {

// For a null child the answer is the current count, which is no valid index yet: with two children
// it is 2, the place the next real child will take.
std::size_t Composite::adopt(vesk_ui::WidgetBox child)
{
    if (!child)
        return parts_.size();
    parts_.push_back(std::move(child));
    return parts_.size() - 1;
}

void Composite::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    for (auto& child : parts_)
        child->sync(context, frame);
}

bool Composite::update()
{
    bool changed = false;
    // The call stands left of `||` so that it runs for each child; the other way round, the first
    // change would keep later children from updating.
    for (auto& child : parts_)
        changed = child->update() || changed;
    return changed;
}

void Composite::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                     const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                     const vesk_ui::Theme& theme)
{
    draw_children(scene, transform, clip, text, theme);
}

void Composite::draw_children(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                              const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                              const vesk_ui::Theme& theme)
{
    for (auto& child : parts_)
        child->draw_with_presence(scene, transform, clip, text, theme, vesk_ui::PresenceContext{clip, 1.0f});
}

void Composite::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    const auto children = children_mut();
    const bool targeted = (event.kind == vesk_ui::event_kind::PointerButton && event.pressed) ||
                          event.kind == vesk_ui::event_kind::Wheel;
    // Releases, moves, keys and other events take the ordinary route through all the children.
    if (!targeted) {
        vesk_ui::route_event_to_children(children, event, context);
        return;
    }
    // A child that holds the pointer (an open list drawn over its
    // neighbours) sees presses first.
    std::vector<vesk_ui::Widget*> rest;
    // Capturing children are tried in order until one handles the event. They are left out of
    // `rest`, so the routing below does not offer it to them a second time.
    for (vesk_ui::Widget* child : children) {
        if (!child->wants_pointer_capture()) {
            rest.push_back(child);
            continue;
        }
        if (!context.handled())
            child->handle_event(event, context);
    }
    if (!context.handled())
        vesk_ui::route_event_to_children(rest, event, context);
}

std::vector<const vesk_ui::Widget*> Composite::children() const { return vesk_ui::child_pointers(parts_); }

std::vector<vesk_ui::Widget*> Composite::children_mut() { return vesk_ui::child_pointers_mut(parts_); }

bool Composite::for_each_child_mut(MutVisitor visitor) { return vesk_ui::visit_children_mut(parts_, visitor); }

bool Composite::wants_pointer_capture() const
{
    for (const auto& child : parts_)
        if (child->wants_pointer_capture())
            return true;
    return false;
}

bool Composite::take_structure_dirty()
{
    bool dirty = false;
    // Taking the mark may clear it, as in a flag that is read and reset, so each child is asked
    // even once one is dirty. Stopping early would leave marks behind to cause another rebuild
    // later.
    for (auto& child : parts_)
        dirty = child->take_structure_dirty() || dirty;
    return dirty;
}

} // namespace settings::widgets
