// The interface-thread check: a blocking call on the marked thread ends the
// process with the call's name; unmarked threads are never refused.

#include <thread>

#include <gtest/gtest.h>

#include "base/interface_thread.hpp"

namespace {

#ifndef NDEBUG
TEST(InterfaceThreadDeathTest, ABlockingCallOnTheMarkedThreadEndsTheProcessWithItsName)
{
    // The threadsafe style runs the test binary again for the child process instead of going on
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The mark is set in the child process, so the thread running the tests stays unmarked. The
    // expected message joins the call's name and its detail with a space.
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark mark;
            vesk::refuse_on_interface_thread("bounded_command::run", "wpctl");
        },
        "bounded_command::run wpctl would block the interface thread");
}

// The same check for the separate file access entry point, whose message names the path.
TEST(InterfaceThreadDeathTest, AFileAccessOnTheMarkedThreadEndsTheProcessWithItsName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark mark;
            vesk::refuse_file_access_on_interface_thread("atomic_file::write", "/tmp/x");
        },
        "atomic_file::write /tmp/x would block the interface thread");
}
#endif

TEST(InterfaceThread, OnlyTheMarkedThreadWhileMarkedIsTheInterfaceThread)
{
    EXPECT_FALSE(vesk::on_interface_thread());
    {
        vesk::InterfaceThreadMark outer;
        {
            vesk::InterfaceThreadMark inner;
            EXPECT_TRUE(vesk::on_interface_thread());
        }
        EXPECT_TRUE(vesk::on_interface_thread()) << "an inner mark ended the outer one";
        // Starts as true, so the check after the join fails unless the worker really stored false.
        bool elsewhere = true;
        std::thread([&] {
            elsewhere = vesk::on_interface_thread();
            // A worker may block.
            vesk::refuse_on_interface_thread("a worker's call");
        }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(vesk::on_interface_thread());
    // Coming back from this call is the check itself: once the outer mark has ended, the thread
    // may block again.
    vesk::refuse_on_interface_thread("a test's own call");
}

} // namespace
