#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/widget.hpp"
#include "vesk_ui/widgets/base.hpp"
#include "vesk_ui/widgets/popup_list.hpp"

// Measuring, painting and event helpers shared by the stock widgets.
namespace vesk_ui::support {

// Metrics of the house theme, in logical pixels at scale 1.
inline constexpr double ControlHeight = 32.0;
inline constexpr double BodySize = 13.0;
inline constexpr double FocusRingWidth = 2.0;

// A text style of `size` points in the theme's text (or secondary) colour,
// scaled by the user-interface and text scales.
TextStyle text_style(const Theme& theme, double size, float scale, bool secondary = false);

// The theme text is measured with while laying out: colours do not change a
// size, the text scale does.
Theme layout_theme(float text_scale);

// The size of a text run; without a renderer (layout built with no text
// measurer) an estimate from the character count, so layout still works.
Size measure_text(const TextRenderer* renderer, std::string_view text, const TextStyle& style);

// Whether the theme asks for reduced motion, whichever name the theme
// record gives the flag.
template <typename T>
bool motion_reduced(const T& theme)
{
    if constexpr (requires { theme.reduced_motion; })
        return theme.reduced_motion;
    else
        return theme.reduce_motion;
}

// Pointer position of an event in logical pixels.
inline Point pointer(const Event& event, const EventContext& context) { return context.logical(event.position); }

inline bool is_press(const Event& event)
{
    return event.kind == event_kind::PointerButton && event.button == PrimaryButton && event.pressed;
}
inline bool is_release(const Event& event)
{
    return event.kind == event_kind::PointerButton && event.button == PrimaryButton && !event.pressed;
}
inline bool is_key_press(const Event& event) { return event.is_key() && event.key_state == KeyPressed; }
inline bool is_pointer(const Event& event)
{
    return event.kind == event_kind::PointerMove || event.kind == event_kind::PointerButton ||
           event.kind == event_kind::PointerLeave || event.kind == event_kind::Wheel;
}

// The longest prefix of `label`, cut at a character boundary, that fits in
// `width` with an ellipsis after it; the label itself when it fits.
std::string elided(TextRenderer& text, const std::string& label, const TextStyle& style, double width);
// For each text of a list, what a cut must keep of it: the byte offset of
// the first character that tells it from every other text of the list (0
// when none shares its start; its length when another reads the same), and
// the latest start of an ending no other text shares (0 when another text
// ends with the whole of it).
std::vector<DistinctCut> distinguishing_cuts(const std::vector<std::string>& texts);
// `label` fitted to `width` with an ellipsis that never hides what tells
// it from the others: cut at the end where that keeps the telling
// character, else in the middle, before the telling word or before the
// start of an ending no other text shares, whichever comes first. So two
// texts of a list never read the same, however narrow the list.
std::string elided_distinct(TextRenderer& text, const std::string& label, const DistinctCut& cut,
                            const TextStyle& style, double width);

// The tooltip of a choice control: over its field, the chosen text when
// the field shows it cut; over a row of its open list (none while closed),
// the row's whole label when the list shows it cut.
std::optional<std::pair<Rect, std::string>> cut_text_tip(const Rect& field, bool field_cut, const std::string& chosen,
                                                         const PopupList* list, Point point,
                                                         const std::function<std::string(std::size_t)>& label_of);

// Takes a press for a control: focus moves to it, the toolkit captures the
// pointer until the release, and the frame is redrawn.
void take_press(Widget& widget, EventContext& context);

// Hover tracking on pointer moves; answers true when the hover changed.
bool track_hover(ControlState& state, const Event& event, const EventContext& context);

// The focus ring around a control's rectangle.
void draw_focus_ring(Scene& scene, const Affine& transform, const Rect& rect, const Theme& theme, double radius);

// Containers: offers the event to the children, a child that holds the
// pointer first, until one handles it.
void forward_event(const std::vector<Widget*>& children, const Event& event, EventContext& context);

// Containers: draws every child that the clip does not hide; the given
// ones, or a widget's own children walked where it holds them.
void draw_children(const std::vector<Widget*>& children, Scene& scene, const Affine& transform,
                   const std::optional<Rect>& clip, TextRenderer& text, const Theme& theme);
void draw_children(Widget& parent, Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                   TextRenderer& text, const Theme& theme);

// Containers: lays the children out under the container's own rectangle.
void apply_children(Widget& parent, const LayoutTree& tree, NodeId node, Point offset);

// Containers: builds the children's nodes, in order.
std::vector<NodeId> build_children(Widget& parent, LayoutTree& tree, LayoutContext& context,
                                   WidgetRegistry& registry);

// Containers: any child holding the pointer.
bool any_wants_capture(const std::vector<const Widget*>& children);

// The accessibility states of a control.
AccessibilityStates control_states(const ControlState& state, bool focusable = true);

// The combo-box actions every dropdown answers alike: activate and expand
// toggle the list, collapse closes it, a value picks the option of that text.
template <typename Toggle, typename Close, typename Select>
bool perform_combo_box_action(const AccessibilityAction& action, const std::vector<std::string>& options,
                              Toggle toggle, Close close, Select select)
{
    switch (action.kind) {
    case AccessibilityAction::Kind::Activate:
    case AccessibilityAction::Kind::Expand:
        return toggle();
    case AccessibilityAction::Kind::Collapse:
        close();
        return true;
    case AccessibilityAction::Kind::SetValue: {
        for (std::size_t index = 0; index < options.size(); ++index)
            if (options[index] == action.value)
                return select(index);
        return false;
    }
    default:
        return false;
    }
}

// What the pointer did to a dropdown whose list is open.
enum class ListPointer {
    // Not the pointer's event (a key, a text): the control goes on with it.
    NotOurs,
    // The pointer's event, taken; the list shows what it showed.
    Taken,
    // The pointer's event, taken; the list now shows another highlight or
    // other rows.
    Changed,
};

// The pointer over a dropdown whose list is open, alike for every dropdown:
// moving highlights the row under it; a press on a row picks that row and
// closes the list, one on the control closes the list, one on the list's
// frame does nothing and one elsewhere only closes the list; the wheel
// scrolls the list, never the page behind it. `place` answers the list
// placed for this event, `pick` takes a row's index, `close` closes the
// list.
template <typename Place, typename Pick, typename Close>
ListPointer open_list_pointer(Widget& control, const Rect& control_rect, const Event& event, EventContext& context,
                              Place place, Pick pick, Close close)
{
    const bool move = event.kind == event_kind::PointerMove;
    const bool wheel = event.kind == event_kind::Wheel;
    if (!move && !wheel && !is_press(event))
        return ListPointer::NotOurs;
    PopupList& list = place();
    const Point p = pointer(event, context);
    if (move) {
        auto row = list.row_at(p);
        if (!row || row == list.highlighted())
            return ListPointer::Taken;
        list.set_highlighted(row);
        context.request_redraw();
        return ListPointer::Changed;
    }
    if (wheel) {
        context.set_handled();
        if (!list.scroll_by(event.wheel_dy))
            return ListPointer::Taken;
        if (auto row = list.row_at(p))
            list.set_highlighted(row);
        context.request_redraw();
        return ListPointer::Changed;
    }
    if (auto row = list.row_at(p)) {
        pick(*row);
        close();
        take_press(control, context);
    } else if (control_rect.contains(p)) {
        close();
        take_press(control, context);
    } else if (list.rect().contains(p)) {
        // The list's frame: nothing to pick, nothing to close.
        context.set_handled();
    } else {
        // A click elsewhere only closes the list.
        close();
        context.set_handled();
        context.request_redraw();
    }
    return ListPointer::Taken;
}

} // namespace vesk_ui::support
