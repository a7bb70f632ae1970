/*
 * Checks that the colour mapper's batch index conversion gives the same entries as converting one
 * value at a time, across linear, log, symlog and logit norms and degenerate limits, plus a few
 * values worked by hand. Values with no colour come back as the transparent index from the batch
 * path and as an empty result from the single-value path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/scales.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr uint16_t CLEAR = core::ColorMapper::TRANSPARENT_INDEX;

// Sizes the output to the input so the batch call writes one index per value.
std::vector<uint16_t> indices(const core::ColorMapper& m, const std::vector<double>& v) {
    std::vector<uint16_t> out(v.size());
    m.indices(v, out);
    return out;
}

TEST(colormapper_indices, hand_worked_values) {
    // All-zero table: only indices are checked, so its contents never matter.
    const std::vector<uint8_t> lut(1024);
    // t * 255 in float32: 0.5 -> 127.5 rounds away from zero; 127.49 stays at 127.
    const auto lin = core::ColorMapper::make(lut, "linear", 0.0, 1.0);
    EXPECT_EQ(indices(lin, {NaN, Inf, -Inf, -3.0, 0.0, 0.5, 127.49 / 255, 1.0, 9.0}),
              (std::vector<uint16_t>{CLEAR, CLEAR, CLEAR, 0, 0, 128, 127, 255, 255}));
    // log10 between 1 and 100: 10 is the middle.
    const auto log = core::ColorMapper::make(lut, "log", 1.0, 100.0);
    // log10(10) = 1 is half of log10(100) = 2, so 0.5 * 255 = 127.5 rounds to 128.
    EXPECT_EQ(indices(log, {-1.0, 0.0, 1.0, 10.0, 100.0, 1e9}),
              (std::vector<uint16_t>{CLEAR, CLEAR, 0, 128, 255, 255}));
    // vmin <= 0 under log: lo is NaN, so every positive value gets entry 0.
    const auto bad = core::ColorMapper::make(lut, "log", 0.0, 10.0);
    EXPECT_EQ(indices(bad, {0.001, 5.0, 1e6, -1.0}), (std::vector<uint16_t>{0, 0, 0, CLEAR}));
}

TEST(colormapper_indices, agree_with_index_of_for_every_scale) {
    const std::vector<uint8_t> lut(1024);
    std::mt19937_64 rng(3);
    std::normal_distribution<double> dist(0.3, 2.0);
    std::vector<double> v(20000);
    for (double& x : v) x = dist(rng);
    // Fixed edge values at the front make every norm and range meet NaN, infinity, negative zero
    // and both ends of the unit range.
    v[0] = NaN, v[1] = Inf, v[2] = -0.0, v[3] = 0.5, v[4] = 1.0;
    for (const char* norm : {"linear", "log", "symlog", "symlog:0.5", "logit", "bogus"}) {
        // Equal limits and a NaN vmin exercise degenerate ranges alongside normal ones.
        for (auto [vmin, vmax] : {std::pair{0.0, 1.0}, {-2.0, 3.0}, {1.0, 1.0}, {NaN, 1.0}}) {
            const auto m = core::ColorMapper::make(lut, norm, vmin, vmax);
            const auto got = indices(m, v);
            for (size_t i = 0; i < v.size(); ++i) {
                const auto want = m.index_of(v[i]);
                // An empty result from the single-value path must match the transparent index from
                // the batch path.
                ASSERT_EQ(got[i], want ? *want : CLEAR) << norm << " v=" << v[i];
            }
        }
    }
}

}  // namespace
