#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernels/kernels.h"

namespace {

// v = distance from the centre of an n x n grid.
std::vector<double> cone(size_t n) {
    std::vector<double> v(n * n);
    const double c = static_cast<double>(n - 1) / 2;
    for (size_t r = 0; r < n; ++r)
        for (size_t col = 0; col < n; ++col)
            v[r * n + col] = std::hypot(static_cast<double>(col) - c, static_cast<double>(r) - c);
    return v;
}

double shoelace(const std::vector<kernels::Point2>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& q = p[i];
        const auto& s = p[(i + 1) % p.size()];
        a += q.x * s.y - s.x * q.y;
    }
    return std::abs(a) / 2;
}

// Consecutive points of a line share a cell: stitching never jumps.
void expect_connected(const kernels::ContourLine& line) {
    const size_t n = line.points.size();
    for (size_t i = 0; i + 1 < n + (line.closed ? 1 : 0); ++i) {
        const auto& a = line.points[i];
        const auto& b = line.points[(i + 1) % n];
        EXPECT_LE(std::abs(a.x - b.x), 1.0);
        EXPECT_LE(std::abs(a.y - b.y), 1.0);
        EXPECT_TRUE(a.x != b.x || a.y != b.y);
    }
}

TEST(contour_lines, circle_is_one_closed_loop_of_the_right_area) {
    const auto v = cone(41);
    const double levels[] = {10.5, 15.25};
    auto lines = kernels::contour_lines(v, 41, 41, levels);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const auto& line = (*lines)[k];
        EXPECT_EQ(line.level, k);
        EXPECT_TRUE(line.closed);
        expect_connected(line);
        // Chords cut inside the circle, so the polygon is a little smaller than pi r^2.
        const double disc = std::numbers::pi * levels[k] * levels[k];
        EXPECT_LT(shoelace(line.points), disc);
        EXPECT_GT(shoelace(line.points), disc * 0.99);
    }
}

TEST(contour_lines, a_hole_opens_the_loop) {
    auto v = cone(41);
    v[20 * 41 + 30] = std::numeric_limits<double>::quiet_NaN();  // on the radius-10.5 circle
    const double level = 10.5;
    auto lines = kernels::contour_lines(v, 41, 41, std::span(&level, 1));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    const auto& line = lines->front();
    EXPECT_FALSE(line.closed);
    expect_connected(line);
    // both ends stop at the cells around the hole (column 30, row 20)
    for (const auto& end : {line.points.front(), line.points.back()}) {
        EXPECT_NEAR(end.x, 30.0, 1.0);
        EXPECT_NEAR(end.y, 20.0, 1.0);
    }
}

// A checkerboard crosses every cell at every level: output grows with cells x levels, which
// no argument check bounds, so the points are counted as levels finish.
TEST(contour_lines, output_is_guarded) {
    const size_t n = 20;
    std::vector<double> board(n * n);
    for (size_t i = 0; i < board.size(); ++i) board[i] = double((i / n + i % n) % 2);
    const std::vector<double> levels(100, 0.5);
    auto all = kernels::contour_lines(board, n, n, levels);
    ASSERT_TRUE(all);
    size_t points = 0;
    for (const auto& line : *all) points += line.points.size();
    EXPECT_GT(points, 60000u);
    // About 128 bytes a point with its Python tuple; 1 MB holds well under 60,000.
    auto refused = kernels::contour_lines(board, n, n, levels, 1e6);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Memory);
    EXPECT_NE(refused.error().message.find("line points so far"), std::string::npos);
}

// Corners near the ends of the double range overflow their difference; crossings must still lie
// on the cell edges.
TEST(contour_lines, corners_at_the_range_limits_give_points_on_the_grid) {
    const double big = std::numeric_limits<double>::max();
    const std::vector<double> values = {9.48746e+307, -big, -big, -4};
    for (double level : {-big, -1e308, 0.0, 5e307}) {
        auto lines = kernels::contour_lines(values, 2, 2, std::vector<double>{level});
        ASSERT_TRUE(lines.has_value());
        for (const auto& line : *lines) {
            for (const auto& p : line.points) {
                EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1)
                    << "level " << level << ": (" << p.x << ", " << p.y << ")";
            }
        }
    }
}

TEST(check_grid, overflow_and_short_inputs) {
    EXPECT_EQ(kernels::check_grid(6, 3, 2, "f").value(), 6u);
    EXPECT_EQ(kernels::check_grid(0, 0, 1u << 31, "f").value(), 0u);
    EXPECT_EQ(kernels::check_grid(0, 1ull << 32, 1ull << 32, "f").error().message,
              "f: grid shape 4294967296x4294967296 overflows");
    EXPECT_EQ(kernels::check_grid(5, 3, 2, "f").error().message,
              "f: grid is 3x2 = 6 values but only 5 were given; rows must all be the same length");
}

}  // namespace
