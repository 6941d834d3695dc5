// Fails the running test when the toolkit's test harness or real loop sent
// input that reached no widget (vesk_ui/testing/input_reach.hpp): a click on
// a row below the fold, a key while nothing has the focus. The toolkit calls
// this when the program defines it, and panics where none does.
#include <gtest/gtest.h>

extern "C" void vesk_test_input_missed(const char* what)
{
    ADD_FAILURE() << "test input missed: " << what;
}
