/*
 * Checks that the time an operation was asked for is held per thread and per scope. The innermost
 * AskedAt applies, its end brings back the outer one, and with no mark in force the two queries
 * give an empty value and -1.
 */
#include "base/asked_at.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(AskedAt, MarksNestAndEndWithTheirScope)
{
    EXPECT_FALSE(operation_asked_at());
    EXPECT_EQ(program_asked_at_nanoseconds(), -1);
    const auto first = AskedClock::now();
    {
        AskedAt outer(first);
        EXPECT_EQ(operation_asked_at(), first);
        {
            AskedAt inner(first + std::chrono::seconds(1));
            EXPECT_EQ(operation_asked_at(), first + std::chrono::seconds(1));
        }
        EXPECT_EQ(operation_asked_at(), first);
        EXPECT_EQ(program_asked_at_nanoseconds(),
                  std::chrono::duration_cast<std::chrono::nanoseconds>(first.time_since_epoch()).count());
        // Another thread runs an operation of its own.
        std::thread([] { EXPECT_FALSE(operation_asked_at()); }).join();
    }
    EXPECT_FALSE(operation_asked_at());
}

} // namespace
} // namespace vesk
