/*
 * Checks the binning kernels: the clamping double-to-uint64 conversion, exact bin counts from the
 * one- and two-dimensional histograms on inputs large enough to be split into chunks, and that
 * hexbin rejects an impossible lattice size with a Memory error before any size arithmetic can
 * wrap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernels/kernels.h"
#include "kernels/numeric_p.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr uint64_t U64_MAX = std::numeric_limits<uint64_t>::max();

TEST(saturating_u64, table) {
    constexpr struct {
        double in;
        uint64_t want;
    } cases[] = {
        {NaN, 0},
        {-1.0, 0},
        {-Inf, 0},
        {0.0, 0},
        {2.999, 2},
        {3.0, 3},
        {1e300, U64_MAX},
        {Inf, U64_MAX},
        {18446744073709551616.0, U64_MAX},
        {9007199254740992.0, 9007199254740992ull},
    };
    for (const auto& c : cases) EXPECT_EQ(kernels::saturating_u64(c.in), c.want) << c.in;
}

// Big enough for the chunked path: i * 37 mod 1000 visits every residue equally often, so each
// of 100 bins over [0, 1000) holds exactly 1e6 / 100 values, whatever the chunking.
TEST(histogram, chunked_counts_are_exact) {
    std::vector<double> values(1'000'000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i * 37 % 1000) + 0.5;
    values[5] = NaN;  // replaces one value of bin 18 (5 * 37 = 185)
    auto h = kernels::histogram(values, 100, kernels::Range{0.0, 1000.0}, false);
    ASSERT_TRUE(h);
    // Each residue appears 1000 times and each 10-wide bin holds ten residues, giving 10000; the
    // NaN at index 5 removed 185.5 from bin 18, so that bin alone has 9999.
    for (size_t b = 0; b < 100; ++b) EXPECT_EQ(h->counts[b], b == 18 ? 9999.0 : 10000.0) << b;
    EXPECT_EQ(h->edges[100], 1000.0);
}

TEST(hist2d, chunked_counts_are_exact) {
    std::vector<double> xs(400'000), ys(400'000);
    for (size_t i = 0; i < xs.size(); ++i) {
        xs[i] = static_cast<double>(i % 4) + 0.5;       // 4 columns over [0, 4)
        // The pattern repeats every 20 elements and covers each of the 4 x 5 cells once, so 400000
        // / 20 gives 20000 per cell.
        ys[i] = static_cast<double>(i / 4 % 5) + 0.25;  // 5 rows over [0, 5)
    }
    auto g = kernels::hist2d(xs, ys, 4, 5, 0.0, 4.0, 0.0, 5.0);
    ASSERT_TRUE(g);
    for (double c : *g) EXPECT_EQ(c, 20000.0);
}

TEST(hexbin, guard_runs_before_lattice_sizes_can_wrap) {
    auto r = kernels::hexbin({}, {}, U64_MAX, 0, 1, 0, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Memory);
}

}  // namespace
