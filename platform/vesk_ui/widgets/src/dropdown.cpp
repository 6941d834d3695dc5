#include "vesk_ui/widgets/dropdown.hpp"

#include <algorithm>

#include "support.hpp"
#include "vesk_ui/widgets/control_colors.hpp"

namespace vesk_ui {

namespace {

// Space the arrow takes at the trailing edge, beside the padding.
constexpr double ArrowSpace = 22.0;

constexpr double DropdownPaddingX = 10.0;

} // namespace

Dropdown::Dropdown(std::vector<std::string> options, std::string key, std::string label)
    : options_(std::move(options)), distinct_at_(support::distinguishing_cuts(options_)), key_(std::move(key)),
      label_(std::move(label))
{
}

Dropdown Dropdown::from_state(LocalState<std::uint8_t> cell) &&
{
    selected_ = cell.get();
    cell_ = std::move(cell);
    return std::move(*this);
}

Dropdown Dropdown::with_placeholder(std::string text) &&
{
    placeholder_ = std::move(text);
    return std::move(*this);
}

Dropdown Dropdown::with_selected(std::uint8_t index) &&
{
    selected_ = index;
    return std::move(*this);
}

bool Dropdown::select(std::size_t index)
{
    // The cell holds one byte: options past 255 cannot be chosen.
    if (!state_.usable() || index >= options_.size() || index > 255)
        return false;
    auto chosen = static_cast<std::uint8_t>(index);
    if (chosen != selected_) {
        selected_ = chosen;
        if (cell_)
            cell_->publish(chosen);
        state_.queue(options_[index]);
    }
    return true;
}

void Dropdown::open()
{
    if (!state_.usable() || options_.empty())
        return;
    open_ = true;
    popup_ = PopupList();
    // Placed first, so that the highlight can be scrolled into view.
    popup();
    popup_.set_highlighted(selected_ < options_.size() ? selected_ : 0);
    popup_.reveal_highlighted();
}

void Dropdown::close() { open_ = false; }

PopupList& Dropdown::popup() const
{
    popup_.place(state_.rect, window_, options_.size(), 0.0, state_.scale);
    return popup_;
}

std::optional<std::pair<Rect, std::string>> Dropdown::tooltip_at(Point point) const
{
    return support::cut_text_tip(state_.rect, field_cut_, shown(), open_ ? &popup() : nullptr, point,
                                 [this](std::size_t row) { return options_[row]; });
}

std::optional<Rect> Dropdown::list_rect() const
{
    if (!open_)
        return std::nullopt;
    return popup().rect();
}

std::string Dropdown::shown() const
{
    if (selected_ < options_.size())
        return options_[selected_];
    return placeholder_;
}

void Dropdown::sync(SyncContext&, const FrameInfo&)
{
    if (cell_)
        selected_ = cell_->get();
}

NodeId Dropdown::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    state_.scale = context.scale;
    TextStyle style = support::text_style(support::layout_theme(context.text_scale), support::BodySize, context.scale);
    double widest = support::measure_text(context.text, placeholder_, style).width;
    for (const auto& option : options_)
        widest = std::max(widest, support::measure_text(context.text, option, style).width);
    // Room for the widest option, the padding and the arrow; a column of
    // fixed width stretches it.
    auto natural = static_cast<float>(widest + (2.0 * DropdownPaddingX + 24.0) * context.scale);
    float height = static_cast<float>(support::ControlHeight) * context.scale;
    LayoutStyle layout;
    layout.min_width = Dimension::points(120.0f * context.scale);
    layout.height = Dimension::points(height);
    layout.shrink = 0.0f;
    NodeId node = tree.new_leaf_with_measure(
        layout, [natural, height](std::optional<float>, std::optional<float>) { return Size{natural, height}; });
    registry.register_widget(node, *this);
    return node;
}

void Dropdown::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                    const Theme& theme)
{
    const Rect& r = state_.rect;
    double s = state_.scale;
    double radius = theme.corner_radius * s;
    bool usable = state_.usable();
    scene.fill_rounded_rect(transform, r, radius,
                            usable && state_.hovered ? theme.colors.hovered_row : theme.colors.surface);
    scene.stroke_rounded_rect(transform, r, radius, 1.0,
                              open_ ? theme.colors.accent : control_colors::outline(theme, usable && state_.hovered));
    TextStyle style = support::text_style(theme, support::BodySize, s, selected_ >= options_.size());
    if (!usable)
        style.color = style.color.with_alpha(0.45f);
    // The label ends before the arrow; a longer one ends in an ellipsis,
    // never in a cut glyph.
    const std::string whole = shown();
    std::string label =
        support::elided_distinct(text, whole, selected_ < options_.size() ? distinct_at_[selected_] : DistinctCut{},
                                 style, r.width() - (DropdownPaddingX + ArrowSpace) * s);
    field_cut_ = label != whole;
    Size size = text.measure(label, style);
    scene.push_clip(transform, r.inset(DropdownPaddingX * s, 0.0));
    text.draw_text(scene, transform, label, style, Point{r.left + DropdownPaddingX * s, r.top + (r.height() - size.height) / 2.0});
    scene.pop_clip();
    // The arrow.
    double cx = r.right - 14.0 * s;
    double cy = r.top + r.height() / 2.0;
    Color arrow = usable ? theme.colors.text_secondary : theme.colors.text_secondary.with_alpha(0.45f);
    double d = open_ ? -1.0 : 1.0;
    scene.line(transform, Point{cx - 4.0 * s, cy - 2.0 * s * d}, Point{cx, cy + 2.0 * s * d}, 1.5, arrow);
    scene.line(transform, Point{cx, cy + 2.0 * s * d}, Point{cx + 4.0 * s, cy - 2.0 * s * d}, 1.5, arrow);
    if (state_.focused)
        support::draw_focus_ring(scene, transform, r, theme, radius);
}

void Dropdown::draw_overlay(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                            const Theme& theme)
{
    window_ = clip;
    if (!open_)
        return;
    popup().draw(scene, transform, text, theme, [this](std::size_t i) { return options_[i]; },
                 selected_ < options_.size() ? std::optional<std::size_t>(selected_) : std::nullopt,
                 [this](std::size_t i) { return distinct_at_[i]; });
}

Dropdown::Look Dropdown::look() const
{
    return {state_.rect, state_.scale, selected_, state_.usable(), state_.hovered, state_.focused, open_};
}

bool Dropdown::needs_redraw() const { return open_ || drawn_look_ != look(); }

void Dropdown::mark_drawn() { drawn_look_ = look(); }

void Dropdown::handle_event(const Event& event, EventContext& context)
{
    if (support::track_hover(state_, event, context))
        context.request_redraw();
    Point p = support::pointer(event, context);
    if (open_) {
        auto taken = support::open_list_pointer(
            *this, state_.rect, event, context, [this]() -> PopupList& { return popup(); },
            [this](std::size_t row) { select(row); }, [this] { close(); });
        if (taken != support::ListPointer::NotOurs)
            return;
    } else if (support::is_press(event) && state_.rect.contains(p)) {
        support::take_press(*this, context);
        open();
        return;
    }
    if (!state_.focused || !support::is_key_press(event))
        return;
    if (!open_) {
        if (is_activation_key(event.key) || event.key == Key::ArrowDown) {
            open();
            context.set_handled();
            context.request_redraw();
        }
        return;
    }
    if (popup().navigate(event.key)) {
        context.set_handled();
        context.request_redraw();
        return;
    }
    switch (event.key) {
    case Key::Enter:
    case Key::KeypadEnter:
    case Key::Space:
        if (auto row = popup_.highlighted())
            select(*row);
        close();
        break;
    case Key::Escape:
        close();
        break;
    case Key::Tab:
        // Focus moves on; the list does not stay open behind it.
        close();
        return;
    default:
        return;
    }
    context.set_handled();
    context.request_redraw();
}

void Dropdown::set_focus(bool focused)
{
    state_.focused = focused;
    if (!focused)
        close();
}

std::optional<AccessibilityNode> Dropdown::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_id(*widget_id()).with_label(label_).with_value(shown());
    node.action = state_.action_address();
    node.role = role::ComboBox;
    node.states = support::control_states(state_);
    node.states.expanded = open_;
    return node;
}

bool Dropdown::perform_action(const AccessibilityAction& action)
{
    return support::perform_combo_box_action(
        action, options_,
        [this] {
            if (open_) {
                close();
                return true;
            }
            open();
            return open_;
        },
        [this] { close(); }, [this](std::size_t index) { return select(index); });
}

} // namespace vesk_ui
