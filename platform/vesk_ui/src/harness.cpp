/*
 * Drives a widget tree in tests by running its frames, sending it input and querying its
 * resources. Input is stamped with now_, a clock of the harness's own that moves only when a frame
 * runs, and is followed by a frame so that its effect can be seen. Waits for answers from other
 * threads use the real steady clock instead, since those threads do not follow now_.
 */
#include "vesk_ui/testing/harness.hpp"

#include "base/interface_thread.hpp"
#include "base/panic.hpp"
#include "vesk_ui/awaits_answer.hpp"
#include "vesk_ui/testing/input_reach.hpp"

namespace vesk_ui::testing {

namespace {

WidgetBox make_root(const Harness::Factory& factory)
{
    // The root is built where the window's loop would build it.
    vesk::InterfaceThreadMark interface_thread;
    // An empty factory and a factory that returns null end alike, in the panic below.
    WidgetBox root = factory ? factory() : nullptr;
    if (!root)
        vesk::panic("the harness factory gave no root widget");
    return root;
}

// Visits a widget before its children; the find methods rely on this order when several widgets
// match.
void walk(Widget& w, const std::function<void(Widget&)>& visit)
{
    visit(w);
    for (Widget* child : w.children_mut())
        walk(*child, visit);
}

} // namespace

Harness::Harness(const Factory& factory, HarnessOptions options)
    : runtime_(make_root(factory), options.viewport, std::move(options.theme)),
      // A fixed, arbitrary start: tests must not depend on the real clock.
      now_(Clock::time_point{} + std::chrono::hours(1)), step_(options.frame_step)
{
    frame();
    // A window whose first page awaits an answer (its stored settings) is
    // met once it is in, as a person first sees it.
    const WakeHandle& wake = runtime_.wake_handle();
    // Bounds the wait in real time. If the answer is not in after 30 seconds, construction ends
    // without it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (root_awaits_answer(runtime_.root()) && std::chrono::steady_clock::now() < give_up) {
        // Read before the frame, so that a wake arriving while the frame runs is not missed by the
        // wait that follows.
        const auto seen = wake.wake_count();
        frame();
        // Asked again because the frame may have taken the answer in; the wait would then only
        // lose time.
        if (root_awaits_answer(runtime_.root()))
            wake.wait(seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    }
}

FrameReport Harness::frame()
{
    FrameReport report = runtime_.frame(now_);
    // The clock moves after the frame, so later events carry the time of the next one. With a step
    // of 16 ms the first two frames run at 1 h and 1 h + 16 ms.
    now_ += step_;
    return report;
}

bool Harness::run_until_settled(int max_frames)
{
    // An answer the tree awaits from another thread is waited for, not
    // counted in frames: the thread wakes the loop once it is in.
    constexpr auto answer_limit = std::chrono::seconds(30);
    const auto give_up = std::chrono::steady_clock::now() + answer_limit;
    const WakeHandle& wake = runtime_.wake_handle();
    // The header has no increment: a frame that only waits for an answer is not counted. Once the
    // 30 seconds are over every frame counts, so the loop ends even if the answer never comes.
    for (int i = 0; i < max_frames;) {
        const auto seen = wake.wake_count();
        frame();
        if (runtime_.is_settled())
            return true;
        if (root_awaits_answer(runtime_.root()) && std::chrono::steady_clock::now() < give_up) {
            wake.wait(seen, std::min(std::chrono::steady_clock::now() + std::chrono::milliseconds(100), give_up));
            continue;
        }
        ++i;
    }
    return runtime_.is_settled();
}

void Harness::set_viewport(const Viewport& viewport)
{
    runtime_.set_viewport(viewport);
    frame();
}

// The pointers lead into the live tree, so do not hold them across a frame that may remove
// widgets.
std::vector<Widget*> Harness::all_widgets()
{
    std::vector<Widget*> out;
    walk(root(), [&](Widget& w) { out.push_back(&w); });
    return out;
}

Widget* Harness::find_by_id(std::string_view id)
{
    for (Widget* w : all_widgets())
        if (auto own = w->widget_id(); own && *own == id)
            return w;
    return nullptr;
}

std::vector<Widget*> Harness::find_by_type(std::string_view type_name)
{
    std::vector<Widget*> out;
    for (Widget* w : all_widgets())
        if (w->type_name() == type_name)
            out.push_back(w);
    return out;
}

Widget* Harness::find_by_label(std::string_view label)
{
    for (Widget* w : all_widgets())
        if (auto node = w->accessibility(); node && node->label == label)
            return w;
    return nullptr;
}

Point Harness::physical(Point logical) const
{
    // At a display scale of 1.5 the logical point (10, 20) becomes (15, 30).
    float s = runtime_.viewport().display_scale;
    return Point{logical.x * s, logical.y * s};
}

Event Harness::stamped(Event event) const
{
    event.time = now_;
    return event;
}

bool Harness::send(const Event& event)
{
    // A missed event is reported as a test failure, while one that arrived but that no widget took
    // only makes the result false.
    const Routed routed = route(runtime_, stamped(event));
    if (routed.missed)
        fail_missed_input(*routed.missed);
    frame();
    return routed.taken;
}

void Harness::move_to(Point logical) { send(Event::pointer_move(physical(logical))); }

void Harness::press_at(Point logical, std::uint8_t button)
{
    // The pointer moves there first, so that the widgets know where it is when the button goes
    // down. No frame runs between the two, so both events carry the same time.
    runtime_.dispatch(stamped(Event::pointer_move(physical(logical))));
    send(Event::pointer_button(physical(logical), button, true));
}

void Harness::release_at(Point logical, std::uint8_t button)
{
    runtime_.dispatch(stamped(Event::pointer_move(physical(logical))));
    send(Event::pointer_button(physical(logical), button, false));
}

// Press and release each run a frame, so a click takes two and the tree can react to the press
// before the release arrives.
void Harness::click_at(Point logical, std::uint8_t button)
{
    press_at(logical, button);
    release_at(logical, button);
}

bool Harness::click(Widget& widget)
{
    const Point centre = widget.get_rect().center();
    // Checked before anything is sent: a click that would land elsewhere fails the test and leaves
    // the tree as it was.
    if (auto missed = click_would_miss(runtime_, widget, centre)) {
        fail_missed_input(*missed);
        return false;
    }
    click_at(centre);
    return true;
}

bool Harness::click_id(std::string_view id)
{
    Widget* w = find_by_id(id);
    if (w == nullptr) {
        fail_missed_input(std::string("a click on the widget with id ").append(id).append(
            " reached no widget: the tree has none with that id"));
        return false;
    }
    return click(*w);
}

void Harness::press_key(Key key, Modifiers modifiers)
{
    // The press runs no frame of its own; the release sends one, so both fall in the same frame
    // and carry the same time.
    if (const Routed routed = route(runtime_, stamped(Event::key_press(key, modifiers))); routed.missed)
        fail_missed_input(*routed.missed);
    send(Event::key_release(key, modifiers));
}

void Harness::type_text(std::string_view text) { send(Event::text_input(std::string(text))); }

const PixelBuffer& Harness::render() { return runtime_.paint(); }

vesk::Status Harness::render_png(const std::filesystem::path& path) { return write_png(render(), path); }

// Shared by the queries below. It hands over the means to run frames, so that the tree can go on
// while the state a query needs is being read.
template <typename Answer>
auto Harness::answer_query(Answer&& answer)
{
    return answer_when_read(runtime_.wake_handle(), action_host().reading_wait(), answer, [this] { frame(); });
}

std::vector<vesk_actions::Resource> Harness::list_resources()
{
    return answer_query([&](ResourceQuery& query) { return action_host().list_resources(root(), query); });
}

std::optional<vesk_actions::Resource> Harness::resolve(std::string_view resource_id)
{
    return answer_query([&](ResourceQuery& query) { return action_host().resolve(root(), resource_id, query); });
}

vesk::Result<ActionHost::Started> Harness::start_action(std::string_view resource_id, std::string_view verb,
                                                        const vesk_actions::ActionArgs& args)
{
    auto started = answer_query(
        [&](ResourceQuery& query) { return action_host().start_action(root(), resource_id, verb, args, query); });
    // Runs before the result is examined, so a refused start is followed by a frame as well.
    frame();
    if (!started)
        return std::unexpected(std::move(started.error()));
    // An empty answer means the query still waits, which must not be left over once answer_query
    // has returned.
    if (!*started)
        vesk::panic("a query answered at its bound still waits");
    return std::move(**started);
}

ActionHost::Started Harness::start_operation(std::uint8_t kind, std::string_view action_id, std::string_view payload)
{
    auto started = action_host().start_operation(root(), kind, action_id, payload);
    frame();
    return started;
}

// An unknown or already collected handle gives none, just like an operation still running.
PollOutcome Harness::poll(OperationHandle handle, bool cancel)
{
    return action_host().poll(root(), handle, cancel);
}

bool Harness::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds slice{20};
    const auto deadline = Clock::now() + limit;
    const WakeHandle& wake = runtime_.wake_handle();
    for (;;) {
        // Read before `done` is asked, so a wake between that check and the wait still cuts the
        // wait short.
        const auto seen = wake.wake_count();
        if (done())
            return true;
        frame();
        const auto now = Clock::now();
        // The last frame may have fulfilled the condition, so it is asked once more. Even a limit
        // of zero therefore runs one frame.
        if (now >= deadline)
            return done();
        // Waits in slices so that `done` is asked regularly without any wake. With a limit of 50
        // ms and frames that take no time, the waits last at most 20, 20 and 10 ms.
        wake.wait(seen, std::min(now + slice, deadline));
    }
}

PollOutcome Harness::poll_until_done(OperationHandle handle, std::chrono::milliseconds limit)
{
    PollOutcome outcome = PollOutcome::none();
    run_until(
        [&] {
            // Stored outside the lambda because an outcome can be collected only once. run_until
            // stops at the first true, so the handle is not polled again; if the limit passes
            // first, the result is none.
            outcome = poll(handle, false);
            return !outcome.is_none();
        },
        limit);
    return outcome;
}

} // namespace vesk_ui::testing
