#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/result.hpp"
#include "vesk_ui/launch.hpp"

namespace vesk_ui {
class Runtime;
class Widget;
struct Event;
} // namespace vesk_ui

namespace vesk_ui::launch {

// What the toolkit's testing support sees of the real loop. Every callback
// runs on the loop's own thread.
struct LoopHooks {
    // Builds the root in place of the descriptor's factory (which may then
    // be empty), so a test can hand the loop a tree it prepared.
    std::function<std::unique_ptr<Widget>()> factory;
    // The window's size in place of the descriptor's (which may then be
    // empty).
    std::optional<WindowSize> window_size;
    // Once the window is open and the tree built, before the first frame.
    std::function<void(Runtime&)> started;
    // After every frame, once it was presented.
    std::function<void(Runtime&)> after_frame;
    // After a frame that put pixels on the screen, before after_frame.
    std::function<void(Runtime&)> presented;
    // Routes each input event in place of Runtime::dispatch, which it calls,
    // so a test can see what the event reached.
    std::function<void(Runtime&, const Event&)> dispatch;
};

// The loop of run_or_exit, always in a window, on the calling thread. It
// watches no signals, serves the action socket only when the descriptor
// asks, and answers its failures instead of ending the process. Returns when
// the window is asked to close.
vesk::Status run_with_hooks(const AppDescriptor& descriptor, const LoopHooks& hooks);

} // namespace vesk_ui::launch
