// Ends a test process as soon as its tests have run and been reported.
// Panes leave a worker detached on a service call that may never return;
// exit() would then tear down static objects under a worker still inside a
// library, and a process whose tests all passed would crash on its way out.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace vesk::testing {
void remove_private_test_home();
}  // namespace vesk::testing

namespace {

class ExitAfterRun : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override
    {
        vesk::testing::remove_private_test_home();
        std::fflush(nullptr);
        std::_Exit(unit.Passed() ? 0 : 1);
    }
};

// Appended before GoogleTest adds its printers; listeners hear the end of
// the program in reverse order, so the report is out before this runs.
const bool exit_after_run_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ExitAfterRun);
    return true;
}();

}  // namespace
