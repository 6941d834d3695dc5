/*
 * Implements the shared part of two drop-down fields: the closed field, the popup list, and the
 * pointer, keyboard and accessibility handling. The derived class, reached through self(), decides
 * which options are rows, which one is chosen and what typing does. Rows and options are counted
 * separately, so a row number has to go through option_at() before it indexes options_. open() and
 * close() switch between the field's two states, and draw_overlay records the window and the list
 * width that popup() uses to place the list.
 */
#include "vesk_ui/widgets/combo_box.hpp"

#include <algorithm>
#include <cmath>

#include "support.hpp"
#include "vesk_ui/widgets/control_colors.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/searchable_dropdown.hpp"

namespace vesk_ui {

namespace {

constexpr double FieldPaddingX = 10.0;
// Space the arrow takes at the trailing edge, beside the padding.
constexpr double ArrowSpace = 22.0;

} // namespace

// distinct_at_ is computed from options_ after the move into it, so options_ has to be declared
// first in the class. It is indexed by option, not by row.
template <typename Derived>
ComboBox<Derived>::ComboBox(std::vector<std::string> options, std::string key, std::string label)
    : options_(std::move(options)), distinct_at_(support::distinguishing_cuts(options_)), key_(std::move(key)),
      label_(std::move(label))
{
}

template <typename Derived>
std::optional<std::size_t> ComboBox<Derived>::highlighted() const
{
    // A highlight at or past the present row count is treated as none, so option_at() is not asked
    // for a row that is gone.
    auto row = popup_.highlighted();
    if (!open_ || !row || *row >= self().row_count())
        return std::nullopt;
    return self().option_at(*row);
}

// Does nothing for an unusable field or an empty list, so a caller that needs to know has to look
// at open_ afterwards.
template <typename Derived>
void ComboBox<Derived>::open(std::string typed)
{
    if (!this->state_.usable() || options_.empty())
        return;
    open_ = true;
    // The list starts afresh on each opening. on_open comes last, so what the derived class sets
    // on the popup is not wiped.
    popup_ = PopupList();
    self().on_open(std::move(typed));
}

template <typename Derived>
void ComboBox<Derived>::close()
{
    // Makes repeated calls harmless: on_close runs once per opening, though Tab and the loss of
    // focus may both ask for closing.
    if (!open_)
        return;
    open_ = false;
    self().on_close();
}

// Places the list again on each request, so drawing, hit tests and tooltips work with the present
// field, window and row count. Until draw_overlay has measured the options, the minimum width is
// the derived class's own.
template <typename Derived>
PopupList& ComboBox<Derived>::popup() const
{
    const double min_width = std::max(Derived::MinListWidth, widest_ ? widest_->second : 0.0);
    popup_.place(this->state_.rect, window_, self().row_count(), self().list_header(), this->state_.scale, min_width);
    return popup_;
}

template <typename Derived>
std::optional<Rect> ComboBox<Derived>::list_rect() const
{
    if (!open_)
        return std::nullopt;
    return popup().rect();
}

template <typename Derived>
std::string ComboBox<Derived>::shown() const
{
    if (auto chosen = self().chosen())
        return options_[*chosen];
    return placeholder_;
}

// Goes from option back to row by searching the rows. A chosen option that is not among the
// present rows gives nothing, and the list then marks no row as chosen.
template <typename Derived>
std::optional<std::size_t> ComboBox<Derived>::chosen_row() const
{
    auto chosen = self().chosen();
    if (!chosen)
        return std::nullopt;
    for (std::size_t row = 0; row < self().row_count(); ++row)
        if (self().option_at(row) == *chosen)
            return row;
    return std::nullopt;
}

// Offers the whole text where it was shortened. For the field this relies on field_cut_, which the
// last draw set; the list is looked at just while it is open.
template <typename Derived>
std::optional<std::pair<Rect, std::string>> ComboBox<Derived>::tooltip_at(Point point) const
{
    return support::cut_text_tip(this->state_.rect, field_cut_, shown(), open_ ? &popup() : nullptr, point,
                                 [this](std::size_t row) { return options_[self().option_at(row)]; });
}

template <typename Derived>
NodeId ComboBox<Derived>::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    this->state_.scale = context.scale;
    TextStyle style = support::text_style(support::layout_theme(context.text_scale), support::BodySize, context.scale);
    double widest = support::measure_text(context.text, placeholder_, style).width;
    // Decided at compile time by the derived class: either the field is as wide as its longest
    // option and keeps its width when the choice changes, or it fits the present choice and the
    // placeholder.
    if constexpr (Derived::SizesToEveryOption) {
        for (const auto& option : options_)
            widest = std::max(widest, support::measure_text(context.text, option, style).width);
    } else if (auto chosen = self().chosen()) {
        widest = std::max(widest, support::measure_text(context.text, options_[*chosen], style).width);
    }
    // Room for the text, the padding and the arrow; a column of fixed width
    // stretches it.
    auto natural = static_cast<float>(widest + (2.0 * FieldPaddingX + 24.0) * context.scale);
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

template <typename Derived>
void ComboBox<Derived>::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                             const Theme& theme)
{
    const auto& state = this->state_;
    const Rect& r = state.rect;
    const double s = state.scale;
    const double radius = theme.corner_radius * s;
    const bool usable = state.usable();
    scene.fill_rounded_rect(transform, r, radius, usable && state.hovered ? theme.colors.hovered_row : theme.colors.surface);
    scene.stroke_rounded_rect(transform, r, radius, 1.0,
                              open_ ? theme.colors.accent : control_colors::outline(theme, usable && state.hovered));
    const auto chosen = self().chosen();
    TextStyle style = support::text_style(theme, support::BodySize, s, !chosen);
    if (!usable)
        style.color = style.color.with_alpha(0.45f);
    // The text ends before the arrow; a longer one ends in an ellipsis,
    // never in a cut glyph, and keeps what tells it from the other options.
    const std::string whole = shown();
    // A field 160 wide at scale 1 leaves the text 160 - (10 + 22) = 128. The placeholder is no
    // option, so it has no distinguishing part to keep.
    const std::string label = support::elided_distinct(text, whole, chosen ? distinct_at_[*chosen] : DistinctCut{},
                                                       style, r.width() - (FieldPaddingX + ArrowSpace) * s);
    field_cut_ = label != whole;
    const Size size = text.measure(label, style);
    scene.push_clip(transform, r.inset(FieldPaddingX * s, 0.0));
    text.draw_text(scene, transform, label, style,
                   Point{r.left + FieldPaddingX * s, r.top + (r.height() - size.height) / 2.0});
    scene.pop_clip();
    // The arrow, pointing up while the list is open.
    const double cx = r.right - 14.0 * s;
    const double cy = r.top + r.height() / 2.0;
    const Color arrow = usable ? theme.colors.text_secondary : theme.colors.text_secondary.with_alpha(0.45f);
    // The sign turns the arrow over. Closed, its tip lies 2 below the middle and its ends 2 above;
    // open, the two change places.
    const double d = open_ ? -1.0 : 1.0;
    scene.line(transform, Point{cx - 4.0 * s, cy - 2.0 * s * d}, Point{cx, cy + 2.0 * s * d}, 1.5, arrow);
    scene.line(transform, Point{cx, cy + 2.0 * s * d}, Point{cx + 4.0 * s, cy - 2.0 * s * d}, 1.5, arrow);
    if (state.focused)
        support::draw_focus_ring(scene, transform, r, theme, radius);
}

template <typename Derived>
void ComboBox<Derived>::draw_overlay(Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                                     TextRenderer& text, const Theme& theme)
{
    // Recorded while the list is closed too, so popup() already has the window when the list is
    // opened.
    window_ = clip;
    if (!open_)
        return;
    const float scale = this->state_.scale;
    if (!widest_ || widest_->first != scale) {
        // The list gives each option the room it needs, so a long name is
        // read whole where the window allows; measured once per scale, as
        // the options never change.
        const TextStyle style = support::text_style(theme, support::BodySize, scale);
        double widest = 0.0;
        for (const auto& option : options_)
            widest = std::max(widest, text.measure(option, style).width);
        // The measured width includes the scale and is divided by it: 300 at scale 2 is passed on
        // as 150. A scale of zero divides by 1 instead.
        widest_ = std::pair{scale, PopupList::width_for_label(widest / (scale > 0.0f ? scale : 1.0f))};
    }
    // Has to come after widest_ is set, since popup() takes the minimum width from it.
    const PopupList& list = popup();
    list.draw(
        scene, transform, text, theme, [this](std::size_t row) { return options_[self().option_at(row)]; },
        chosen_row(), [this](std::size_t row) { return distinct_at_[self().option_at(row)]; });
    self().draw_list_header(scene, transform, text, theme, list);
}

// Collects the values that draw() depends on and that change while the widget lives, in one value.
template <typename Derived>
typename ComboBox<Derived>::Look ComboBox<Derived>::look() const
{
    const auto& state = this->state_;
    return {state.rect, state.scale, self().chosen(), state.usable(), state.hovered, state.focused, open_};
}

template <typename Derived>
bool ComboBox<Derived>::handle_key(const Event& event, EventContext& context)
{
    // A closed field opens on an activation key or a vertical arrow; other keys go to the derived
    // class, which may use them without opening the list.
    if (!open_) {
        if (is_activation_key(event.key) || event.key == Key::ArrowDown || event.key == Key::ArrowUp) {
            open();
            return true;
        }
        return self().on_closed_key(event, context.clipboard());
    }
    switch (event.key) {
    case Key::Enter:
    case Key::KeypadEnter:
        // The option is read before close(), because highlighted() gives nothing once the list is
        // closed. With no highlight, Enter just closes and leaves the choice alone.
        if (auto option = highlighted())
            self().select(*option);
        close();
        return true;
    case Key::Escape:
        close();
        return true;
    default:
        return self().on_list_key(event, context.clipboard());
    }
}

template <typename Derived>
void ComboBox<Derived>::handle_event(const Event& event, EventContext& context)
{
    auto& state = this->state_;
    if (support::track_hover(state, event, context))
        context.request_redraw();
    const Point p = support::pointer(event, context);
    if (open_) {
        // The popup is passed as a function, so it is placed when the helper asks for it. An event
        // the helper does not claim goes on to the keyboard part below.
        auto taken = support::open_list_pointer(
            *this, state.rect, event, context, [this]() -> PopupList& { return popup(); },
            [this](std::size_t row) { self().select(self().option_at(row)); }, [this] { close(); });
        if (taken != support::ListPointer::NotOurs)
            return;
    } else if (support::is_press(event) && state.rect.contains(p)) {
        support::take_press(*this, context);
        open();
        return;
    }
    // Text and keys count just for the focused field; the pointer part above works without focus.
    if (!state.focused)
        return;
    bool taken = false;
    if (event.kind == event_kind::TextInput) {
        taken = self().on_text(event.text, event.time);
    } else if (support::is_key_press(event)) {
        // Focus moves on; the list does not stay open behind it.
        if (event.key == Key::Tab) {
            // Returns without marking the event handled, so that Tab can still move the focus.
            close();
            return;
        }
        taken = handle_key(event, context);
    }
    if (taken) {
        context.set_handled();
        context.request_redraw();
    }
}

template <typename Derived>
void ComboBox<Derived>::set_focus(bool focused)
{
    this->state_.focused = focused;
    // A list left open without focus would get no more keys, not even Escape.
    if (!focused)
        close();
}

template <typename Derived>
std::optional<AccessibilityNode> ComboBox<Derived>::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_id(*this->widget_id()).with_label(label_).with_value(shown());
    node.action = this->state_.action_address();
    node.role = role::ComboBox;
    node.states = support::control_states(this->state_);
    // Tells assistive tools whether the list is showing, beside the states shared with other
    // controls.
    node.states.expanded = open_;
    // While the list is open, the option a person would pick with Enter.
    if (auto option = highlighted())
        node.description = options_[*option];
    return node;
}

template <typename Derived>
bool ComboBox<Derived>::perform_action(const AccessibilityAction& action)
{
    return support::perform_combo_box_action(
        action, options_,
        [this] {
            // Activation toggles the list. After open() the answer is open_ itself, since an
            // unusable field or one without options stays closed and then reports false.
            if (open_) {
                close();
                return true;
            }
            open();
            return open_;
        },
        [this] { close(); }, [this](std::size_t index) { return self().select(index); });
}

// The member templates are defined in this source file, so they have to be instantiated here. A
// further derived class needs its own line, or its uses fail to link.
template class ComboBox<Dropdown>;
template class ComboBox<SearchableDropdown>;

} // namespace vesk_ui
