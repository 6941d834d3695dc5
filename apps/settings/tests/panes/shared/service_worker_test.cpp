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
