#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_ui/geometry.hpp"

namespace vesk_ui {

class Widget;
class LayoutTree;
class Clipboard;

// Event kinds. Keys arrive from the keyboard (0), from an input method (1)
// or synthesised by automation and assistive technology (11); widgets treat
// all three alike.
namespace event_kind {
inline constexpr std::uint8_t Key = 0;
inline constexpr std::uint8_t ImeKey = 1;
inline constexpr std::uint8_t SyntheticKey = 11;
inline constexpr std::uint8_t TextInput = 12;
inline constexpr std::uint8_t PointerMove = 14;
inline constexpr std::uint8_t PointerLeave = 15;
inline constexpr std::uint8_t PointerButton = 18;
inline constexpr std::uint8_t Wheel = 19;
} // namespace event_kind

inline constexpr bool is_key_kind(std::uint8_t kind)
{
    return kind == event_kind::Key || kind == event_kind::ImeKey || kind == event_kind::SyntheticKey;
}

// Key codes of named keys. Enter (14) and Space (16) activate controls.
enum class Key : std::uint16_t {
    Unknown = 0,
    Escape = 1,
    Tab = 2,
    Backspace = 3,
    Delete = 4,
    Home = 5,
    End = 6,
    PageUp = 7,
    PageDown = 8,
    ArrowLeft = 9,
    ArrowRight = 10,
    ArrowUp = 11,
    ArrowDown = 12,
    Insert = 13,
    Enter = 14,
    KeypadEnter = 15,
    Space = 16,
    // Any other key that produces a character; the character is in `text`.
    Character = 17,
    // The function keys F1 to F24, in order.
    F1 = 18,
    F24 = F1 + 23,
};

// 1 to 24 for a function key, else 0.
inline constexpr int function_key_number(Key key)
{
    const auto code = static_cast<int>(key);
    return code >= static_cast<int>(Key::F1) && code <= static_cast<int>(Key::F24) ? code - static_cast<int>(Key::F1) + 1
                                                                                   : 0;
}
inline constexpr Key function_key(int number) { return static_cast<Key>(static_cast<int>(Key::F1) + number - 1); }

inline constexpr bool is_activation_key(Key key) { return key == Key::Enter || key == Key::Space; }

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;

    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Key states.
inline constexpr std::uint8_t KeyPressed = 0;
inline constexpr std::uint8_t KeyReleased = 1;

// Pointer buttons.
inline constexpr std::uint8_t PrimaryButton = 0;
inline constexpr std::uint8_t SecondaryButton = 1;
inline constexpr std::uint8_t MiddleButton = 2;

// One input event. Pointer positions are in physical pixels; widgets divide
// them by the context's scale factor to compare with their rectangles.
struct Event {
    std::uint8_t kind = event_kind::PointerMove;

    // Keys.
    Key key = Key::Unknown;
    std::uint8_t key_state = KeyPressed;
    bool repeat = false;
    Modifiers modifiers;
    // Key::Character: the character; TextInput: the committed text.
    std::string text;

    // Pointer.
    Point position;
    std::uint8_t button = PrimaryButton;
    bool pressed = false;
    // Wheel, in lines (positive: content moves up / left).
    double wheel_dx = 0.0;
    double wheel_dy = 0.0;

    // When the input arrived, on the clock frames are run with; unset
    // (the epoch) when the source does not say.
    std::chrono::steady_clock::time_point time{};

    static Event key_press(Key key, Modifiers modifiers = {});
    static Event key_release(Key key, Modifiers modifiers = {});
    static Event character(std::string text, Modifiers modifiers = {});
    static Event text_input(std::string text);
    static Event pointer_move(Point physical);
    static Event pointer_button(Point physical, std::uint8_t button, bool pressed);
    static Event wheel(Point physical, double dx, double dy);

    bool is_key() const { return is_key_kind(kind); }
};

// The longest gap between the two clicks of a double-click, as the desktop
// counts it.
inline constexpr std::chrono::milliseconds double_click_time{400};
// How far apart, in logical pixels, the two presses of a double-click may be.
inline constexpr double double_click_distance = 8.0;

// The press the window took last, as the next press sees it: a second press
// that follows soon at the same place is the second click of a double-click
// and belongs to the control the first one reached.
struct PressRecord {
    std::chrono::steady_clock::time_point time{};
    // Physical pixels; unused for a key.
    Point position;
    // The presence key of the control that took it; empty when it has none.
    std::string control;
    // Enter or Space on a focused control rather than a pointer button.
    bool key = false;
};

// Passed with an event through the tree. Widgets report through it whether
// they consumed the event and what the toolkit must do next.
class EventContext {
public:
    EventContext(float scale_factor, const LayoutTree* layout, std::uint64_t request_value,
                 const PressRecord* previous_press = nullptr)
        : scale_factor_(scale_factor), layout_(layout), request_value_(request_value),
          previous_press_(previous_press)
    {
    }

    // Physical pixels per logical pixel.
    float scale_factor() const { return scale_factor_; }
    Point logical(Point physical) const { return Point{physical.x / scale_factor_, physical.y / scale_factor_}; }

    // The layout of the current frame, when there is one.
    const LayoutTree* layout() const { return layout_; }

    void set_handled() { handled_ = true; }
    bool handled() const { return handled_; }

    void request_redraw() { redraw_ = true; }
    bool redraw_requested() const { return redraw_; }

    // Asks the toolkit to move keyboard focus to a widget of the tree.
    void request_focus(const Widget& widget) { focus_request_ = &widget; }
    const Widget* focus_request() const { return focus_request_; }

    // The request slot: a widget that takes a press fills it with the value
    // passed beside it (the press serial). While a press is taken the toolkit
    // keeps the pointer captured, so the release reaches the tree even when
    // it happens outside the window.
    std::uint64_t request_value() const { return request_value_; }
    void fill_request_slot(std::uint64_t value) { request_slot_ = value; }
    std::optional<std::uint64_t> request_slot() const { return request_slot_; }

    // Where copied text goes; none where the sender of the event keeps no
    // clipboard.
    Clipboard* clipboard() const { return clipboard_; }
    void set_clipboard(Clipboard* clipboard) { clipboard_ = clipboard; }
    // The press before this event (a pointer press, or a control activated
    // by key), when there was one.
    const PressRecord* previous_press() const { return previous_press_; }
    // A control activated by key names itself, so the next key press can
    // tell whether it reaches the same control.
    void note_key_activation(std::string control) { key_activation_ = std::move(control); }
    const std::optional<std::string>& key_activation() const { return key_activation_; }
    // A control that ignored this press as the rest of a double-click keeps
    // the previous press as the one a further click follows (a triple
    // click counts from the first).
    void ignore_press() { press_ignored_ = true; }
    bool press_ignored() const { return press_ignored_; }

private:
    float scale_factor_ = 1.0f;
    const LayoutTree* layout_ = nullptr;
    std::uint64_t request_value_ = 0;
    bool handled_ = false;
    bool redraw_ = false;
    const Widget* focus_request_ = nullptr;
    std::optional<std::uint64_t> request_slot_;
    Clipboard* clipboard_ = nullptr;
    const PressRecord* previous_press_ = nullptr;
    std::optional<std::string> key_activation_;
    bool press_ignored_ = false;
};

} // namespace vesk_ui
