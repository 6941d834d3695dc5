// A pane's service worker as its synchronisation sees it: an answer that
// comes while the frame may still wait is taken in that frame; one that
// does not leaves the frame to go on.
#include "panes/shared/service_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace settings::panes {
namespace {

using namespace std::chrono_literals;

// A service call that returns only when the test lets it.
struct HeldCall {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;

    void release()
    {
        {
            std::lock_guard guard(mutex);
            released = true;
        }
        changed.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return released; });
    }
};

TEST(ServiceWorkerAnswer, AQuickAnswerIsTakenInTheFrameThatAsked)
{
    // However loaded the machine, the answer comes within this wait.
    ServiceWorker<int&> worker(30s);
    int shown = 0;
    worker.post([] { return [](int& into) { into = 7; }; });
    EXPECT_TRUE(worker.finish(shown));
    EXPECT_EQ(shown, 7);
    EXPECT_FALSE(worker.busy());
}

TEST(ServiceWorkerAnswer, AHeldServiceLeavesTheFrameToGoOnAndIsTakenLater)
{
    HeldCall call;
    ServiceWorker<int&> worker(1ms);
    int shown = 0;
    worker.post([&] {
        call.wait();
        return [](int& into) { into = 7; };
    });
    EXPECT_FALSE(worker.finish(shown));
    EXPECT_FALSE(worker.finish(shown));
    EXPECT_TRUE(worker.busy());
    EXPECT_EQ(shown, 0);

    call.release();
    ASSERT_TRUE(worker.wait_idle(30s));
    EXPECT_TRUE(worker.finish(shown));
    EXPECT_EQ(shown, 7);
}

} // namespace
} // namespace settings::panes

namespace settings::panes {
namespace {

// A job runs as asked when it was posted, however long it waited behind the
// jobs before it, or at the moment its poster names; the reading after a
// request is an operation of its own, asked when it starts.
TEST(ServiceWorkerAsked, AJobCountsItsTimeFromWhenItWasAsked)
{
    HeldCall first;
    ServiceWorker<> worker;
    std::optional<vesk::AskedClock::time_point> seen_by_second;
    std::optional<vesk::AskedClock::time_point> seen_by_named;
    worker.post([&] {
        first.wait();
        return ServiceWorker<>::Finish{};
    });
    const auto posted = vesk::AskedClock::now();
    worker.post([&] {
        seen_by_second = vesk::operation_asked_at();
        return ServiceWorker<>::Finish{};
    });
    const auto named = posted - std::chrono::seconds(3);
    worker.post(
        [&] {
            seen_by_named = vesk::operation_asked_at();
            return ServiceWorker<>::Finish{};
        },
        named);
    const auto released = vesk::AskedClock::now();
    first.release();
    ASSERT_TRUE(worker.wait_idle(std::chrono::seconds(30)));
    ASSERT_TRUE(seen_by_second);
    EXPECT_GE(*seen_by_second, posted);
    EXPECT_LT(*seen_by_second, released) << "the wait behind the first job was not counted";
    EXPECT_EQ(seen_by_named, named);

    std::optional<vesk::AskedClock::time_point> at_call;
    std::optional<vesk::AskedClock::time_point> at_read;
    request_then_read(
        worker, 0, [&](int) { return (at_call = vesk::operation_asked_at(), true); },
        [&](int) { return (at_read = vesk::operation_asked_at(), true); }, [](bool) {}, [](bool) {}, named);
    ASSERT_TRUE(worker.wait_idle(std::chrono::seconds(30)));
    EXPECT_EQ(at_call, named);
    ASSERT_TRUE(at_read);
    EXPECT_GT(*at_read, named);
}

} // namespace
} // namespace settings::panes
