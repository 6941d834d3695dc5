// The launcher's own loop in a real window: the wheel's direction, a press
// that comes without a pointer move, and a worker's result painted with no
// input after it.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <fmt/format.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "../src/sdl_window.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/real_loop.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::testing {
namespace {

using namespace std::chrono_literals;

TEST(WheelTranslation, TurningTowardsThePersonShowsWhatIsBelow)
{
    // SDL: positive y is a turn away from the person; the toolkit: positive
    // dy moves the content up.
    struct Case {
        const char* what;
        double sdl_x, sdl_y;
        bool flipped;
        double dx, dy;
    };
    // The vertical sign is turned round and the horizontal one is kept: sdl_y 2 gives dy -2, sdl_x
    // 1 gives dx 1. A flipped report has both signs reversed beforehand, so there sdl_y 1 gives dy
    // 1 and sdl_x -1 gives dx 1.
    const Case cases[] = {
        {"towards the person", 0, -1, false, 0, 1},
        {"away from the person", 0, 2, false, 0, -2},
        {"half a notch towards", 0, -0.5, false, 0, 0.5},
        {"pushed right", 1, 0, false, 1, 0},
        {"towards, reported flipped", 0, 1, true, 0, 1},
        {"pushed right, reported flipped", -1, 0, true, 1, 0},
    };
    for (const auto& c : cases) {
        Event e = launch::wheel_event(Point{10, 20}, c.sdl_x, c.sdl_y, c.flipped);
        EXPECT_EQ(e.kind, event_kind::Wheel) << c.what;
        EXPECT_DOUBLE_EQ(e.wheel_dx, c.dx) << c.what;
        EXPECT_DOUBLE_EQ(e.wheel_dy, c.dy) << c.what;
        EXPECT_EQ(e.position, (Point{10, 20})) << c.what;
    }
}

// One line of text that fills the window and shows what it saw: the wheel's
// total, the presses it took (only while it knew the pointer was over it,
// as a hover-highlighted row does) and a worker's answer.
class Probe final : public Widget {
public:
    struct Worker {
        std::mutex mutex;
        std::condition_variable changed;
        bool release = false;
        std::optional<std::string> answer;
    };

    explicit Probe(std::shared_ptr<Worker> worker) : worker_(std::move(worker)) {}

    NodeId build_layout(LayoutTree& tree, LayoutContext&, WidgetRegistry& registry) override
    {
        LayoutStyle style;
        style.width = Dimension::percent(1.0f);
        style.height = Dimension::percent(1.0f);
        NodeId node = tree.new_leaf(style);
        registry.register_widget(node, *this);
        return node;
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point offset) override { rect_ = tree.rect_at(node, offset); }
    void sync(SyncContext& context, const FrameInfo&) override
    {
        // The handle is copied at the first sync that offers one and kept from then on.
        // start_worker passes on whatever is held here, so it has to run after such a sync or its
        // thread has nothing to wake.
        if (context.wake != nullptr && !wake_)
            wake_ = *context.wake;
        // The worker writes its answer on another thread, so the comparison and the copy both need
        // the mutex. Only a changed answer sets redraw_; later syncs with the same answer ask for
        // no further frame.
        std::lock_guard guard(worker_->mutex);
        if (worker_->answer && *worker_->answer != answer_) {
            answer_ = *worker_->answer;
            redraw_ = true;
        }
    }
    void draw(Scene& scene, const Affine& t, const std::optional<Rect>&, TextRenderer& text, const Theme& theme) override
    {
        TextStyle style;
        style.color = theme.colors.text;
        text.draw_text(scene, t, fmt::format("wheel {:+.1f}", wheel_), style, Point{rect_.left + 10, rect_.top + 10});
        text.draw_text(scene, t, fmt::format("presses {}", presses_), style, Point{rect_.left + 10, rect_.top + 40});
        text.draw_text(scene, t, "answer " + answer_, style, Point{rect_.left + 10, rect_.top + 70});
        redraw_ = false;
    }
    void handle_event(const Event& event, EventContext& context) override
    {
        // hovered_ changes only on PointerMove and PointerLeave. A press can therefore count only
        // if a move inside rect_ was delivered first, which is what the press test relies on.
        if (event.kind == event_kind::PointerMove)
            hovered_ = rect_.contains(context.logical(event.position));
        else if (event.kind == event_kind::PointerLeave)
            hovered_ = false;
        else if (event.kind == event_kind::Wheel)
            wheel_ += event.wheel_dy;
        else if (event.kind == event_kind::PointerButton && event.pressed && hovered_)
            ++presses_;
        else
            return;
        // Button releases, and presses while not hovered, have returned above, so they are neither
        // marked handled nor cause a repaint.
        redraw_ = true;
        context.set_handled();
    }
    bool needs_redraw() const override { return redraw_; }
    void mark_drawn() override { redraw_ = false; }
    std::string_view type_name() const override { return "Probe"; }
    Rect get_rect() const override { return rect_; }

    // Starts a worker that answers once the test lets it, and wakes the
    // loop as every worker must.
    void start_worker()
    {
        // The thread holds its own copies of the shared state and the wake handle and never
        // touches this. It is detached, so it may still be running when the Probe is gone.
        std::thread([worker = worker_, wake = wake_] {
            std::unique_lock guard(worker->mutex);
            // The predicate is checked before sleeping too, so a release set before the thread
            // gets here is not missed.
            worker->changed.wait(guard, [&] { return worker->release; });
            worker->answer = "arrived";
            // The mutex is let go before the wake, so a sync that follows at once does not have to
            // wait for this thread.
            guard.unlock();
            if (wake)
                wake->wake();
        }).detach();
    }

private:
    // Shared by the test, which sets release, the worker thread, which sets answer, and sync,
    // which reads it.
    std::shared_ptr<Worker> worker_;
    std::optional<WakeHandle> wake_;
    Rect rect_;
    double wheel_ = 0;
    int presses_ = 0;
    bool hovered_ = false;
    std::string answer_ = "none";
    // Starts true so that the first frame is asked for before any event has come.
    bool redraw_ = true;
};

class RealLoopTest : public ::testing::Test {
protected:
    // One display serves every test of the suite. A failed start is kept as text in why_, and
    // SetUp then skips each test with that reason instead of failing it.
    static void SetUpTestSuite()
    {
        auto started = PrivateDisplay::start();
        if (started)
            display_ = new PrivateDisplay(std::move(*started));
        else
            why_ = started.error().text;
    }
    static void TearDownTestSuite()
    {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override
    {
        if (display_ == nullptr)
            GTEST_SKIP() << "no X server could be started for a real window: " << why_;
        // The factory captures a copy of the shared pointer, so the Probe it makes and the test
        // body look at the same Worker.
        auto started = RealLoop::start(*display_, [worker = worker_]() -> std::unique_ptr<Widget> {
            return std::make_unique<Probe>(worker);
        });
        ASSERT_TRUE(started) << started.error().text;
        loop_ = std::move(*started);
    }

    static inline PrivateDisplay* display_ = nullptr;
    static inline std::string why_;
    // The fixture is built anew for each test, so no release or answer carries over from an
    // earlier one.
    std::shared_ptr<Probe::Worker> worker_ = std::make_shared<Probe::Worker>();
    // Declared after worker_, so the loop is destroyed before the fixture lets go of the shared
    // state.
    std::unique_ptr<RealLoop> loop_;
};

TEST_F(RealLoopTest, WheelTurnedTowardsThePersonArrivesAsContentMovingUp)
{
    loop_->wheel(Point{200, 200}, -1);
    EXPECT_TRUE(loop_->wait_for_text("wheel +1.0")) << fmt::format("{}", fmt::join(loop_->last_frame().texts, " | "));
    // The Probe adds up dy: +1 from the first turn and -3 from this one leave -2.0, so the text
    // shows that both turns arrived.
    loop_->wheel(Point{200, 200}, 3);
    EXPECT_TRUE(loop_->wait_for_text("wheel -2.0")) << fmt::format("{}", fmt::join(loop_->last_frame().texts, " | "));
}

TEST_F(RealLoopTest, PressWithNoMotionBeforeItReachesTheWidgetUnderIt)
{
    // The test sends no move of its own, yet the Probe counts a press only while hovered_ is set.
    // The count reaches 1 only if the loop tells the widget where the pointer is before it
    // delivers the press.
    loop_->click(Point{300, 300});
    EXPECT_TRUE(loop_->wait_for_text("presses 1")) << fmt::format("{}", fmt::join(loop_->last_frame().texts, " | "));
}

// A press beside the window reaches nothing: the test that sent it fails,
// saying where the press went, and nothing took it.
TEST_F(RealLoopTest, APressBesideTheWindowFailsTheTest)
{
    // The macro expects exactly one non-fatal failure, takes it from whichever thread raises it,
    // and requires its message to contain the given text. The x of 1100 lies beyond the window's
    // width of 1024.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            loop_->click(Point{1100, 300});
            // The loop has taken the press once this has run.
            EXPECT_TRUE(loop_->on_loop([](Runtime&) {}));
        },
        "a press reached no widget: (1100, 300) is outside the window (1024 \u00d7 720)");
    EXPECT_TRUE(loop_->last_frame().shows("presses 0"))
        << fmt::format("{}", fmt::join(loop_->last_frame().texts, " | "));
}

TEST_F(RealLoopTest, WorkerResultIsPaintedWithNoInputAfterIt)
{
    // start_worker reads wake_, which sync writes, so it goes through on_loop and not straight
    // from the test's thread. The cast holds because the factory in SetUp makes a Probe as the
    // root.
    ASSERT_TRUE(loop_->on_loop([](Runtime& runtime) { static_cast<Probe&>(runtime.root()).start_worker(); }));
    // Read before the worker is released, so the frame that paints the answer cannot already be
    // counted in it.
    const std::uint64_t before = loop_->last_frame().number;
    {
        // release is changed under the mutex; otherwise the change and its notification could fall
        // between the worker's check and its sleep, and the worker would wait for good.
        std::lock_guard guard(worker_->mutex);
        worker_->release = true;
    }
    worker_->changed.notify_all();
    auto shown = loop_->wait_for_text("answer arrived");
    ASSERT_TRUE(shown) << "the loop slept through the worker's result";
    // The wake brings exactly the frame that paints it.
    EXPECT_EQ(shown->number, before + 1);
}

// The left half of the window offers a tooltip; the right half none.
class Tipped final : public Widget {
public:
    NodeId build_layout(LayoutTree& tree, LayoutContext&, WidgetRegistry& registry) override
    {
        LayoutStyle style;
        style.width = Dimension::percent(1.0f);
        style.height = Dimension::percent(1.0f);
        NodeId node = tree.new_leaf(style);
        registry.register_widget(node, *this);
        return node;
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point offset) override { rect_ = tree.rect_at(node, offset); }
    void draw(Scene& scene, const Affine& t, const std::optional<Rect>&, TextRenderer& text, const Theme& theme) override
    {
        TextStyle style;
        style.color = theme.colors.text;
        text.draw_text(scene, t, "half with a tip", style, Point{rect_.left + 10, rect_.top + 10});
    }
    // Gives the left half's rectangle together with the text. In a window 800 wide the half runs
    // from 0 to 400, so points at x 300, 380 and 390 have a tip and the one at x 600 has none.
    std::optional<std::pair<Rect, std::string>> tooltip_at(Point point) const override
    {
        Rect half{rect_.left, rect_.top, rect_.left + rect_.width() / 2, rect_.bottom};
        if (!half.contains(point))
            return std::nullopt;
        return std::pair{half, std::string("The whole sentence that did not fit")};
    }
    // Takes the presses and keys the test sends, so they reach a widget: the
    // tooltip must go whoever takes them.
    void handle_event(const Event& event, EventContext& context) override
    {
        if ((event.kind == event_kind::PointerButton && event.pressed) || is_key_kind(event.kind))
            context.set_handled();
    }
    // The widget never asks for a repaint itself, so the frames in which the tip appears and goes
    // have to come from the runtime.
    bool needs_redraw() const override { return false; }
    // Reports a dirty layout only while rect_ is still zero, that is until apply_layout has stored
    // a real rectangle.
    bool is_layout_dirty() const override { return rect_.is_zero(); }
    std::string_view type_name() const override { return "Tipped"; }
    Rect get_rect() const override { return rect_; }

private:
    Rect rect_;
};

TEST(Tooltips, ShowAfterARestAndGoOnLeaveKeyOrPress)
{
    auto display = PrivateDisplay::start();
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    auto started = RealLoop::start(*display, [] { return std::make_unique<Tipped>(); },
                                   RealLoopOptions{.size = {800, 600}});
    ASSERT_TRUE(started) << started.error().text;
    RealLoop& loop = **started;
    constexpr std::string_view tip = "The whole sentence that did not fit";
    // Waits for a frame without the tip instead of looking at the last one, which may have been
    // painted before the gesture took effect.
    const auto hidden = [&] {
        return loop.wait_for_frame([&](const PaintedFrame& frame) { return !frame.shows(tip); });
    };
    struct Case {
        const char* what;
        std::function<void()> gesture;
    };
    // Only the first gesture leaves the left half. The press at x 390 stays inside it, so there
    // the tip cannot go merely because the pointer left.
    const Case cases[] = {
        {"the pointer leaves the widget", [&] { loop.move(Point{600, 300}); }},
        {"a key", [&] { loop.key(Key::Escape); }},
        {"a press", [&] { loop.click(Point{390, 420}); }},
    };
    // All rounds share one loop, so each has to bring the tip up again after the gesture before it
    // took it away.
    for (const auto& c : cases) {
        // The pointer comes to rest near the window's bottom right corner
        // of the half: the tip shows inside the window all the same.
        loop.move(Point{380, 590});
        auto shown = loop.wait_for_text(tip);
        ASSERT_TRUE(shown) << c.what << ": no tooltip after a rest";
        bool inside = false;
        bool idle = false;
        // The runtime is looked at inside on_loop and only two plain results are carried out, to
        // be checked on the test's thread.
        ASSERT_TRUE(loop.on_loop([&](Runtime& runtime) {
            const auto& on_screen = runtime.tooltip();
            // Right and bottom are compared with <=, so a box that ends exactly at 800 or 600
            // still counts as inside.
            inside = on_screen && Rect{0, 0, 800, 600}.contains(Point{on_screen->box.left, on_screen->box.top}) &&
                     on_screen->box.right <= 800 && on_screen->box.bottom <= 600;
            // Nothing is timed once it shows: the loop sleeps.
            idle = !runtime.next_wake(Clock::now());
        }));
        EXPECT_TRUE(inside) << c.what;
        EXPECT_TRUE(idle) << c.what << ": the loop keeps a deadline while the tooltip shows";
        // Moving inside the widget keeps it.
        loop.move(Point{300, 580});
        c.gesture();
        EXPECT_TRUE(hidden()) << c.what << ": the tooltip stayed";
    }
}

TEST(WindowPlace, AWindowFitsTheUsableAreaAndIsCentredInIt)
{
    struct Case {
        const char* what;
        int width, height;
        launch::ScreenRect area;
        launch::ScreenRect expected;
    };
    // Each side is first cut to the area and what is left over is split evenly: 1000 x 700 in 1280
    // x 800 gives x = 280 / 2 = 140 and y = 100 / 2 = 50. The area's own origin is added, as with
    // the 32 of the panel. An area of zero size leaves the window's size alone and puts it at 0,
    // 0.
    const Case cases[] = {
        {"kept from a larger screen", 1920, 1080, {0, 0, 1280, 800}, {0, 0, 1280, 800}},
        {"fits", 1000, 700, {0, 0, 1280, 800}, {140, 50, 1000, 700}},
        {"too tall only", 1000, 900, {0, 0, 1280, 800}, {140, 0, 1000, 800}},
        {"a panel takes the top", 1280, 800, {0, 32, 1280, 768}, {0, 32, 1280, 768}},
        {"a second screen to the right", 1920, 1080, {1280, 0, 1024, 768}, {1280, 0, 1024, 768}},
        {"area unknown", 900, 600, {0, 0, 0, 0}, {0, 0, 900, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launch::fit_window(c.width, c.height, c.area), c.expected) << c.what;
}

TEST(WindowPlace, ASizeKeptOnALargerScreenOpensInsideThisOne)
{
    auto display = PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    vesk::testing::TempDir home;
    // Points the state folder at a temporary directory, so the loop finds the file written below
    // and leaves the user's own state alone.
    vesk::testing::ScopedEnv state("XDG_STATE_HOME", home.path().string());
    const std::string id = "so.vesk.window-place-test";
    struct Case {
        const char* what;
        const char* kept;
        WindowFrame expected;
    };
    // Neither expected size is the 800 x 600 passed in the options, so a match shows that the kept
    // size was used.
    const Case cases[] = {
        {"closed at 1920 x 1080", R"({"width":1920,"height":1080})", {0, 0, 1280, 800}},
        {"closed at 1000 x 700", R"({"width":1000,"height":700})", {140, 50, 1000, 700}},
    };
    for (const auto& c : cases) {
        // The path has to follow the layout persist uses under XDG_STATE_HOME, or the kept size
        // would not be found.
        const auto kept = home.path() / "vesk" / id / "window-state.json";
        std::filesystem::create_directories(kept.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the loop starts.
        std::ofstream(kept, std::ios::trunc) << c.kept;
        auto started = RealLoop::start(
            *display, [] { return std::make_unique<Probe>(std::make_shared<Probe::Worker>()); },
            RealLoopOptions{.size = {800, 600}, .application_id = id, .keep_window_state = true});
        ASSERT_TRUE(started) << started.error().text;
        // The server maps the window in its own time after the first frame.
        std::optional<WindowFrame> frame;
        const auto limit = std::chrono::steady_clock::now() + RealLoop::patience;
        // An empty frame also compares unequal to the expected one, so polling goes on until the
        // place is right or patience runs out. The checks below then tell a window that never
        // reported a frame from one in the wrong place.
        while (std::chrono::steady_clock::now() < limit && (frame = (*started)->window_frame()) != c.expected)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(frame) << c.what;
        EXPECT_EQ(*frame, c.expected) << c.what << ": at " << frame->x << "," << frame->y << " " << frame->width
                                      << "x" << frame->height;
    }
}

} // namespace
} // namespace vesk_ui::testing
