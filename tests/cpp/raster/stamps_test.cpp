#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/scene.h"
#include "raster/stamps_p.h"

using raster::BlitTarget;
using raster::Tile;

namespace {

using Px = std::array<uint8_t, 4>;

// A tile of one pixel row made of the given premultiplied pixels.
Tile row_tile(const std::vector<Px>& px) {
    Tile t;
    for (const Px& p : px) t.data.insert(t.data.end(), p.begin(), p.end());
    raster::index_tile(t, uint32_t(px.size()), 1);
    return t;
}

// Blits T over D as a one-pixel tile and as a two-pixel one (the blit handles pixels in pairs
// and a lone pixel on its own); both must give the same answer.
Px blit_one(Px tile_px, Px dst, const core::Color* tint, const uint8_t* mask = nullptr) {
    const Tile one = row_tile({tile_px});
    Px single = dst;
    raster::blit_tile({single.data(), 1, 1, mask}, one, 1, 1, 0, 0, tint);
    const Tile two = row_tile({tile_px, tile_px});
    std::array<uint8_t, 8> pair{};
    for (int i = 0; i < 8; ++i) pair[i] = dst[i % 4];
    const uint8_t masks[2] = {mask ? *mask : uint8_t(255), mask ? *mask : uint8_t(255)};
    raster::blit_tile({pair.data(), 2, 1, mask ? masks : nullptr}, two, 2, 1, 0, 0, tint);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pair[i], single[i % 4]) << "pixel " << i / 4;
    return single;
}

}  // namespace

TEST(blit_tile, integer_compositing_by_hand) {
    const core::Color half_red{255, 0, 0, 128}, faint{255, 255, 255, 100}, blue{0, 0, 255, 255};
    const uint8_t m128 = 128, m0 = 0;
    const struct {
        Px tile, dst;
        const core::Color* tint;
        const uint8_t* mask;
        Px want;
    } cases[] = {
        // Opaque untinted: copied as is.
        {{10, 20, 30, 255}, {1, 2, 3, 4}, nullptr, nullptr, {10, 20, 30, 255}},
        // a = 128, inv = 127: blue 0 + (255*127 + 127)/255 = 127, alpha 128 + 127 = 255.
        {{64, 0, 0, 128}, {0, 0, 255, 255}, nullptr, nullptr, {64, 0, 127, 255}},
        // Tint alpha 128 over an opaque coverage pixel: a = (255*128 + 127)/255 = 128.
        {{255, 255, 255, 255}, {0, 0, 0, 0}, &half_red, nullptr, {128, 0, 0, 128}},
        // Opaque tint over partial coverage: a = 100, blue (100 * 255 + 127) / 255 = 100,
        // plus (50 * 155 + 127) / 255 = 30 of the target.
        {{100, 100, 100, 100}, {50, 50, 50, 50}, &blue, nullptr, {30, 30, 130, 130}},
        // Ta * Ka = 1 * 100 < 128: skipped.
        {{1, 1, 1, 1}, {5, 6, 7, 8}, &faint, nullptr, {5, 6, 7, 8}},
        // Mask 128 on opaque white over opaque black: 128 + 0, alpha 128 + 127.
        {{255, 255, 255, 255}, {0, 0, 0, 255}, nullptr, &m128, {128, 128, 128, 255}},
        {{255, 255, 255, 255}, {9, 9, 9, 9}, nullptr, &m0, {9, 9, 9, 9}},
        // Tint alpha 128 under mask 128: a = 128 -> (128*128 + 127)/255 = 64, red likewise;
        // over opaque black, inv = 191 keeps alpha 64 + 191.
        {{255, 255, 255, 255}, {0, 0, 0, 255}, &half_red, &m128, {64, 0, 0, 255}},
        {{0, 0, 0, 0}, {9, 9, 9, 9}, nullptr, nullptr, {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        const Px got = blit_one(c.tile, c.dst, c.tint, c.mask);
        EXPECT_EQ(got, c.want) << int(c.tile[3]) << " over " << int(c.dst[3]);
    }
}

TEST(blit_tile, opaque_runs_match_the_pixel_rule) {
    // Transparent ends, edge pixels and an opaque run of 6 under an opaque tint, without a
    // mask, with a full mask and with one partial mask byte inside the run: the whole-run store
    // must give what the per-pixel rule gives.
    const Px o{255, 255, 255, 255};
    const std::vector<Px> px{{0, 0, 0, 0},         {100, 100, 100, 100}, o, o, o, o, o, o,
                             {200, 200, 200, 200}, {0, 0, 0, 0}};
    const Tile t = row_tile(px);
    EXPECT_EQ(t.rows[0].begin, 1);
    EXPECT_EQ(t.rows[0].end, 9);
    EXPECT_EQ(t.rows[0].solid_begin, 2);
    EXPECT_EQ(t.rows[0].solid_end, 8);
    const core::Color blue{0, 0, 255, 255};
    // Over (50, 50, 50, 50): a = 100 gives 30 + 100 for blue, alpha 100 + 30; a = 200 gives
    // 11 + 200, alpha 211; opaque pixels take the tint's bytes.
    const std::vector<uint8_t> want{
        50, 50, 50,  50,  30, 30, 130, 130, 0, 0, 255, 255, 0,  0,  255, 255, 0,  0,  255, 255,
        0,  0,  255, 255, 0,  0,  255, 255, 0, 0, 255, 255, 11, 11, 211, 211, 50, 50, 50,  50};
    std::vector<uint8_t> dst(10 * 4, 50);
    raster::blit_tile({dst.data(), 10, 1, nullptr}, t, 10, 1, 0, 0, &blue);
    EXPECT_EQ(dst, want);
    std::vector<uint8_t> mask(10, 255);
    dst.assign(10 * 4, 50);
    raster::blit_tile({dst.data(), 10, 1, mask.data()}, t, 10, 1, 0, 0, &blue);
    EXPECT_EQ(dst, want);
    // Mask 128 on pixel 4: a = 128, blue 128 + (50 * 127 + 127) / 255 = 128 + 25.
    mask[4] = 128;
    dst.assign(10 * 4, 50);
    raster::blit_tile({dst.data(), 10, 1, mask.data()}, t, 10, 1, 0, 0, &blue);
    std::vector<uint8_t> want_masked = want;
    const uint8_t p4[4] = {25, 25, 153, 153};
    std::copy(p4, p4 + 4, want_masked.begin() + 16);
    EXPECT_EQ(dst, want_masked);
}

TEST(blit_tile, clips_to_the_target) {
    // A 3x3 opaque tile placed at (-1, -1) and at (1, 1) on a 2x2 target with guard bytes.
    Tile t;
    t.data.assign(3 * 3 * 4, 255);
    raster::index_tile(t, 3, 3);
    for (int64_t at : {-1, 1, -3, 2, -1000000}) {
        std::vector<uint8_t> buf(2 * 2 * 4 + 8, 7);
        raster::blit_tile({buf.data() + 4, 2, 2, nullptr}, t, 3, 3, at, at, nullptr);
        EXPECT_EQ(buf[0] + buf[1] + buf[2] + buf[3], 28) << at;
        EXPECT_EQ(buf[20] + buf[21] + buf[22] + buf[23], 28) << at;
        const int painted = (at == -1) ? 4 : (at == 1) ? 1 : 0;
        int count = 0;
        for (int i = 0; i < 4; ++i) count += buf[4 + i * 4] == 255;
        EXPECT_EQ(count, painted) << at;
    }
}

TEST(stamp_spot, phases_and_origins) {
    const struct {
        double x;
        uint32_t phase;
        int64_t origin;
    } cases[] = {
        {10.0, 0, 7},    {10.3, 2, 7},  // 2.4 -> 2; round(10.3 - 3 - 0.25) = 7
        {10.0625, 1, 7},                // 0.5 rounds away from zero
        {10.95, 0, 8},                  // 7.6 -> 8 wraps to phase 0 on the next pixel
        {-0.3, 6, -4},                  // frac 0.7 -> 5.6 -> 6; round(-4.05) = -4
    };
    for (const auto& c : cases) {
        const auto s = raster::stamp_spot(c.x, c.x, 3.0f, 3.0f);
        ASSERT_TRUE(s) << c.x;
        EXPECT_EQ(s->tile, c.phase + 8 * c.phase) << c.x;
        EXPECT_EQ(s->x, c.origin) << c.x;
        EXPECT_EQ(s->y, c.origin) << c.x;
    }
    for (double bad : {double(NAN), double(INFINITY), 1e30, -5e9})
        EXPECT_FALSE(raster::stamp_spot(bad, 0, 0, 0)) << bad;
}

TEST(tile_box, margins_and_the_96_pixel_limit) {
    auto square = [](double r) {
        return core::Path{core::PathSegment::move(-r, -r), core::PathSegment::line(r, -r),
                          core::PathSegment::line(r, r), core::PathSegment::line(-r, r),
                          core::PathSegment::close()};
    };
    const core::Affine twice{2, 0, 0, 2, 0, 0};
    const auto b = raster::tile_box(square(5), twice);  // -10 .. 10 px
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x0, -12);  // floor(-11.5)
    EXPECT_EQ(b->width, 24u);
    // A stroke 2 units wide reaches 2 px past the square on every side, with round or mitred
    // corners alike.
    for (const auto join : {core::JoinStyle::Round, core::JoinStyle::Miter}) {
        const core::Stroke pen{2, {0, 0, 0, 255}, std::nullopt, core::CapStyle::Butt, join};
        const auto s = raster::tile_box(square(5), twice, pen);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->x0, -14);  // floor(-12 - 1.5)
        EXPECT_EQ(s->width, 28u);
    }
    // 90 px of shape fits, but not with a pen that takes it past 93.
    EXPECT_TRUE(raster::tile_box(square(45), core::Affine{}));
    EXPECT_FALSE(raster::tile_box(square(45), core::Affine{},
                                  core::Stroke{4, {0, 0, 0, 255}, std::nullopt,
                                               core::CapStyle::Round, core::JoinStyle::Round}));
    // 93 px across fits exactly (96 with margins); a little more does not.
    EXPECT_EQ(raster::tile_box(square(46.5), core::Affine{})->width, 96u);
    EXPECT_FALSE(raster::tile_box(square(46.6), core::Affine{}));
    EXPECT_FALSE(raster::tile_box(square(1e12), core::Affine{}));
    EXPECT_FALSE(raster::tile_box(square(NAN), core::Affine{}));
    EXPECT_FALSE(raster::tile_box({}, core::Affine{}));
}

// ---------------------------------------------------------------------------------------------
// Stamped sets against the same copies drawn one by one (single-position nodes are never
// stamped), through the whole renderer.

#include <random>

#include "core/markers.h"
#include "raster/raster.h"
#include "raster/render_p.h"

namespace {

struct Scatter {
    std::vector<core::Point> positions;
    std::vector<core::Color> colors;
};

Scatter random_scatter(size_t n, double w, double h, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> ux(-5, w + 5), uy(-5, h + 5);
    std::uniform_int_distribution<int> byte(0, 255);
    Scatter s;
    for (size_t i = 0; i < n; ++i) {
        s.positions.push_back({ux(gen), uy(gen)});
        s.colors.push_back({uint8_t(byte(gen)), uint8_t(byte(gen)), uint8_t(byte(gen)), 255});
    }
    return s;
}

core::MarkersNode marker_set(const char* shape, double diameter, const Scatter& sc, bool per_copy,
                             std::optional<core::Stroke> stroke) {
    core::MarkersNode m;
    m.marker = core::marker_shape(shape, diameter);
    m.positions = sc.positions;
    if (per_copy) {
        m.colors = sc.colors;
    } else {
        m.fill = core::Color{31, 119, 180, 200};
    }
    m.stroke = std::move(stroke);
    return m;
}

// The same set as one node (stamped when it has 64 or more copies) and as one node per copy.
std::pair<core::Scene, core::Scene> both_ways(const core::MarkersNode& set, double w, double h,
                                              std::optional<core::ClipPath> clip = {}) {
    core::Scene together{w, h, {}}, apart{w, h, {}};
    core::Group g1, g2;
    g1.clip = g2.clip = clip;
    g1.children.push_back(set);
    for (size_t i = 0; i < set.positions.size(); ++i) {
        core::MarkersNode one = set;
        one.positions = {set.positions[i]};
        if (set.colors) one.colors = std::vector<core::Color>{(*set.colors)[i]};
        g2.children.push_back(std::move(one));
    }
    together.nodes.push_back(std::move(g1));
    apart.nodes.push_back(std::move(g2));
    return {std::move(together), std::move(apart)};
}

struct Diff {
    int max = 0;
    double mean = 0;         // of absolute differences
    double signed_mean = 0;  // near 0 unless one way is systematically darker or shifted
};

Diff compare(const raster::Pixmap& a, const raster::Pixmap& b) {
    Diff d;
    EXPECT_EQ(a.data.size(), b.data.size());
    for (size_t i = 0; i < a.data.size() && i < b.data.size(); ++i) {
        const int v = int(a.data[i]) - int(b.data[i]);
        d.max = std::max(d.max, std::abs(v));
        d.mean += std::abs(v);
        d.signed_mean += v;
    }
    d.mean /= double(a.data.size());
    d.signed_mean /= double(a.data.size());
    return d;
}

raster::Pixmap render(const core::Scene& s, double scale) {
    auto px = raster::render_pixmap(s, false, scale);
    EXPECT_TRUE(px);
    return px ? std::move(*px) : raster::Pixmap{};
}

}  // namespace

TEST(stamps, stamped_sets_look_like_copies_drawn_one_by_one) {
    const core::Stroke edge{
        0.6, {0, 0, 0, 255}, std::nullopt, core::CapStyle::Round, core::JoinStyle::Round};
    const struct {
        const char* shape;
        size_t count;
        bool per_copy;
        std::optional<core::Stroke> stroke;
    } cases[] = {
        {"o", 64, false, std::nullopt}, {"o", 63, false, std::nullopt},
        {"s", 200, true, std::nullopt}, {"^", 200, false, edge},
        {"o", 200, true, edge},         {"x", 100, false, edge},
    };
    for (const auto& c : cases) {
        const auto sc = random_scatter(c.count, 80, 60, 11);
        const auto [together, apart] =
            both_ways(marker_set(c.shape, 6, sc, c.per_copy, c.stroke), 80, 60);
        const Diff d = compare(render(together, 200 / 72.0), render(apart, 200 / 72.0));
        // Stamps place copies to 1/16 px: edges differ by a fraction of their coverage (dense
        // overlapping edges here, about a third of all pixels), the insides not at all.
        EXPECT_LE(d.max, 64) << c.shape << " " << c.count;
        EXPECT_LT(d.mean, 2.0) << c.shape << " " << c.count;
        EXPECT_LT(std::fabs(d.signed_mean), 0.25) << c.shape << " " << c.count;
        // 63 copies are drawn one by one, exactly as the reference; from 64 on, the 1/16 px
        // placement shows somewhere, which is how we know the stamps were used.
        if (c.count < raster::STAMP_MIN_POSITIONS) {
            EXPECT_EQ(d.max, 0) << c.shape << " " << c.count;
        } else {
            EXPECT_GT(d.max, 0) << c.shape << " " << c.count;
        }
    }
}

TEST(stamps, large_markers_are_drawn_copy_by_copy) {
    // 94 px across at scale 1: past the 96-pixel tile with its margins.
    const auto sc = random_scatter(64, 300, 300, 3);
    const auto [together, apart] = both_ways(marker_set("o", 94, sc, false, {}), 300, 300);
    EXPECT_EQ(compare(render(together, 1.0), render(apart, 1.0)).max, 0);
}

TEST(stamps, per_copy_colours_keep_the_common_stroke_on_top) {
    core::MarkersNode set;
    set.marker = core::marker_shape("s", 10);
    for (int i = 0; i < 64; ++i) {
        set.positions.push_back({10.0 + 20 * (i % 8), 10.0 + 20 * (i / 8)});
        set.colors.emplace();
    }
    set.colors->clear();
    for (int i = 0; i < 64; ++i)
        set.colors->push_back({uint8_t(4 * i), 200, uint8_t(255 - 4 * i), 255});
    set.stroke = core::Stroke{
        2, {0, 0, 0, 255}, std::nullopt, core::CapStyle::Round, core::JoinStyle::Round};
    core::Scene s{160, 160, {set}};
    const auto px = render(s, 1.0);
    auto at = [&](int x, int y) {
        const uint8_t* p = px.data.data() + (size_t(y) * px.width + x) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    for (int i : {0, 9, 37, 63}) {
        const int cx = 10 + 20 * (i % 8), cy = 10 + 20 * (i / 8);
        EXPECT_EQ(at(cx, cy), (std::array<int, 4>{4 * i, 200, 255 - 4 * i, 255})) << i;
        // The square's edge at x = cx - 5 is under the 2-unit black stroke.
        EXPECT_EQ(at(cx - 5, cy), (std::array<int, 4>{0, 0, 0, 255})) << i;
    }
}

// The scene model allows fewer colours than positions: every copy past the list is drawn without
// fill (not with the node's fill, not black) and keeps its stroke, stamped or drawn one by one.
TEST(stamps, copies_past_the_colour_list_are_stroked_only) {
    for (const int count : {10, 64}) {
        core::MarkersNode set;
        set.marker = core::marker_shape("s", 10);
        set.colors.emplace();
        for (int i = 0; i < count; ++i) {
            set.positions.push_back({10.0 + 20 * (i % 8), 10.0 + 20 * (i / 8)});
            if (i < count / 2) set.colors->push_back({200, 30, 30, 255});
        }
        set.fill = core::Color{0, 200, 0, 255};
        set.stroke = core::Stroke{
            2, {0, 0, 0, 255}, std::nullopt, core::CapStyle::Round, core::JoinStyle::Round};
        core::Scene s{160, 160, {set}};
        const auto px = render(s, 1.0);
        auto at = [&](int x, int y) {
            const uint8_t* p = px.data.data() + (size_t(y) * px.width + x) * 4;
            return std::array<int, 4>{p[0], p[1], p[2], p[3]};
        };
        for (int i = 0; i < count; ++i) {
            const int cx = 10 + 20 * (i % 8), cy = 10 + 20 * (i / 8);
            const std::array<int, 4> inside =
                i < count / 2 ? std::array<int, 4>{200, 30, 30, 255} : std::array<int, 4>{255, 255, 255, 255};
            EXPECT_EQ(at(cx, cy), inside) << count << " copies, copy " << i;
            EXPECT_EQ(at(cx - 5, cy), (std::array<int, 4>{0, 0, 0, 255})) << count << " copies, copy " << i;
        }
    }
}

TEST(stamps, clips_apply_per_pixel) {
    const auto sc = random_scatter(300, 100, 100, 5);
    const core::ClipPath clip{core::rect_path(20.3, 30.7, 50, 40), core::FillRule::NonZero};
    const auto [together, apart] =
        both_ways(marker_set("o", 8, sc, true, std::nullopt), 100, 100, clip);
    const auto a = render(together, 2.0), b = render(apart, 2.0);
    const Diff d = compare(a, b);
    EXPECT_LE(d.max, 64);
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LT(std::fabs(d.signed_mean), 0.25);
    // Nothing outside the clip: rows above it stay white.
    for (size_t i = 0; i < size_t(a.width) * 60 * 4; ++i) ASSERT_EQ(a.data[i], 255) << i;
}

TEST(stamps, banded_render_equals_single_band) {
    // Big enough to be banded; copies straddle every band boundary and the page edges.
    auto sc = random_scatter(20000, 460, 345, 9);
    // Far-away copies stretch the row grouping past its limit; none of them may show or shift.
    for (double far : {-1e7, 1e7, 3e5, 1e9, -1e12}) {
        sc.positions.push_back({100, far});
        sc.colors.push_back({255, 0, 0, 255});
    }
    sc.positions.push_back({200, 100});
    sc.colors.push_back({0, 0, 0, 255});
    core::Scene s{
        460, 345, {marker_set("o", 6, sc, true, core::Stroke{0.5, {0, 0, 0, 255}, std::nullopt})}};
    s.nodes.push_back(marker_set("D", 5, random_scatter(5000, 460, 345, 10), false, {}));
    const double scale = 200 / 72.0;
    const auto banded = render(s, scale);
    raster::Pixmap single{banded.width, banded.height,
                          std::vector<uint8_t>(banded.data.size(), 255)};
    raster::Canvas canvas(single.data.data(), single.width, single.height, 0, single.height);
    for (const auto& node : s.nodes)
        raster::render_node(canvas, node, {scale, 0, 0, scale, 0, 0}, nullptr, nullptr);
    EXPECT_TRUE(banded.data == single.data);
    // The last copy, black, is painted over everything at (200, 100) pt.
    const uint8_t* centre = banded.data.data() + (size_t(278) * banded.width + 556) * 4;
    EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
}

TEST(stamps, ink_of_63_and_64_copies_agrees_for_every_shape_and_edge) {
    // Copies on a grid, apart from each other, at assorted sub-pixel offsets: 63 are drawn one
    // by one, 64 from tiles. Per copy, both must leave the same ink on the page, also where the
    // edge reaches far past the shape (tiles sized from the shape alone cut it off).
    const struct {
        double diameter, edge;
    } sizes[] = {{8, 0.5}, {8, 2}, {8, 4}, {20, 16}};
    for (const char* shape : {"o", "s", "^", "D", "+", "x"}) {
        for (const auto& sz : sizes) {
            double per_copy[2];
            for (int k = 0; k < 2; ++k) {
                const size_t n = k == 0 ? 63 : 64;
                core::MarkersNode m;
                m.marker = core::marker_shape(shape, sz.diameter);
                m.fill = core::Color{40, 120, 200, 255};
                m.stroke = core::Stroke{sz.edge, {0, 0, 0, 255}, std::nullopt,
                                        core::CapStyle::Round, core::JoinStyle::Round};
                for (size_t i = 0; i < n; ++i)
                    m.positions.push_back({20 + 40 * double(i % 8) + 0.13 * double(i % 7),
                                           20 + 40 * double(i / 8) + 0.29 * double(i % 5)});
                const core::Scene s{340, 340, {m}};
                const auto px = render(s, 200 / 72.0);
                double sum = 0;
                for (uint8_t v : px.data) sum += 255 - v;
                per_copy[k] = sum / double(n);
            }
            EXPECT_NEAR(per_copy[1] / per_copy[0], 1.0, 0.005)
                << shape << " diameter " << sz.diameter << " edge " << sz.edge;
        }
    }
}
