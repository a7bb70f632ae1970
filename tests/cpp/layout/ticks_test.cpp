// Tick locator: properties over random intervals of every magnitude, the label format against
// the C library's correctly rounded printf, and inputs that once made the index loop run away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "layout/layout.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

int decimals_in(const std::string& label) {
    const size_t dot = label.find('.');
    return dot == std::string::npos ? 0 : int(label.size() - dot - 1);
}

// The allowed steps are 1, 2, 2.5 and 5 times a power of ten; `tol` is how far a step measured
// between two ticks may be off (the ticks are doubles, spaced in ulps of their magnitude).
bool is_nice_step(double step, double tol) {
    const double p = std::pow(10.0, std::floor(std::log10(step)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (std::fabs(step - m * p) <= 1e-9 * m * p + tol) return true;
    return false;
}

TEST(nice_ticks, properties_over_random_intervals) {
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> magnitude(-300, 300), rel_width(-15, 3), target(0, 14);
    for (int i = 0; i < 100000; ++i) {
        const int e = magnitude(rng);
        const double scale = std::pow(10.0, e);
        double a = (unit(rng) * 2 - 1) * scale;
        const double width = std::pow(10.0, rel_width(rng)) * scale * (0.1 + unit(rng));
        if (i % 4 == 0) a = -width * unit(rng);  // straddles zero
        double b = a + width;
        if (!std::isfinite(b) || b == a) continue;
        if (i % 2) std::swap(a, b);
        const uint64_t max_ticks = (i % 97 == 0) ? 1000 : uint64_t(target(rng));
        const auto ticks = layout::nice_ticks(a, b, max_ticks);
        SCOPED_TRACE(testing::Message() << std::hexfloat << a << " " << b << " " << max_ticks);

        const double lo = std::min(a, b), hi = std::max(a, b), range = hi - lo;
        ASSERT_FALSE(ticks.empty());
        ASSERT_LE(ticks.size(), std::max<uint64_t>(max_ticks, 2));
        const int decimals = decimals_in(ticks[0].label);
        for (size_t j = 0; j < ticks.size(); ++j) {
            const double v = ticks[j].value;
            if (j > 0) {
                ASSERT_LT(ticks[j - 1].value, v);
                ASSERT_NE(ticks[j - 1].label, ticks[j].label);
            }
            // Inside the interval, up to the 1e-9-step tolerance and the 12-digit rounding.
            const double slack = 1e-8 * range + 1e-11 * std::max(std::fabs(lo), std::fabs(hi));
            ASSERT_GE(v, lo - slack);
            ASSERT_LE(v, hi + slack);
            ASSERT_EQ(decimals_in(ticks[j].label), decimals) << ticks[j].label;
            // The label reads back as the value at its precision.
            const double parsed = std::strtod(ticks[j].label.c_str(), nullptr);
            ASSERT_LE(std::fabs(parsed - v), 0.5 * std::pow(10.0, -decimals) + 1e-15 * std::fabs(v))
                << ticks[j].label;
        }
        if (ticks.size() >= 3) {
            const double step = ticks[1].value - ticks[0].value;
            const double ulp = std::max(std::max(std::fabs(lo), std::fabs(hi)) * 0x1p-52,
                                        std::numeric_limits<double>::denorm_min());
            ASSERT_TRUE(is_nice_step(step, 8 * ulp)) << step;
        }
    }
}

// Each of these once looped for ever or asked for astronomically many ticks.
TEST(nice_ticks, runaway_indices_stay_bounded) {
    const struct {
        double vmin, vmax;
        uint64_t max_ticks;
    } cases[] = {
        {1.0, 1.0000000000000002, 7},  // indices near 2^54: k + 1 == k
        {1e17, 1e17 + 64, 7},          // same, at integer magnitude
        {5e-324, 1e-323, 7},           // subnormal range: R / n underflows to zero
        {0, 5e-324, 7},
        {-1e308, 1e308, 7},  // the width overflows: step 1 over 1e308
        {-1.7976931348623157e308, 1.7976931348623157e308, 2},
        {0, 1, 1000000000000},  // absurd target
        {-1e300, 1e300, UINT64_MAX},
    };
    for (const auto& c : cases) {
        const auto ticks = layout::nice_ticks(c.vmin, c.vmax, c.max_ticks);
        EXPECT_GE(ticks.size(), 1u);
        EXPECT_LE(ticks.size(), layout::MAX_TARGET_TICKS + 1);
    }
}

// The interval one step of the index loop cannot cross gives its two bounds, labelled so that
// they can be told apart.
TEST(nice_ticks, unsteppable_interval_gives_distinct_bounds) {
    const auto ticks = layout::nice_ticks(1.0, 1.0000000000000002, 7);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].label, "1.0000000000000000");
    EXPECT_EQ(ticks[1].label, "1.0000000000000002");
    // A step of 1e-19 fits the interval, but its labels stop at 17 decimals and read the same.
    const auto fine = layout::nice_ticks(1e-9, 1.000000001e-9, 10);
    ASSERT_EQ(fine.size(), 2u);
    EXPECT_NE(fine[0].label, fine[1].label);
}

// R / n a hair under a power of ten puts the base a decade low; 10 x base then gave n + 1.
TEST(nice_ticks, count_stays_within_the_target) {
    const auto ticks = layout::nice_ticks(826.0, 1e15, 1000);
    ASSERT_LE(ticks.size(), 1000u);
    EXPECT_EQ(ticks[1].value - ticks[0].value, 2e12);
}

// fixed_label against glibc's printf, which prints the exact binary value correctly rounded
// with ties to even.
TEST(fixed_label, matches_printf_rounding) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> magnitude(-30, 30), decimals(0, 17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    char want[1024];
    for (int i = 0; i < 20000; ++i) {
        const double v = unit(rng) * std::pow(10.0, magnitude(rng));
        const int d = decimals(rng);
        std::snprintf(want, sizeof want, "%.*f", d, v);
        std::string w = want;
        if (w[0] == '-' && w.find_first_not_of("0.", 1) == std::string::npos) w.erase(0, 1);
        ASSERT_EQ(layout::fixed_label(v, d), w) << v << " " << d;
    }
}

TEST(fixed_label, special_values) {
    const struct {
        double v;
        int decimals;
        const char* want;
    } cases[] = {
        {0.125, 2, "0.12"},  // tie goes to even
        {0.375, 2, "0.38"},  // tie goes to even
        {2.5, 0, "2"},
        {-0.0, 1, "0.0"},
        {-0.004, 2, "0.00"},  // reads as zero: no sign
        {-0.006, 2, "-0.01"},
        {1e22, 0, "10000000000000000000000"},
        {1e23, 0, "99999999999999991611392"},  // the exact binary value, no exponent
        {NaN, 2, "NaN"},
        {INF, 2, "inf"},
        {-INF, 0, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(layout::fixed_label(c.v, c.decimals), c.want) << c.v;
}

}  // namespace
