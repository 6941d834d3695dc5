// A service read kept for the catalogue: `get` answers at once with the last
// answer and reads again once it is old by the given clock; `answer_since`
// answers a caller's query without waiting; `fresh` waits, bounded, for a
// read begun after it asked (never on the interface thread), and answers
// none when the service holds its read past the bound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/interface_thread.hpp"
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

// What a caller's query asks: never a wait. A read begun since the query
// arrived is asked for and calls back once it is in; a read begun before
// it is no answer to it, and keeps the service busy for a query that came
// after it began.
TEST(LastKnownReading, AnswerSinceAsksAndCallsBackWithoutWaiting)
{
    auto service = std::make_shared<HeldService>();
    Released released{service};
    LastKnownReading<int> reading([service] { return service->read(); }, 0);
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    auto woken = [&] {
        std::lock_guard lock(mutex);
        ++calls;
        called.notify_all();
    };

    service->hold(true);
    const auto arrived = std::chrono::steady_clock::now();
    EXPECT_EQ(reading.answer_since(arrived, woken), std::nullopt);
    ASSERT_TRUE(service->wait_begun(1));
    // Asked again before it answered: the same read, no second one.
    EXPECT_EQ(reading.answer_since(arrived, woken), std::nullopt);
    EXPECT_FALSE(reading.busy_from_before(arrived));
    const auto after = std::chrono::steady_clock::now();
    EXPECT_TRUE(reading.busy_from_before(after));

    service->hold(false);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(called.wait_for(lock, 30s, [&] { return calls == 2; }));
    }
    EXPECT_EQ(reading.answer_since(arrived, woken), 1);
    EXPECT_EQ(reading.answered_since(arrived), 1);
    EXPECT_EQ(reading.answered_since(after), std::nullopt);
    EXPECT_EQ(service->begun, 1);
}

#ifndef NDEBUG
TEST(LastKnownReadingDeathTest, WaitingOnTheInterfaceThreadFailsLoudly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LastKnownReading<int> reading([] { return 1; }, 0);
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark mark;
            (void)reading.fresh(30s);
        },
        "waiting for a service reading would block the interface thread");
}
#endif

} // namespace
} // namespace settings
