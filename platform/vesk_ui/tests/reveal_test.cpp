/*
 * Checks when a RevealRequest counts as outstanding, a state shared by the whole process and read
 * through any_outstanding. A wanted request joins it with laid_out and leaves it by being taken,
 * replaced or destroyed.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "vesk_ui/reveal.hpp"

// A request to be seen that is never withdrawn would make every scroll area
// walk its content at every frame for the rest of the process.
namespace vesk_ui::reveal_test {
namespace {

TEST(RevealRequest, IsOutstandingFromItsLayoutUntilTakenOrGone)
{
    // The state is shared, so a request left over from elsewhere would spoil the checks below.
    ASSERT_FALSE(RevealRequest::any_outstanding());
    struct Case {
        const char* what;
        void (*end)(std::vector<RevealRequest>&);
    };
    const Case cases[] = {
        {"taken", [](std::vector<RevealRequest>& held) { EXPECT_TRUE(held.front().take()); }},
        {"dropped", [](std::vector<RevealRequest>& held) { held.clear(); }},
        {"moved, then dropped",
         [](std::vector<RevealRequest>& held) {
             // The request now lives in this local, so clearing the vector must not withdraw it;
             // the end of the function does.
             RevealRequest moved = std::move(held.front());
             held.clear();
             EXPECT_TRUE(RevealRequest::any_outstanding()) << "the moved request went with the old place";
         }},
        {"replaced", [](std::vector<RevealRequest>& held) { held.front() = RevealRequest(false); }},
    };
    for (const auto& c : cases) {
        std::vector<RevealRequest> held;
        held.emplace_back(true);
        EXPECT_FALSE(RevealRequest::any_outstanding()) << c.what << ": out before it has a place";
        held.front().laid_out();
        // A second layout must not count the request twice, or one withdrawal would leave it
        // outstanding.
        held.front().laid_out();
        EXPECT_TRUE(RevealRequest::any_outstanding()) << c.what;
        c.end(held);
        EXPECT_FALSE(RevealRequest::any_outstanding()) << c.what;
    }
    RevealRequest unwanted(false);
    unwanted.laid_out();
    EXPECT_FALSE(RevealRequest::any_outstanding());
    EXPECT_FALSE(unwanted.take());
}

TEST(RevealRequest, ACopyIsOutstandingOnlyOnceItHasAPlaceOfItsOwn)
{
    RevealRequest first(true);
    first.laid_out();
    {
        // The copy is still wanted but has not been laid out, so taking the first leaves nothing
        // outstanding.
        RevealRequest copy(first);
        EXPECT_TRUE(first.take());
        EXPECT_FALSE(RevealRequest::any_outstanding());
        copy.laid_out();
        EXPECT_TRUE(RevealRequest::any_outstanding());
    }
    EXPECT_FALSE(RevealRequest::any_outstanding());
}

} // namespace
} // namespace vesk_ui::reveal_test
