/*
 * Checks that base::checked_mul and checked_add give nullopt when the result wraps and the exact
 * value otherwise, including an empty product and a zero factor.
 */
#include "base/checked.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Checked, ProductsThatWrapAreAbsent) {
    constexpr size_t big = size_t{1} << 31;
    EXPECT_EQ(base::checked_mul({big, big, 4}), std::nullopt);  // 2^64 wraps to 0
    EXPECT_EQ(base::checked_mul({big, big}), size_t{1} << 62);
    EXPECT_EQ(base::checked_mul({}), 1u);
    EXPECT_EQ(base::checked_mul({0, std::numeric_limits<size_t>::max(), 3}), 0u);
    EXPECT_EQ(base::checked_add(std::numeric_limits<size_t>::max(), 1), std::nullopt);
    EXPECT_EQ(base::checked_add(2, 3), 5u);
}
