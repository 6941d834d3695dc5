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

Theme layout_theme(float text_scale)
{
    // Making a theme works out its control colours to 3:1, which is far
    // dearer than measuring a text: the one texts are measured in is made
    // once.
    static const Theme light = Theme::light();
    return Theme(light).with_text_scale(text_scale);
}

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

namespace {

// Byte offsets, for each text, of the longest start it shares with any
// other text: that other is one of its neighbours in sorted order.
std::vector<std::size_t> longest_shared_starts(const std::vector<std::string>& texts)
{
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
    std::vector<std::size_t> shared(texts.size(), 0);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::string& a = texts[order[k - 1]];
        const std::string& b = texts[order[k]];
        const auto common = static_cast<std::size_t>(
            std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
        shared[order[k - 1]] = std::max(shared[order[k - 1]], common);
        shared[order[k]] = std::max(shared[order[k]], common);
    }
    return shared;
}

} // namespace

std::vector<DistinctCut> distinguishing_cuts(const std::vector<std::string>& texts)
{
    const std::vector<std::size_t> starts = longest_shared_starts(texts);
    // The longest shared ending is the longest shared start of the texts
    // read backwards.
    std::vector<std::string> backwards;
    backwards.reserve(texts.size());
    for (const auto& text : texts)
        backwards.emplace_back(text.rbegin(), text.rend());
    const std::vector<std::size_t> endings = longest_shared_starts(backwards);
    std::vector<DistinctCut> cuts(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        // Back to the start of the character the text differs in.
        std::size_t telling = starts[i];
        while (telling > 0 && telling < text.size() && (static_cast<unsigned char>(text[telling]) & 0xC0) == 0x80)
            --telling;
        cuts[i].telling = telling;
        // The last byte that is not part of a shared ending.
        cuts[i].tail = endings[i] < text.size() ? text.size() - endings[i] - 1 : 0;
    }
    return cuts;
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

std::string elided_distinct(TextRenderer& text, const std::string& label, const DistinctCut& distinct,
                            const TextStyle& style, double width)
{
    std::string cut = elided(text, label, style, width);
    if (cut.size() == label.size() || distinct.telling == 0 || distinct.telling >= label.size())
        return cut;
    // The ellipsis is three bytes; what is left of the label is its start.
    const std::size_t kept = cut.size() - std::string_view("\u2026").size();
    if (kept > distinct.telling)
        return cut;
    // The tail starts at the telling word, or before it where another text
    // ends the same way from there.
    const std::size_t unshared = distinct.tail > 0 ? word_start(label, distinct.tail) : label.size();
    const std::size_t telling = std::min(word_start(label, distinct.telling), unshared);
    // Another text ends with all but the first word: no tail tells them
    // apart, the start does.
    if (telling == 0)
        return cut;
    // The word before the telling one stays too where the start still
    // keeps its first word then.
    std::size_t first_word = 0;
    while (first_word < label.size() && is_word_byte(label[first_word]))
        ++first_word;
    const std::size_t before = previous_word_start(label, telling);
    if (before > 0)
        if (auto middle = fitted_middle(text, label, before, style, width);
            middle && middle->find("\u2026") >= first_word)
            return *middle;
    if (auto middle = fitted_middle(text, label, telling, style, width))
        return *middle;
    // Not even the telling word fits after an ellipsis: it leads.
    return "\u2026" + elided(text, label.substr(telling), style, width - text.measure("\u2026", style).width);
}

std::optional<std::pair<Rect, std::string>> cut_text_tip(const Rect& field, bool field_cut, const std::string& chosen,
                                                         const PopupList* list, Point point,
                                                         const std::function<std::string(std::size_t)>& label_of)
{
    if (list != nullptr && list->rect().contains(point)) {
        const auto row = list->row_at(point);
        if (!row || !list->row_cut(*row))
            return std::nullopt;
        return std::pair{*list->row_rect(*row), label_of(*row)};
    }
    if (field_cut && field.contains(point))
        return std::pair{field, chosen};
    return std::nullopt;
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
