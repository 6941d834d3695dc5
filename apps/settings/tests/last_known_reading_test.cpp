// A service read kept for the catalogue: `get` answers at once with the last
// answer and reads again once it is old by the given clock; `fresh` waits,
// bounded, for a read begun after it asked, and answers none when the
// service holds its read past the bound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "last_known_reading.hpp"

namespace settings {
namespace {

using namespace std::chrono_literals;

// A service whose reads wait until the test lets them go; each answers how
// many reads began before it.
struct HeldService {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int begun = 0;

    int read()
    {
        std::unique_lock lock(mutex);
        const int mine = ++begun;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
        return mine;
    }
    void hold(bool on)
    {
        {
            std::lock_guard lock(mutex);
            held = on;
        }
        changed.notify_all();
    }
    bool wait_begun(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return begun >= count; });
    }
};

struct Released {
    std::shared_ptr<HeldService> service;
    ~Released() { service->hold(false); }
};

TEST(LastKnownReading, FreshWaitsForAReadBegunAfterItAsked)
{
    auto service = std::make_shared<HeldService>();
    Released released{service};
    LastKnownReading<int> reading([service] { return service->read(); }, 0);
    EXPECT_EQ(reading.fresh(30s), 1);
    EXPECT_EQ(reading.fresh(30s), 2);

    // A read that began before the ask is not its answer: the one begun
    // after it is.
    service->hold(true);
    (void)reading.ask();
    ASSERT_TRUE(service->wait_begun(3));
    const auto late = reading.ask();
    service->hold(false);
    EXPECT_EQ(reading.answer(late, std::chrono::steady_clock::now() + 30s), 4);
}

TEST(LastKnownReading, AHeldReadAnswersNoneInTimeAndGetKeepsTheLastAnswer)
{
    auto service = std::make_shared<HeldService>();
    Released released{service};
    LastKnownReading<int> reading([service] { return service->read(); }, 0);
    ASSERT_EQ(reading.fresh(30s), 1);
    service->hold(true);
    EXPECT_EQ(reading.fresh(20ms), std::nullopt);
    EXPECT_TRUE(reading.reading());
    EXPECT_EQ(reading.get(), 1);
}

TEST(LastKnownReading, GetReadsAgainOnceTheLastAnswerIsOldByItsClock)
{
    auto service = std::make_shared<HeldService>();
    Released released{service};
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    LastKnownReading<int> reading([service] { return service->read(); }, 0, 2s, [now] { return *now; });
    EXPECT_EQ(reading.get(), 0);
    const auto first = reading.fresh(30s);
    ASSERT_TRUE(first);
    // Within the interval nothing is read again.
    *now += 1s;
    EXPECT_EQ(reading.get(), *first);
    EXPECT_EQ(service->begun, *first);
    *now += 1500ms;
    EXPECT_EQ(reading.get(), *first);
    EXPECT_TRUE(service->wait_begun(*first + 1));
    const auto next = reading.fresh(30s);
    ASSERT_TRUE(next);
    EXPECT_GT(*next, *first);
    EXPECT_EQ(reading.get(), *next);
}

} // namespace
} // namespace settings
