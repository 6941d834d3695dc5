#include "base/result.hpp"

#include <gtest/gtest.h>

namespace {

vesk::Result<int> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return vesk::fail(std::string("not a digit: ") + c);
    return c - '0';
}

vesk::Result<int> sum_two(char a, char b)
{
    int x = VESK_TRY(parse_digit(a));
    int y = VESK_TRY(parse_digit(b));
    return x + y;
}

TEST(Result, TryPassesValuesAndReturnsTheFirstError)
{
    EXPECT_EQ(sum_two('3', '4').value(), 7);
    auto bad = sum_two('3', 'x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "not a digit: x");
    EXPECT_EQ(sum_two('y', 'x').error().text, "not a digit: y");
}

} // namespace
