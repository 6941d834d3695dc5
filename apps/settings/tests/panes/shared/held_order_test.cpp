// How a live list is ordered while the pointer is on it and after it left.
#include "panes/shared/held_order.hpp"

#include <gtest/gtest.h>

namespace settings::panes {
namespace {

using Names = std::vector<std::string>;

// These rows are their own identity; the reference returned is to the caller's string, so nothing
// is copied.
const std::string& itself(const std::string& name) { return name; }

TEST(HeldOrder, KeepsTheRowsShownWhileThePointerIsOnTheListAndTakesTheNewOrderOnceItLeft)
{
    struct Case {
        const char* what;
        Names shown;
        Names incoming;
        Names held;
    };
    const Case cases[] = {
        {"a row that moved up stays", {"a", "b", "c"}, {"c", "a", "b"}, {"a", "b", "c"}},
        {"a new row comes last", {"a", "b"}, {"n", "b", "a"}, {"a", "b", "n"}},
        {"a row gone leaves at once", {"a", "b", "c"}, {"c", "a"}, {"a", "c"}},
    };
    for (const auto& c : cases) {
        HeldOrder order;
        // The first arrange records the rows shown, which the later hold is measured against.
        EXPECT_EQ(order.arrange(c.shown, itself), c.shown) << c.what;
        EXPECT_FALSE(order.released()) << c.what << ": nothing was held";
        order.pointer_on().publish(true);
        // For shown a, b and incoming n, b, a, the known rows keep their places and n is appended:
        // a, b, n.
        EXPECT_EQ(order.arrange(c.incoming, itself), c.held) << c.what;
        EXPECT_FALSE(order.released()) << c.what << ": the pointer is still on the list";
        order.pointer_on().publish(false);
        // True once after the pointer leaves, then false again; the next arrange gives the
        // incoming order n, b, a.
        EXPECT_TRUE(order.released()) << c.what;
        EXPECT_FALSE(order.released()) << c.what << ": released once";
        EXPECT_EQ(order.arrange(c.incoming, itself), c.incoming) << c.what;
    }
}

} // namespace
} // namespace settings::panes
