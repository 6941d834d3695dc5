#include "support.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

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

std::vector<std::size_t> distinguishing_offsets(const std::vector<std::string>& texts)
{
    // A text shares the longest start with one of its neighbours in sorted
    // order, so comparing neighbours finds it for every text.
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
    std::vector<std::size_t> offsets(texts.size(), 0);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::string& a = texts[order[k - 1]];
        const std::string& b = texts[order[k]];
        std::size_t common = 0;
        while (common < a.size() && common < b.size() && a[common] == b[common])
            ++common;
        // Back to the start of the character the two differ in.
        while (common > 0 && common < std::max(a.size(), b.size()) &&
               ((static_cast<unsigned char>(common < a.size() ? a[common] : b[common]) & 0xC0) == 0x80))
            --common;
        offsets[order[k - 1]] = std::max(offsets[order[k - 1]], common);
        offsets[order[k]] = std::max(offsets[order[k]], common);
    }
    return offsets;
}

namespace {

bool is_word_byte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte);
}

std::size_t word_start(const std::string& text, std::size_t at)
{
    at = std::min(at, text.size());
    while (at > 0 && is_word_byte(text[at - 1]))
        --at;
    return at;
}

std::size_t previous_word_start(const std::string& text, std::size_t at)
{
    while (at > 0 && !is_word_byte(text[at - 1]))
        --at;
    return word_start(text, at);
}

// The longest start of `head` that fits before the ellipsis and `tail`;
// none when not even the ellipsis and the tail fit.
std::optional<std::string> fitted_middle(TextRenderer& text, const std::string& label, std::size_t tail_start,
                                         const TextStyle& style, double width)
{
    const std::string tail = label.substr(tail_start);
    if (text.measure("\u2026" + tail, style).width > width)
        return std::nullopt;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < tail_start; ++i)
        if ((static_cast<unsigned char>(label[i]) & 0xC0) != 0x80)
            cuts.push_back(i);
    cuts.push_back(tail_start);
    std::size_t low = 0, high = cuts.size();  // fits with cuts[low] bytes of head; not with cuts[high]
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        if (text.measure(label.substr(0, cuts[mid]) + "\u2026" + tail, style).width <= width)
            low = mid;
        else
            high = mid;
    }
    std::string head = label.substr(0, cuts[low]);
    while (!head.empty() && head.back() == ' ')
        head.pop_back();
    return head + "\u2026" + tail;
}

} // namespace

std::string elided_distinct(TextRenderer& text, const std::string& label, std::size_t distinct_at,
                            const TextStyle& style, double width)
{
    std::string cut = elided(text, label, style, width);
    if (cut.size() == label.size() || distinct_at == 0 || distinct_at >= label.size())
        return cut;
    // The ellipsis is three bytes; what is left of the label is its start.
    const std::size_t kept = cut.size() - std::string_view("\u2026").size();
    if (kept > distinct_at)
        return cut;
    // The word before the telling one stays too where it can, for sense.
    const std::size_t telling = word_start(label, distinct_at);
    for (std::size_t tail_start : {previous_word_start(label, telling), telling})
        if (tail_start > 0)
            if (auto middle = fitted_middle(text, label, tail_start, style, width))
                return *middle;
    // Not even the telling word fits after an ellipsis: it leads.
    return "\u2026" + elided(text, label.substr(telling), style, width - text.measure("\u2026", style).width);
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

void draw_children(Widget& parent, Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                   TextRenderer& text, const Theme& theme)
{
    parent.for_each_child_mut(
        [&](Widget& child) { child.draw_with_presence(scene, transform, clip, text, theme, PresenceContext{clip, 1.0f}); });
}

void apply_children(Widget& parent, const LayoutTree& tree, NodeId node, Point offset)
{
    auto nodes = tree.children(node);
    std::size_t i = 0;
    parent.for_each_child_mut([&](Widget& child) {
        if (i >= nodes.size())
            return true;
        child.apply_layout(tree, nodes[i++], offset);
        return false;
    });
}

std::vector<NodeId> build_children(Widget& parent, LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    std::vector<NodeId> nodes;
    parent.for_each_child_mut([&](Widget& child) { nodes.push_back(child.build_layout(tree, context, registry)); });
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
