#include "base/numfmt.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include <gtest/gtest.h>


namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Expected strings worked by hand from the exact binary value of each double.
constexpr struct {
    double v;
    const char* want;
} FIXED3_CASES[] = {
    {0.0, "0.000"},
    {-0.0, "-0.000"},
    {0.0004, "0.000"},
    {-0.0004, "-0.000"},
    {0.0625, "0.062"},    // exact tie: to even
    {0.1875, "0.188"},    // exact tie: to even (upwards)
    {-2.5e-3, "-0.003"},  // 0.0025 is slightly above the tie in binary
    {0.0005, "0.001"},    // likewise slightly above
    {1.0005, "1.000"},    // slightly below
    {640.0, "640.000"},
    {-12345.6789, "-12345.679"},
    {4503599627370.4965, "4503599627370.496"},  // near 2^52 / 1000: exact digits of the double
    {1e20, "100000000000000000000.000"},
    {5e-324, "0.000"},
    {-5e-324, "-0.000"},
    {NaN, "NaN"},
    {-NaN, "NaN"},
    {INF, "inf"},
    {-INF, "-inf"},
};

TEST(fixed3, hand_cases) {
    for (const auto& c : FIXED3_CASES) EXPECT_EQ(core::fixed3(c.v), c.want) << c.v;
}

TEST(fixed3, largest_value_has_all_its_digits) {
    const std::string s = core::fixed3(DBL_MAX);
    EXPECT_EQ(s.size(), 309u + 4u);
    EXPECT_EQ(s.substr(0, 6), "179769");
    EXPECT_EQ(s.substr(s.size() - 4), ".000");
    EXPECT_EQ(core::fixed3(-DBL_MAX)[0], '-');
}

// glibc's printf rounds the exact binary value with ties to even: an independent oracle. The
// draws cover every magnitude, plus values placed right at and beside the half-thousandths where
// the fast path must hand over to the exact one.
TEST(fixed3, matches_printf_on_seeded_random_values) {
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-30, 60);
    std::uniform_int_distribution<int64_t> k(-2'000'000'000, 2'000'000'000);
    char want[400];
    for (int i = 0; i < 200000; ++i) {
        double v;
        switch (i % 4) {
            case 0:
                v = std::ldexp(mant(rng), expo(rng));
                break;
            case 1:
                v = (double(k(rng)) + 0.5) / 1000.0;
                break;
            case 2:
                v = std::nextafter((double(k(rng)) + 0.5) / 1000.0, INF);
                break;
            default:
                v = std::nextafter((double(k(rng)) + 0.5) / 1000.0, -INF);
                break;
        }
        std::snprintf(want, sizeof want, "%.3f", v);
        ASSERT_EQ(core::fixed3(v), want) << std::hexfloat << v;
    }
}

constexpr struct {
    double v;
    const char* want;
} SHORTEST_CASES[] = {
    {640.0, "640"},
    {480.5, "480.5"},
    {0.1, "0.1"},
    {-0.0, "-0"},
    {1e21, "1000000000000000000000"},
    {1.5e-7, "0.00000015"},
    {1152921504606846976.0, "1152921504606847000"},  // 2^60: shortest digits, then zeros
    {NaN, "NaN"},
    {-INF, "-inf"},
};

TEST(shortest, hand_cases) {
    for (const auto& c : SHORTEST_CASES) EXPECT_EQ(core::shortest(c.v), c.want) << c.v;
    std::string s;
    core::append_shortest(s, 12.3f);  // the float's own shortest digits, not its widened value
    EXPECT_EQ(s, "12.3");
}

TEST(shortest, reads_back_on_seeded_random_values) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-60, 80);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::ldexp(mant(rng), expo(rng));
        const std::string s = core::shortest(v);
        ASSERT_EQ(s.find_first_of("eE"), std::string::npos) << s;
        ASSERT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
        // As many significant digits as the fewest that %.*e needs to read back.
        std::string digits;
        for (char c : s)
            if (c >= '0' && c <= '9') digits += c;
        digits.erase(0, digits.find_first_not_of('0'));
        digits.erase(digits.find_last_not_of('0') + 1);
        int fewest = 1;
        char buf[64];
        for (; fewest < 17; ++fewest) {
            std::snprintf(buf, sizeof buf, "%.*e", fewest - 1, v);
            if (std::strtod(buf, nullptr) == v) break;
        }
        ASSERT_EQ(int(digits.size()), fewest) << s;
    }
}

}  // namespace
