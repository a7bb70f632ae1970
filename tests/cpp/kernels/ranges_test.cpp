#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "kernels/kernels.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The scans visit lanes and chunks out of element order; these references visit the elements
// one by one with strict comparisons, so the first of equal values (-0.0, +0.0) stays.
struct Ref {
    double lo = Inf, hi = -Inf;
    bool any = false;
    void add(double v) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        any = true;
    }
};

bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

void expect_range(std::optional<kernels::Range> got, const Ref& want, const char* what) {
    ASSERT_EQ(got.has_value(), want.any) << what;
    if (!want.any) return;
    EXPECT_TRUE(same(got->lo, want.lo)) << what << " lo " << got->lo << " want " << want.lo;
    EXPECT_TRUE(same(got->hi, want.hi)) << what << " hi " << got->hi << " want " << want.hi;
}

// Random arrays mixing ordinary values with NaN, infinities, signed zeros, huge values (whose
// sums overflow) and subnormals, at lengths around the vector width, the tail and the size at
// which the scans split between workers.
std::vector<double> mixed(size_t n, std::mt19937_64& rng, bool nonnegative_zeros_late) {
    std::uniform_int_distribution<int> kind(0, 15);
    std::normal_distribution<double> normal(0.0, 100.0);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        switch (kind(rng)) {
            case 0: v[i] = NaN; break;
            case 1: v[i] = Inf; break;
            case 2: v[i] = -Inf; break;
            case 3: v[i] = 1.7e308; break;
            case 4: v[i] = -1.7e308; break;
            case 5: v[i] = 4.9e-324; break;
            default: v[i] = normal(rng);
        }
    }
    if (nonnegative_zeros_late) {
        // Zeros are the minimum of the finite values, +0.0 first only after a while.
        for (double& x : v)
            if (std::isfinite(x)) x = std::fabs(x);
        if (n > 3) {
            v[n / 2] = 0.0;
            v[n - 1] = -0.0;
            v[n / 3] = -0.0;
        }
    }
    return v;
}

TEST(range_scans, match_element_order_reference) {
    std::mt19937_64 rng(7);
    for (size_t n : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 33, 1000, 131071, 131072, 400003}) {
        for (bool zeros : {false, true}) {
            const auto v = mixed(n, rng, zeros);
            const auto d = mixed(n, rng, !zeros);

            Ref data, positive, two, one;
            for (double x : v) {
                if (std::isfinite(x)) data.add(x);
                if (std::isfinite(x) && x > 0) positive.add(x);
            }
            for (size_t i = 0; i < n; ++i) {
                const double below = v[i] - d[i], above = v[i] + d[i];
                if (std::isfinite(below)) two.add(below);
                if (std::isfinite(above)) two.add(above);
                if (std::isfinite(above)) one.add(above);
            }
            SCOPED_TRACE(testing::Message() << "n=" << n << " zeros=" << zeros);
            expect_range(kernels::data_range(v), data, "data_range");
            expect_range(kernels::positive_range(v), positive, "positive_range");
            expect_range(kernels::offset_range(v, d, true), two, "offset_range two-sided");
            expect_range(kernels::offset_range(v, d, false), one, "offset_range one-sided");

            Ref px, py;
            for (size_t i = 0; i < n; ++i)
                if (std::isfinite(v[i]) && std::isfinite(d[i])) px.add(v[i]), py.add(d[i]);
            const auto pr = kernels::paired_range(v, d);
            ASSERT_EQ(pr.has_value(), px.any);
            if (pr) {
                expect_range(pr->x, px, "paired_range x");
                expect_range(pr->y, py, "paired_range y");
            }
        }
    }
}

// A zero bound takes the sign of the first zero in element order, even when that zero sits in
// a later lane or chunk than a zero of the other sign.
TEST(range_scans, zero_bounds_keep_the_first_sign) {
    for (size_t n : {5, 64, 300000}) {
        for (bool negative_first : {false, true}) {
            std::vector<double> v(n, 1.0);
            v[n - 1] = negative_first ? 0.0 : -0.0;
            v[n / 2 + 1] = negative_first ? -0.0 : 0.0;
            const auto r = kernels::data_range(v);
            ASSERT_TRUE(r);
            EXPECT_EQ(std::signbit(r->lo), negative_first) << n;
            for (double& x : v) x = -x;
            const auto s = kernels::data_range(v);
            ASSERT_TRUE(s);
            EXPECT_EQ(std::signbit(s->hi), !negative_first) << n;
        }
    }
}

}  // namespace
