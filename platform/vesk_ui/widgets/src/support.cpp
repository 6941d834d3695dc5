#include "support.hpp"

#include <cmath>

#include "vesk_ui/event_routing.hpp"

namespace vesk_ui::support {

TextStyle text_style(const Theme& theme, double size, float scale, bool secondary)
{
    TextStyle style;
    style.size = size * static_cast<double>(scale) * static_cast<double>(theme.text_scale);
    style.color = secondary ? theme.colors.text_secondary : theme.colors.text;
    return style;
}

Theme layout_theme(float text_scale) { return Theme::light().with_text_scale(text_scale); }

Size measure_text(const TextRenderer* renderer, std::string_view text, const TextStyle& style)
{
    if (renderer != nullptr)
        return renderer->measure(text, style);
    std::size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xc0) != 0x80)
            ++chars;
    double width = static_cast<double>(chars) * style.size * 0.6;
    if (style.max_width && width > *style.max_width) {
        double lines = std::ceil(width / std::max(*style.max_width, 1.0));
        return Size{*style.max_width, lines * style.size * style.line_height};
    }
    return Size{width, style.size * style.line_height};
}

std::string elided(TextRenderer& text, const std::string& label, const TextStyle& style, double width)
{
    if (width <= 0.0 || text.measure(label, style).width <= width)
        return label;
    std::vector<std::size_t> cuts; // byte offsets of character starts
    for (std::size_t i = 0; i < label.size(); ++i)
        if ((static_cast<unsigned char>(label[i]) & 0xC0) != 0x80)
            cuts.push_back(i);
    std::size_t low = 0, high = cuts.size(); // fits with `low` characters; not with `high`
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        if (text.measure(label.substr(0, cuts[mid]) + "\u2026", style).width <= width)
            low = mid;
        else
            high = mid;
    }
    return label.substr(0, low < cuts.size() ? cuts[low] : label.size()) + "\u2026";
}

void take_press(Widget& widget, EventContext& context)
{
    context.request_focus(widget);
    context.fill_request_slot(context.request_value());
    context.set_handled();
    context.request_redraw();
}

bool track_hover(ControlState& state, const Event& event, const EventContext& context)
{
    bool inside = false;
    if (event.kind == event_kind::PointerMove)
        inside = state.rect.contains(pointer(event, context));
    else if (event.kind != event_kind::PointerLeave)
        return false;
    if (inside == state.hovered)
        return false;
    state.hovered = inside;
    return true;
}

void draw_focus_ring(Scene& scene, const Affine& transform, const Rect& rect, const Theme& theme, double radius)
{
    scene.stroke_rounded_rect(transform, rect.inset(-3.0, -3.0), radius + 3.0, FocusRingWidth, theme.colors.focus);
}

void forward_event(const std::vector<Widget*>& children, const Event& event, EventContext& context)
{
    const bool targeted = (event.kind == event_kind::PointerButton && event.pressed) || event.kind == event_kind::Wheel;
    if (!targeted) {
        route_event_to_children(children, event, context);
        return;
    }
    // A child that holds the pointer (an open list drawn over its
    // neighbours) sees presses first.
    std::vector<Widget*> rest;
    for (Widget* child : children) {
        if (!child->wants_pointer_capture()) {
            rest.push_back(child);
            continue;
        }
        if (!context.handled())
            child->handle_event(event, context);
    }
    if (!context.handled())
        route_event_to_children(rest, event, context);
}

void draw_children(const std::vector<Widget*>& children, Scene& scene, const Affine& transform,
                   const std::optional<Rect>& clip, TextRenderer& text, const Theme& theme)
{
    for (Widget* child : children)
        child->draw_with_presence(scene, transform, clip, text, theme, PresenceContext{clip, 1.0f});
}

void apply_children(const std::vector<Widget*>& children, const LayoutTree& tree, NodeId node, Point offset)
{
    auto nodes = tree.children(node);
    for (std::size_t i = 0; i < children.size() && i < nodes.size(); ++i)
        children[i]->apply_layout(tree, nodes[i], offset);
}

std::vector<NodeId> build_children(const std::vector<Widget*>& children, LayoutTree& tree, LayoutContext& context,
                                   WidgetRegistry& registry)
{
    std::vector<NodeId> nodes;
    nodes.reserve(children.size());
    for (Widget* child : children)
        nodes.push_back(child->build_layout(tree, context, registry));
    return nodes;
}

bool any_wants_capture(const std::vector<const Widget*>& children)
{
    for (const Widget* child : children)
        if (child->wants_pointer_capture())
            return true;
    return false;
}

AccessibilityStates control_states(const ControlState& state, bool focusable)
{
    AccessibilityStates states;
    states.focused = state.focused;
    states.focusable = focusable;
    states.disabled = !state.usable();
    return states;
}

} // namespace vesk_ui::support

namespace vesk_ui {

void ControlState::bind(vesk_actions::ActionBinding action)
{
    binding = std::move(action);
    available = true;
}

void ControlState::refresh(const ActionAvailability& source)
{
    if (binding)
        available = source.is_available(vesk_actions::ActionAddress{binding->resource_id, binding->verb});
}

std::string ControlState::action_address() const
{
    if (!binding)
        return {};
    return vesk_actions::ActionAddress{binding->resource_id, binding->verb}.encode();
}

void ControlState::queue(const vesk_actions::ControlValue& value)
{
    if (!binding)
        return;
    pending = ControlInvocation{vesk_actions::ActionAddress{binding->resource_id, binding->verb},
                                binding->arguments_for(value)};
}

std::optional<ControlInvocation> ControlState::take() { return std::exchange(pending, std::nullopt); }

void ControlState::set_environment(const InteractionEnvironment& env)
{
    environment = env;
    if (env.window_inactive != 0) {
        hovered = false;
        pressed = false;
    }
}

} // namespace vesk_ui
