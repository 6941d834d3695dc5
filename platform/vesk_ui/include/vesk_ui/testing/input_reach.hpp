#pragma once

#include <optional>
#include <string>

#include "vesk_ui/event.hpp"
#include "vesk_ui/geometry.hpp"

namespace vesk_ui {
class Runtime;
class Widget;
} // namespace vesk_ui

// Whether the input a test sends reaches a widget. A click on a row that
// moved below the fold, a key while nothing has the focus or a wheel turned
// beside the window does nothing, and a test that went on would check the
// wrong thing: the harness and the real loop fail the running test instead,
// saying what was there.
namespace vesk_ui::testing {

// A press, a wheel turn, a key press or typed text reaches a widget when a
// widget takes it, or: a press or a wheel turn inside the window with a
// widget other than the bare root under it; a key or text while a widget
// has the keyboard focus (or a Tab that moved it). Anything else (a release,
// a move) always reaches.
struct Routed {
    // Whether a widget took the event (Runtime::dispatch's answer).
    bool taken = false;
    // What was there instead, when it reached no widget.
    std::optional<std::string> missed;
};

// Routes `event` into the runtime as Runtime::dispatch does, and says
// whether it reached a widget.
Routed route(Runtime& runtime, const Event& event);

// Why a click at `logical` would not reach `aimed_at` (it lies outside the
// window, is scrolled out of view or covered, or has no rectangle); none when
// the widget is under that point.
std::optional<std::string> click_would_miss(Runtime& runtime, const Widget& aimed_at, Point logical);

// Fails the running test with `what`. A test program links the reporter of
// cmake/test_input_misses.cpp, which records it as a failure of the test
// that sent the input; elsewhere (a benchmark, the gallery) it is a panic.
void fail_missed_input(const std::string& what);

} // namespace vesk_ui::testing
