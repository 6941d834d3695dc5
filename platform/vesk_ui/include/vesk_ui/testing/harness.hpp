#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vesk_ui/runtime.hpp"

// Drives a widget tree in tests the way a person would: frames at a size
// and scale, clicks, keys, typed text, the accessibility tree, pictures,
// and operations through the action host. Time is simulated: every frame
// advances the clock by a fixed step; only waits for an operation's outcome
// sleep, for other threads to answer.
namespace vesk_ui::testing {

struct HarnessOptions {
    Viewport viewport{800.0, 600.0, 1.0f, 1.0f};
    Theme theme = Theme::light();
    // Simulated time between frames.
    std::chrono::milliseconds frame_step{16};
};

class Harness {
public:
    using Factory = std::function<WidgetBox()>;

    explicit Harness(const Factory& factory, HarnessOptions options = {});

    Widget& root() { return runtime_.root(); }
    Runtime& runtime() { return runtime_; }
    ActionHost& action_host() { return runtime_.action_host(); }

    Clock::time_point now() const { return now_; }
    void advance(Clock::duration by) { now_ += by; }

    // One frame, then the clock moves on by one step.
    FrameReport frame();
    // Frames until the tree settles or `max_frames` ran; answers whether it
    // settled.
    bool run_until_settled(int max_frames = 8);
    // Frames until `done` answers true or `limit` passed; between frames it
    // waits, at most a short slice, for the loop to be woken (another
    // thread's answer). Answers whether `done` held.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
    void set_viewport(const Viewport& viewport);

    // Widgets of the tree, depth first in child order.
    Widget* find_by_id(std::string_view id);
    std::vector<Widget*> find_by_type(std::string_view type_name);
    Widget* find_by_label(std::string_view label);
    std::vector<Widget*> all_widgets();

    // Input in logical pixels; each call ends with a frame. A press, a key,
    // typed text or a wheel turn that reaches no widget fails the running
    // test, saying what was there (testing/input_reach.hpp);
    // runtime().dispatch() routes an event unchecked.
    void move_to(Point logical);
    void press_at(Point logical, std::uint8_t button = PrimaryButton);
    void release_at(Point logical, std::uint8_t button = PrimaryButton);
    void click_at(Point logical, std::uint8_t button = PrimaryButton);
    // Clicks the centre of the widget's rectangle. When the widget is not
    // under that point (outside the window, scrolled out of view, covered,
    // never laid out) it fails the test, clicks nothing and answers false.
    bool click(Widget& widget);
    bool click_id(std::string_view id);
    void press_key(Key key, Modifiers modifiers = {});
    void type_text(std::string_view text);
    // Physical pixels, as the window hands them over; whether a widget took
    // the event.
    bool send(const Event& event);

    AccessibilityTreeNode accessibility_tree() { return runtime_.accessibility_tree(); }
    std::string accessibility_json() { return accessibility_tree_json(runtime_.accessibility_tree()); }

    // The current frame's pixels, and as a PNG file.
    const PixelBuffer& render();
    vesk::Status render_png(const std::filesystem::path& path);

    // Resources as a caller's query gets them (resource_query.hpp): a query
    // that waits for readings of the moment is asked again, with frames in
    // between, once the loop is woken, until it is answered or the host's
    // bound passed.
    std::vector<vesk_actions::Resource> list_resources();
    std::optional<vesk_actions::Resource> resolve(std::string_view resource_id);

    // Operations through the action host, on the root; starting an action
    // resolves its resource as a caller's query.
    vesk::Result<ActionHost::Started> start_action(std::string_view resource_id, std::string_view verb,
                                                   const vesk_actions::ActionArgs& args = {});
    ActionHost::Started start_operation(std::uint8_t kind, std::string_view action_id, std::string_view payload);
    PollOutcome poll(OperationHandle handle, bool cancel = false);
    // Polls, with a frame between polls, until an outcome or `limit`.
    // Between frames it waits for the loop to be woken (a worker's answer),
    // at most a short slice, so work on other threads is waited for however
    // loaded the machine is.
    PollOutcome poll_until_done(OperationHandle handle,
                                std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    Point physical(Point logical) const;
    template <typename Answer>
    auto answer_query(Answer&& answer);

    Runtime runtime_;
    Clock::time_point now_;
    // The event as arriving now, on the simulated clock.
    Event stamped(Event event) const;
    std::chrono::milliseconds step_;
};

} // namespace vesk_ui::testing
