#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "base/result.hpp"
#include "vesk_ui/event.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/launch.hpp"
#include "vesk_ui/records.hpp"

namespace vesk_ui {
class Runtime;
class Widget;
} // namespace vesk_ui

// Runs a widget tree in the launcher's own event loop, in a real window on
// an X server of the test's own, and lets a test put input into the
// window's queue and watch what the loop paints. Unlike the harness, frames
// come only when the loop itself decides to run one: input, a wake from a
// worker, a deadline of the tree. So a result that never wakes the loop is
// never painted here either.
namespace vesk_ui::testing {

// An Xvfb of the test's own, on a display number the server picked itself
// (-displayfd), so tests running side by side never meet.
class PrivateDisplay {
public:
    // Fails when no X server can be started (no Xvfb installed, or it ended
    // before it accepted clients).
    // A `dpi` above zero is the resolution the screen reports (144: a
    // window opens at 150 %).
    static vesk::Result<PrivateDisplay> start(int width = 1600, int height = 1000, int dpi = 0);

    PrivateDisplay(PrivateDisplay&& other) noexcept;
    PrivateDisplay& operator=(PrivateDisplay&&) = delete;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay();

    // ":7".
    const std::string& name() const { return name_; }

private:
    PrivateDisplay(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    pid_t pid_ = -1;
    std::string name_;
};

// A text run as it was painted.
struct PaintedText {
    std::string text;
    // Where the run starts, in logical pixels of the window.
    Point at;
    Color color;
};

// One frame the loop presented.
struct PaintedFrame {
    // The runtime's frame count after it.
    std::uint64_t number = 0;
    Clock::time_point at{};
    // Every text run of the scene on screen, in drawing order.
    std::vector<std::string> texts;
    // The same runs with where and in which colour they were painted.
    std::vector<PaintedText> runs;

    // Whether a text run holds `text`.
    bool shows(std::string_view text) const;
    // The first run that holds `text`; null when none does.
    const PaintedText* run_with(std::string_view text) const;
};

struct RealLoopOptions {
    // Logical pixels.
    launch::WindowSize size{1024, 720};
    std::string application_id = "so.vesk.real-loop-test";
    // Reads the window size kept by an earlier run from the user's state
    // folder, as the application does, and writes it back at the end.
    bool keep_window_state = false;
    // Serves the action host on the application's socket under
    // $XDG_RUNTIME_DIR, as the application does, with what the hook lets it
    // offer.
    bool serve_actions = false;
    launch::ActionHook action_hook = nullptr;
};

// A window's place on the screen, in the X server's pixels.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

class RealLoop {
public:
    using Factory = std::function<std::unique_ptr<Widget>()>;
    // A bound for waits that only a fault can reach, also on a loaded
    // machine.
    static constexpr std::chrono::milliseconds patience{30'000};

    // Opens the window on `display` (this process talks to it from now on:
    // DISPLAY is set) with the pointer resting outside it, builds the tree
    // and starts the loop on a thread of its own. Answers once the loop has
    // painted its first frame.
    static vesk::Result<std::unique_ptr<RealLoop>> start(const PrivateDisplay& display, Factory factory,
                                                         RealLoopOptions options = {});

    RealLoop(const RealLoop&) = delete;
    RealLoop& operator=(const RealLoop&) = delete;
    // Closes the window as a person would and waits for the loop to end.
    ~RealLoop();

    // Input, in logical pixels of the window, as SDL hands it over from the
    // window system: each call puts its events into SDL's queue and the loop
    // takes them in its next turn. Nothing else happens in between: a
    // click is a press and a release at one point, with no motion before.
    // A press, a wheel turn, a key or text that reaches no widget when the
    // loop routes it fails the running test, saying what was there
    // (testing/input_reach.hpp).
    void move(Point logical);
    void press(Point logical, std::uint8_t button = PrimaryButton);
    void release(Point logical, std::uint8_t button = PrimaryButton);
    void click(Point logical, std::uint8_t button = PrimaryButton);
    // The wheel turned by `notches` at a point: positive away from the
    // person (up), negative towards them (down), as the hardware reports it.
    void wheel(Point logical, double notches);
    // A key pressed and released. Character keys (Key::Character) carry
    // their character in `character`.
    void key(Key key, Modifiers modifiers = {}, char character = 0);
    // Text typed, as the input method commits it.
    void type(std::string_view text);

    // The last frame the loop presented.
    PaintedFrame last_frame() const;
    // The frames after frame number `after` that put pixels on the screen,
    // oldest first (the loop keeps the last 256 of them): how many repaints
    // a person saw, and what each showed.
    std::vector<PaintedFrame> repaints_after(std::uint64_t after) const;
    // Waits until a presented frame passes `test` (the last one counts too);
    // none once `bound` passed. Waiting never wakes the loop.
    std::optional<PaintedFrame> wait_for_frame(const std::function<bool(const PaintedFrame&)>& test,
                                               std::chrono::milliseconds bound = patience);
    std::optional<PaintedFrame> wait_for_text(std::string_view text, std::chrono::milliseconds bound = patience);

    // Runs `work` on the loop's thread after the loop has taken every event
    // put in so far and painted; waits for it and for the frame after it,
    // which takes what it changed. This wakes the loop, so use it to look or
    // to act as input does, never while a test waits to see the loop wake on
    // its own.
    // False when the loop did not get round to it within `bound`.
    bool on_loop(const std::function<void(Runtime&)>& work, std::chrono::milliseconds bound = patience);
    // Where a widget is: the centre of the first widget (depth first) whose
    // widget id or accessible label is `name`; none when there is none.
    std::optional<Point> centre_of(std::string_view name);

    // Whether the loop is still running.
    bool running() const;
    // Where the X server shows the window; none when it is not shown.
    std::optional<WindowFrame> window_frame() const;

private:
    struct Shared;
    explicit RealLoop(std::shared_ptr<Shared> shared);
    // Wakes the loop for events put into SDL's queue.
    void wake_loop() const;
    std::shared_ptr<Shared> shared_;
};

} // namespace vesk_ui::testing
