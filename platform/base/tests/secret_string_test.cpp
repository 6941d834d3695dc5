#include "base/secret_string.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SecretString, KeepsTheSecretAcrossCopiesAndMoves)
{
    vesk::SecretString pin("1234");
    vesk::SecretString copy = pin;
    vesk::SecretString moved = std::move(pin);
    EXPECT_EQ(copy.expose(), "1234");
    EXPECT_EQ(moved.expose(), "1234");
    EXPECT_TRUE(pin.empty()); // NOLINT(bugprone-use-after-move): the source is wiped on purpose
}

TEST(SecretString, ClearEmptiesAndAssignReplaces)
{
    vesk::SecretString key("sk-long-enough-to-live-on-the-heap-0123456789");
    key.assign("short");
    EXPECT_EQ(key.expose(), "short");
    key.clear();
    EXPECT_TRUE(key.empty());
}

} // namespace
