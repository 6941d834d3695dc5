/*
 * Routes test input through a Runtime and explains in words why an input found no widget. One
 * function dispatches an event and then judges the outcome from whether it was taken, where the
 * focus was and what lies under the pointer. Another asks ahead of a click whether it would hit a
 * given widget, and dispatches nothing. Both return a text on a miss and an empty optional
 * otherwise; the last function turns such a text into a test failure or a panic.
 */
#include "vesk_ui/testing/input_reach.hpp"

#include <fmt/format.h>
#include <vector>

#include "base/panic.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/widget.hpp"

// Defined by a test program (cmake/test_input_misses.cpp) to fail the running
// test; absent elsewhere.
extern "C" void vesk_test_input_missed(const char* what) __attribute__((weak));

namespace vesk_ui::testing {

namespace {

// `Button "Save" (id settings.users.save)`.
std::string named(const Widget& widget)
{
    // Label and id are left out when absent or empty, so the type name alone may be the whole
    // text.
    std::string text(widget.type_name());
    if (auto node = widget.accessibility(); node && !node->label.empty())
        text += fmt::format(" \"{}\"", node->label);
    if (auto id = widget.widget_id(); id && !id->empty())
        text += fmt::format(" (id {})", *id);
    return text;
}

// The deepest widget under the point and the nearest widgets with an id
// around it, deepest first: "Label "Printers" in Button (id Printers) in
// Scrollable (id settings.sidebar)".
std::string what_lies_at(Runtime& runtime, Point logical)
{
    const std::vector<Widget*> path = runtime.hit_path(logical);
    if (path.empty())
        return "nothing";
    std::string text = named(*path.back());
    int more = 2;
    // Starts one past the deepest widget, which is already named; the empty check above keeps that
    // step inside the path. Ancestors without an id are passed over and do not use up the limit of
    // two.
    for (auto it = path.rbegin() + 1; it != path.rend() && more > 0; ++it)
        if (auto id = (*it)->widget_id(); id && !id->empty()) {
            text += " in " + named(**it);
            --more;
        }
    return text;
}

// The right and bottom edges are outside: in a window 800 wide, x = 799.5 is inside and x = 800 is
// not.
bool inside_window(const Runtime& runtime, Point logical)
{
    const Viewport& viewport = runtime.viewport();
    return logical.x >= 0.0 && logical.y >= 0.0 && logical.x < viewport.width && logical.y < viewport.height;
}

std::string outside_text(const Runtime& runtime, Point logical)
{
    return fmt::format("({:.0f}, {:.0f}) is outside the window ({:.0f} \u00d7 {:.0f})", logical.x, logical.y,
                       runtime.viewport().width, runtime.viewport().height);
}

std::string key_name(const Event& event)
{
    switch (event.key) {
    case Key::Escape: return "Escape";
    case Key::Tab: return "Tab";
    case Key::Backspace: return "Backspace";
    case Key::Delete: return "Delete";
    case Key::Home: return "Home";
    case Key::End: return "End";
    case Key::PageUp: return "Page Up";
    case Key::PageDown: return "Page Down";
    case Key::ArrowLeft: return "Left";
    case Key::ArrowRight: return "Right";
    case Key::ArrowUp: return "Up";
    case Key::ArrowDown: return "Down";
    case Key::Insert: return "Insert";
    case Key::Enter: return "Enter";
    case Key::KeypadEnter: return "keypad Enter";
    case Key::Space: return "Space";
    case Key::Character: return fmt::format("\"{}\"", event.text);
    default: break;
    }
    // Function keys have no case above; a number of zero or less means the key is not one of them.
    if (int number = function_key_number(event.key); number > 0)
        return fmt::format("F{}", number);
    return "an unknown key";
}

// Where a pointer press or wheel turn landed, when it reached nothing.
std::optional<std::string> pointer_miss(Runtime& runtime, const Event& event, bool taken, std::string_view what)
{
    const float scale = runtime.viewport().display_scale;
    // Events carry scaled positions while the viewport and hit testing use logical ones: at scale
    // 2, (300, 100) becomes (150, 50).
    const Point logical{event.position.x / scale, event.position.y / scale};
    // Checked before taken, so a point outside the window is a miss even if something took the
    // event.
    if (!inside_window(runtime, logical))
        return fmt::format("{} reached no widget: {}", what, outside_text(runtime, logical));
    if (taken)
        return std::nullopt;
    const std::vector<Widget*> path = runtime.hit_path(logical);
    // More than the root under the point means a widget was reached, even though it did not take
    // the event.
    if (path.size() > 1)
        return std::nullopt;
    return fmt::format("{} at ({:.0f}, {:.0f}) reached no widget: only the bare root, {}, lies there", what,
                       logical.x, logical.y, path.empty() ? "nothing" : named(*path.back()));
}

} // namespace

Routed route(Runtime& runtime, const Event& event)
{
    // Must be read before dispatch, which may move the focus. The pointer is later only compared,
    // never followed.
    const Widget* focused_before = runtime.focused();
    Routed routed;
    routed.taken = runtime.dispatch(event);
    const bool focus_moved = runtime.focused() != focused_before;
    if (event.kind == event_kind::PointerButton && event.pressed) {
        // A press that merely moved the focus had an effect, so it counts as taken. Releases are
        // not checked.
        routed.missed = pointer_miss(runtime, event, routed.taken || focus_moved, "a press");
    } else if (event.kind == event_kind::Wheel) {
        routed.missed = pointer_miss(runtime, event, routed.taken, "a wheel turn");
    } else if (event.is_key() && event.key_state == KeyPressed) {
        // With a focused widget, an untaken key is not a miss: the key had a receiver that ignored
        // it.
        if (!routed.taken && focused_before == nullptr && !focus_moved)
            routed.missed = fmt::format("the key {} reached no widget: no widget had the keyboard focus and none "
                                        "took it",
                                        key_name(event));
    } else if (event.kind == event_kind::TextInput) {
        if (!routed.taken && focused_before == nullptr)
            routed.missed = fmt::format("the text \"{}\" reached no widget: no widget had the keyboard focus",
                                        event.text);
    }
    return routed;
}

std::optional<std::string> click_would_miss(Runtime& runtime, const Widget& aimed_at, Point logical)
{
    const std::string target = named(aimed_at);
    const Rect rect = aimed_at.get_rect();
    if (rect.is_zero() || !rect.has_area())
        return fmt::format("a click on {} reached no widget: it has no place in the window (not laid out, or "
                           "hidden)",
                           target);
    if (!inside_window(runtime, logical))
        return fmt::format("a click on {} reached no widget: {}", target, outside_text(runtime, logical));
    // The widget may be anywhere in the path, so a click landing on a label inside the button
    // aimed at still counts as a hit.
    for (const Widget* widget : runtime.hit_path(logical))
        if (widget == &aimed_at)
            return std::nullopt;
    return fmt::format("a click on {} at ({:.0f}, {:.0f}) reached {} instead (scrolled out of view or covered)",
                       target, logical.x, logical.y, what_lies_at(runtime, logical));
}

void fail_missed_input(const std::string& what)
{
    // A weak symbol without a definition has a null address, which is how the absence of the hook
    // is noticed. If the hook returns, so does this function.
    if (vesk_test_input_missed != nullptr)
        vesk_test_input_missed(what.c_str());
    else
        vesk::panic("test input reached no widget: " + what);
}

} // namespace vesk_ui::testing
