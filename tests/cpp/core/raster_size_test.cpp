#include "core/raster_size.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Sizes worked by hand from the rule: t = device * dpi / 72 per axis.
constexpr struct {
    uint32_t w, h;
    double dw, dh, dpi;
    uint32_t want_w, want_h;
} SIZE_CASES[] = {
    {10, 10, 300, 300, 200, 833, 833},          // enlarged: 300 * 200 / 72 = 833.3
    {4000, 4000, 72, 72, 72, 72, 72},           // reduced to device resolution
    {1, 256, 20, 300, 200, 1, 833},             // a 1-pixel strip keeps its width
    {8000, 8000, 2880, 2880, 200, 4000, 4000},  // 8000 x 8000 capped at 16 megapixels
    {700, 600, 600, 500, 200, 700, 600},        // a pixel per point or more, under t: kept
    {10, 10, 300, 300, 0, 833, 833},            // bad dpi -> 200
    {10, 10, 300, 300, -5, 833, 833},
    {10, 10, 300, 300, NaN, 833, 833},
    {10, 10, 300, 300, INF, 833, 833},
    {10, 10, INF, 300, 200, 10, 10},  // non-finite target: pixels kept
    {10, 10, NaN, NaN, 200, 10, 10},  // NaN device size: nothing is larger than it
    {10, 10, 0, 300, 200, 10, 10},    // zero target: kept
    {0, 10, 300, 300, 200, 0, 10},
    {4, 4, 0.3, 0.3, 72, 1, 1},  // reduced below one pixel: at least 1
    // A band 1e9 points wide and 1 point high: scaling both axes holds the height at 1 pixel,
    // and the width must then take the whole 16-megapixel budget, not 122 million pixels.
    {10, 10, 1e9, 1, 200, 16'000'000, 1},
};

TEST(embedded_raster_size, rule_by_hand) {
    for (const auto& c : SIZE_CASES) {
        const core::PixelSize got = core::embedded_raster_size(c.w, c.h, c.dw, c.dh, c.dpi);
        EXPECT_EQ(got.width, c.want_w) << c.w << "x" << c.h << " over " << c.dw << "x" << c.dh;
        EXPECT_EQ(got.height, c.want_h) << c.w << "x" << c.h << " over " << c.dw << "x" << c.dh;
    }
}

}  // namespace
