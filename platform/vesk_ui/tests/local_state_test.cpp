/*
 * Checks a value cell shared between its copies and the wake handle that goes with it. A
 * publication replaces the value and raises a generation counter by one, or is refused and leaves
 * both as they were; closing the handle or reaching the largest counter value causes a refusal.
 * The handle tests cover waiting for a wake from another thread, a deadline and a close.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "vesk_ui/local_state.hpp"

using namespace vesk_ui;

TEST(LocalStateCell, PublishRaisesTheGenerationAndCopiesShareTheCell)
{
    LocalState<std::string> cell(std::string(""));
    LocalState<std::string> copy = cell;
    EXPECT_EQ(cell.generation(), 0u);

    auto first = copy.publish("wifi");
    // Publishing an equal value still counts: the generation goes to 2, as it numbers publications
    // and not changes.
    auto second = copy.publish("wifi");
    EXPECT_TRUE(first.published);
    EXPECT_EQ(first.generation, 1u);
    EXPECT_EQ(second.generation, 2u);
    EXPECT_EQ(cell.get(), "wifi");
    EXPECT_EQ(cell.generation(), 2u);
    EXPECT_TRUE(cell.same_cell(copy));
}

TEST(LocalStateCell, RefusedPublicationChangesNothing)
{
    LocalState<std::uint8_t> selection(255);
    selection.publish(3);
    selection.wake_handle().close();

    auto refused = selection.publish(7);
    EXPECT_FALSE(refused.published);
    // A refusal reports the generation still in force, that of the value 3.
    EXPECT_EQ(refused.generation, 1u);
    EXPECT_EQ(selection.get(), 3);
    EXPECT_EQ(selection.generation(), 1u);
}

TEST(LocalStateCell, GenerationNeverWraps)
{
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // Starting one short of the maximum leaves room for exactly one publication; the next is
    // refused instead of wrapping to 0.
    auto near_end = LocalState<int>::with_generation_for_testing(1, max - 1);
    auto last = near_end.publish(2);
    EXPECT_TRUE(last.published);
    EXPECT_EQ(last.generation, max);

    auto refused = near_end.publish(3);
    EXPECT_FALSE(refused.published);
    EXPECT_EQ(refused.generation, max);
    EXPECT_EQ(near_end.get(), 2);
    EXPECT_EQ(near_end.generation(), max);
}

namespace {

// A value whose assignment fails on demand, as a copy that runs out of
// memory would.
struct Fragile {
    int value = 0;
    bool explode_on_assign = false;

    Fragile() = default;
    explicit Fragile(int v, bool explode = false) : value(v), explode_on_assign(explode) {}
    // Copy construction carries the flag along without throwing, so the value can be handed to
    // publish and fails only when it is assigned.
    Fragile(const Fragile&) = default;
    Fragile& operator=(const Fragile& other)
    {
        // Checked before the value is touched, so a failed assignment leaves the target unchanged.
        // The move assignment behaves the same, so the test holds whichever one publish uses.
        if (other.explode_on_assign)
            throw std::runtime_error("assignment failed");
        value = other.value;
        return *this;
    }
    Fragile& operator=(Fragile&& other)
    {
        if (other.explode_on_assign)
            throw std::runtime_error("assignment failed");
        value = other.value;
        return *this;
    }
};

} // namespace

TEST(LocalStateCell, FailedWriterDoesNotStopReadersOrWriters)
{
    LocalState<Fragile> cell(Fragile(1));
    EXPECT_THROW(cell.publish(Fragile(2, true)), std::runtime_error);
    EXPECT_EQ(cell.generation(), 0u);

    // The lock was released while unwinding: a reader on another thread and
    // a later writer both go on.
    int seen = -1;
    std::thread reader([&] { seen = cell.get().value; });
    reader.join();
    EXPECT_EQ(seen, 1);
    auto next = cell.publish(Fragile(5));
    EXPECT_TRUE(next.published);
    // The failed attempt used up no generation, so this is the first.
    EXPECT_EQ(next.generation, 1u);
    EXPECT_EQ(cell.get().value, 5);
}

TEST(WakeHandleLoop, WakeFromAnotherThreadEndsTheWait)
{
    WakeHandle handle;
    int notified = 0;
    handle.set_notifier([&] { ++notified; });
    // Read before the worker starts: a wake that comes before the wait then already differs from
    // this count, and the wait returns instead of missing it.
    std::uint64_t seen = handle.wake_count();
    std::thread worker([copy = handle] { copy.wake(); });
    std::uint64_t after = handle.wait(seen, std::nullopt);
    // notified is a plain int written by the worker, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(after, seen + 1);
    EXPECT_EQ(notified, 1);
}

TEST(WakeHandleLoop, WaitEndsAtTheDeadlineOrWhenClosed)
{
    WakeHandle handle;
    auto seen = handle.wake_count();
    EXPECT_EQ(handle.wait(seen, std::chrono::steady_clock::now()), seen);

    handle.close();
    // There is no deadline here, so only the close can end this wait; the count it returns has not
    // moved.
    EXPECT_EQ(handle.wait(seen, std::nullopt), seen);
    handle.wake();
    EXPECT_EQ(handle.wake_count(), seen);
    EXPECT_FALSE(handle.authorize_publication());
}
