/*
 * Cross-checks the SIMD data kernels: each AVX2 or AVX-512 build of the extent, bin_indices,
 * gaussian_sum, neuquant_contest, blend_span, PNG filter, adler32 and colormap functions runs on
 * the same input as the Plain build and must agree, bit for bit or within a stated tolerance.
 * Inputs come from fixed-seed generators that mix ordinary values with NaN, infinities,
 * overflowing magnitudes, subnormals and ties. Lengths are chosen so that both the vector bodies
 * and the scalar tails run. simd::available skips levels the CPU lacks. A few tests pin the Plain
 * build, exp_nonpositive and adler32 to fixed expected values instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "simd/simd.h"

namespace {

// Quiet NaN and positive infinity are shared by the generators and by the hand-worked cases below.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// Plain is left out because it is the reference every entry here is compared against.
constexpr simd::Level LEVELS[] = {simd::Level::Avx2, simd::Level::Avx512};

// Ordinary values mixed with NaN, infinities, huge values whose sums overflow and subnormals.
std::vector<double> mixed(size_t n, std::mt19937_64& rng) {
    // There are twelve equally likely kinds. Kinds 0 to 4 each pick a special value and the other
    // seven fall to the normal default, so about 5 / 12, or 42%, of entries are special.
    std::uniform_int_distribution<int> kind(0, 11);
    std::normal_distribution<double> normal(0.0, 100.0);
    std::vector<double> v(n);
    for (double& x : v) {
        switch (kind(rng)) {
            case 0: x = NaN; break;
            case 1: x = Inf; break;
            case 2: x = -Inf; break;
            // Two of these add to more than the largest double (about 1.797e308), so any sum of
            // such a pair overflows to infinity.
            case 3: x = 1.7e308; break;
            // This is the smallest-magnitude negative subnormal; it checks that tiny values and
            // their sign survive the vector paths.
            case 4: x = -4.9e-324; break;
            default: x = normal(rng);
        }
    }
    return v;
}

void expect_same(const simd::Extent& got, const simd::Extent& want, const char* what) {
    // Bit for bit, except that the sign of a zero bound is the caller's to settle.
    const auto bits = [](double d) { return d == 0 ? uint64_t{0} : std::bit_cast<uint64_t>(d); };
    // Bit patterns are compared rather than using ==. This lets NaN bounds match each other, which
    // NaN == NaN would not, and still catches a differing NaN payload, while any zero maps to 0 so
    // +0 and -0 agree.
    EXPECT_EQ(bits(got.lo), bits(want.lo)) << what << " lo " << got.lo << " vs " << want.lo;
    EXPECT_EQ(bits(got.hi), bits(want.hi)) << what << " hi " << got.hi << " vs " << want.hi;
}

// Every vector build against the plain one, at lengths around each vector width and unroll.
TEST(simd_extent, vector_builds_match_plain) {
    // The fixed seed makes a failure repeat with the same data.
    std::mt19937_64 rng(11);
    for (simd::Level level : LEVELS) {
        if (!simd::available(level)) continue;
        // Lengths straddle multiples of 4 and 8, the doubles per AVX2 and AVX-512 register, and
        // their doubles. Every mix of full vector body and scalar tail runs, plus 0 for the empty
        // case and 1001 for a long odd tail.
        for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 1001}) {
            // SCOPED_TRACE adds the level and the length to every failure inside this iteration.
            SCOPED_TRACE(testing::Message() << "level " << int(level) << " n=" << n);
            // d is the second array for offset_extent and paired_extent. Both draw from the same
            // rng, so each length gets fresh data.
            const auto v = mixed(n, rng), d = mixed(n, rng);
            const auto plain = simd::Level::Plain;
            expect_same(simd::finite_extent(v.data(), n, level),
                        simd::finite_extent(v.data(), n, plain), "finite");
            expect_same(simd::positive_extent(v.data(), n, level),
                        simd::positive_extent(v.data(), n, plain), "positive");
            // Both settings of the flag are checked against Plain.
            for (bool two : {false, true})
                expect_same(simd::offset_extent(v.data(), d.data(), n, two, level),
                            simd::offset_extent(v.data(), d.data(), n, two, plain), "offset");
            // paired_extent writes two extents into the array, and each is compared separately.
            simd::Extent got[2], want[2];
            simd::paired_extent(v.data(), d.data(), n, got, level);
            simd::paired_extent(v.data(), d.data(), n, want, plain);
            expect_same(got[0], want[0], "paired x");
            expect_same(got[1], want[1], "paired y");
        }
    }
}

// bin_indices must give identical slot numbers at each level, including for the NaN, infinities
// and out-of-range values that mixed produces.
TEST(simd_bins, vector_builds_match_plain) {
    std::mt19937_64 rng(12);
    for (simd::Level level : LEVELS) {
        if (!simd::available(level)) continue;
        for (size_t n : {0, 1, 3, 4, 7, 8, 9, 16, 17, 1001}) {
            auto v = mixed(n, rng);
            // Every fifth entry becomes one of -100, -95, ..., 95 (i % 40 steps of 5). Per the
            // comment below, these put some values exactly on bin edges, where a rounding
            // difference between builds would show.
            for (size_t i = 0; i < n; i += 5) v[i] = -100.0 + static_cast<double>(i % 40) * 5;
            std::vector<uint32_t> got(n), want(n);
            // Bounds that put edges exactly on some values.
            simd::bin_indices(v.data(), n, -100.0, 100.0, 2.0, 99.0, 100, got.data(), level);
            // The plain_cases test below shows how edges and skipped values are numbered.
            simd::bin_indices(v.data(), n, -100.0, 100.0, 2.0, 99.0, 100, want.data(),
                              simd::Level::Plain);
            EXPECT_EQ(got, want) << "level " << int(level) << " n=" << n;
        }
    }
}

// Against libm over the whole range that matters: normal results within a few ulp, results in
// the subnormal range within a few of their (coarser) steps, and the special values exact.
TEST(simd_exp_nonpositive, matches_libm) {
    // About 55,500 points run from 0 down past -745, where exp underflows to zero, so the scan
    // covers the normal range, the subnormal range and the zero result.
    for (double x = 0.0; x > -760.0; x -= 0.0137) {
        const double want = std::exp(x), got = simd::exp_nonpositive(x);
        // 2.2250738585072014e-308 is the smallest normal double. Above it the tolerance 4e-16 *
        // want is about two ulp; below it the tolerance is four steps of the smallest subnormal,
        // 4.94e-324.
        if (want >= 2.2250738585072014e-308)
            EXPECT_NEAR(got, want, 4e-16 * want) << x;
        else
            EXPECT_NEAR(got, want, 4 * 4.9406564584124654e-324) << x;
    }
    // Both zeros must give exactly 1, and -Inf and a huge negative argument exactly 0.
    EXPECT_EQ(simd::exp_nonpositive(0.0), 1.0);
    EXPECT_EQ(simd::exp_nonpositive(-0.0), 1.0);
    EXPECT_EQ(simd::exp_nonpositive(-Inf), 0.0);
    EXPECT_EQ(simd::exp_nonpositive(-1e300), 0.0);
    EXPECT_TRUE(std::isnan(simd::exp_nonpositive(NaN)));
}

// The vector builds fuse multiply-adds, so they may differ from the plain one in the last bits.
TEST(simd_gaussian_sum, vector_builds_match_plain) {
    std::mt19937_64 rng(13);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (simd::Level level : LEVELS) {
        if (!simd::available(level)) continue;
        // The lengths sit around one AVX-512 register of doubles (8), plus a longer run.
        for (size_t n : {1, 7, 8, 9, 100}) {
            std::vector<double> s(n);
            for (double& x : s) x = normal(rng);
            // With h = 1e-160, 2 * h * h is about 2e-320, and -1 divided by that exceeds the
            // double range.
            for (double h : {0.3, 1e-160}) {  // the second makes -1 / (2 h^2) overflow
                // The centre is a fixed point, zero, or exactly the first sample, where that
                // sample's distance is zero.
                for (double g : {-1.0, 0.0, s[0]}) {
                    const double want = simd::gaussian_sum(s.data(), n, g, h, simd::Level::Plain);
                    const double got = simd::gaussian_sum(s.data(), n, g, h, level);
                    // The tolerance 1e-14 * (1 + want) is relative for large sums and absolute
                    // near zero.
                    EXPECT_NEAR(got, want, 1e-14 * (1 + want)) << n << " " << h << " " << g;
                }
            }
        }
    }
    // A single sample sits exactly at g under the overflowing coefficient. The distance term is
    // zero, and the result must be exactly 1, not the NaN that 0 times -Inf gives under IEEE
    // rules.
    const double one[] = {2.0};
    EXPECT_EQ(simd::gaussian_sum(one, 1, 2.0, 1e-160, simd::Level::Plain), 1.0);
}

// Integer arithmetic: every build must give the same winners and the same state, on ties too.
TEST(simd_neuquant_contest, vector_builds_match_plain) {
    std::mt19937_64 rng(14);
    // Colour values span 0 to 255 << 4 = 4080. f spans 0 to 65536; shifted down by 1 << 15 it
    // gives biases from -32768 to 32768.
    std::uniform_int_distribution<int32_t> value(0, 255 << 4), f(0, 1 << 16);
    struct Net {
        std::vector<int32_t> r, g, b, freq, bias;
    };
    // There are 256 neurons, and each array is indexed by neuron number.
    Net base{std::vector<int32_t>(256), std::vector<int32_t>(256), std::vector<int32_t>(256),
             std::vector<int32_t>(256), std::vector<int32_t>(256)};
    // Neurons i and i ^ 1 (0 with 1, 2 with 3, ...) end with the same colour, because the odd
    // index of each pair writes last. freq and bias still differ within a pair.
    for (int i = 0; i < 256; ++i) {
        // Pairs of equal neurons make ties.
        base.r[i] = base.r[i ^ 1] = value(rng);
        base.g[i] = base.g[i ^ 1] = value(rng);
        base.b[i] = base.b[i ^ 1] = value(rng);
        base.freq[i] = f(rng);
        base.bias[i] = f(rng) - (1 << 15);
    }
    // Each level starts from its own copies of base, so the freq and bias compared afterwards come
    // only from this level's contests.
    for (simd::Level level : LEVELS) {
        if (!simd::available(level)) continue;
        Net a = base, p = base;
        // Fifty contests run in a row, so any divergence in state would carry into later winners.
        for (int k = 0; k < 50; ++k) {
            const int32_t r = value(rng), g = value(rng), b = value(rng);
            // Both out positions start at -1, so a build that writes no position fails against one
            // that does.
            int pos_a = -1, pos_p = -1;
            const int win_a = simd::neuquant_contest(a.r.data(), a.g.data(), a.b.data(),
                                                     a.freq.data(), a.bias.data(), r, g, b,
                                                     &pos_a, level);
            const int win_p = simd::neuquant_contest(p.r.data(), p.g.data(), p.b.data(),
                                                     p.freq.data(), p.bias.data(), r, g, b,
                                                     &pos_p, simd::Level::Plain);
            EXPECT_EQ(win_a, win_p);
            EXPECT_EQ(pos_a, pos_p);
        }
        // After the whole sequence, freq and bias must match element by element.
        EXPECT_EQ(a.freq, p.freq);
        EXPECT_EQ(a.bias, p.bias);
    }
}

// Premultiplied pixels (channels <= alpha) with many opaque, empty and edge values, as tiles and
// targets have them.
std::vector<uint8_t> premultiplied(size_t n, std::mt19937_64& rng) {
    // Kind 0 gives empty pixels, kind 1 opaque ones, and kinds 2 or 3 a random alpha, so half the
    // pixels are partly transparent.
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
    std::vector<uint8_t> px(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const int k = kind(rng);
        const int a = k == 0 ? 0 : k == 1 ? 255 : byte(rng);
        px[i * 4 + 3] = uint8_t(a);
        // byte % (a + 1) keeps each colour channel in 0..a. A zero alpha forces every channel to
        // zero.
        for (int c = 0; c < 3; ++c) px[i * 4 + c] = uint8_t(a ? byte(rng) % (a + 1) : 0);
    }
    return px;
}

TEST(simd_blend, vector_builds_match_plain) {
    std::mt19937_64 rng(15);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 2);
    // The three tints are opaque, partly transparent, and black with alpha 1.
    const uint8_t tints[][4] = {{200, 30, 70, 255}, {10, 250, 128, 90}, {0, 0, 0, 1}};
    for (simd::Level level : LEVELS) {
        if (!simd::available(level)) continue;
        // Lengths sit around 4 and 8 pixels, plus 64, covering short tails and full runs.
        for (size_t n : {1, 3, 4, 5, 8, 9, 17, 64}) {
            const auto src = premultiplied(n, rng), dst = premultiplied(n, rng);
            std::vector<uint8_t> mask(n);
            for (auto& m : mask) {
                // Mask bytes are 0, 255 or random in equal thirds, so fully off, fully on and
                // partial masks all occur.
                const int k = kind(rng);
                m = uint8_t(k == 0 ? 0 : k == 1 ? 255 : byte(rng));
            }
            // t = -1 passes no tint; 0 to 2 pick a row of tints.
            for (int t = -1; t < 3; ++t) {
                for (bool masked : {false, true}) {
                    // Both outputs start from the same copy of dst, because blend_span writes into
                    // its destination.
                    auto got = dst, want = dst;
                    const uint8_t* tint = t < 0 ? nullptr : tints[t];
                    const uint8_t* m = masked ? mask.data() : nullptr;
                    simd::blend_span(src.data(), got.data(), m, n, tint, level);
                    simd::blend_span(src.data(), want.data(), m, n, tint, simd::Level::Plain);
                    EXPECT_EQ(got, want) << "level " << int(level) << " n=" << n << " tint "
                                         << t << " masked " << masked;
                }
            }
        }
    }
}

// Rows long enough for the vector bodies and their ends, of noise, smooth ramps and constants.
TEST(simd_png, vector_builds_match_plain) {
    std::mt19937_64 rng(16);
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths run from empty through a few bytes to 4096, so short rows, the vector bodies and
    // their leftover ends all run.
    for (size_t n : {0, 4, 35, 36, 37, 68, 100, 1001, 4096}) {
        // Pattern 0 is noise. Pattern 1 is a ramp whose two rows differ by i / 7. Pattern 2 is a
        // constant 200 in both rows.
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::vector<uint8_t> cur(n), prev(n);
            for (size_t i = 0; i < n; ++i) {
                cur[i] = uint8_t(pattern == 0 ? byte(rng) : pattern == 1 ? i * 3 + i / 7 : 200);
                prev[i] = uint8_t(pattern == 0 ? byte(rng) : pattern == 1 ? i * 3 : 200);
            }
            // Five costs, one per filter type 0 to 4, are computed once by Plain and reused for
            // each level.
            uint64_t want[5] = {};
            simd::png_filter_costs(cur.data(), prev.data(), n, want, simd::Level::Plain);
            for (simd::Level level : LEVELS) {
                if (!simd::available(level)) continue;
                uint64_t got[5] = {};
                simd::png_filter_costs(cur.data(), prev.data(), n, got, level);
                // The costs are integer totals, so they must match exactly.
                for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], want[k]) << n << " filter " << k;
                for (int type = 0; type < 5; ++type) {
                    std::vector<uint8_t> a(n), b(n);
                    // Each filter type writes its own filtered row, which must match Plain byte
                    // for byte.
                    simd::png_filter(type, cur.data(), prev.data(), n, a.data(), level);
                    simd::png_filter(type, cur.data(), prev.data(), n, b.data(),
                                     simd::Level::Plain);
                    EXPECT_EQ(a, b) << n << " type " << type;
                }
                // Starting value 1 is the Adler-32 initial value, so this is the checksum of the
                // whole row.
                EXPECT_EQ(simd::adler32(1, cur.data(), n, level),
                          simd::adler32(1, cur.data(), n, simd::Level::Plain))
                    << n;
            }
        }
    }
}

// adler32 is checked against fixed expected values at Plain and AVX2 only.
TEST(simd_adler32, known_values) {
    constexpr struct {
        std::string_view bytes;
        uint32_t want;
    } cases[] = {
        {"", 0x00000001},
        {"a", 0x00620062},
        {"Wikipedia", 0x11E60398},
    };
    for (simd::Level level : {simd::Level::Plain, simd::Level::Avx2}) {
        if (!simd::available(level)) continue;
        // With start value 1, the empty input must return 1 unchanged.
        for (const auto& c : cases)
            EXPECT_EQ(simd::adler32(1, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                    c.bytes.size(), level),
                      c.want)
                << c.bytes;
        // Long enough for the sums to need reducing: a megabyte of 0xFF (value from zlib).
        const std::vector<uint8_t> ff(1 << 20, 0xFF);
        // Without reduction, the second Adler sum would grow to about 255 * n * n / 2, roughly
        // 1.4e14 for n = 2^20, far past 32 bits.
        EXPECT_EQ(simd::adler32(1, ff.data(), ff.size(), level), 0x8E88EF11u);
    }
}

// Against the rule written out with std::round, at every level: values on both sides of each
// rounding boundary, outside [lo, hi], NaN and infinities.
TEST(simd_colormap, every_level_matches_the_rule) {
    std::mt19937_64 rng(17);
    // Draws spill past [0, 1] on both sides, so clamping runs.
    std::uniform_real_distribution<double> u(-0.2, 1.2);
    std::vector<double> v(1003);
    for (double& x : v) x = u(rng);
    // Entries 0, 3, ..., 762 get (k + 0.5) / 255, which times 255 sits on a half-way point. NaN
    // and the infinities then go to slots 1, 2 and 4, none of which is a multiple of 3.
    for (int k = 0; k < 255; ++k) v[size_t(k) * 3] = (k + 0.5) / 255.0;  // ties of the scale
    v[1] = NaN;
    v[2] = Inf;
    v[4] = -Inf;
    // With lo 0 and span 1, t is the value itself.
    const double lo = 0.0, span = 1.0;
    // Plain is included here because each level is checked against the rule written out in the
    // loop, not against the other levels.
    for (simd::Level level : {simd::Level::Plain, simd::Level::Avx2, simd::Level::Avx512}) {
        if (!simd::available(level)) continue;
        std::vector<uint16_t> got(v.size());
        std::vector<float> t(v.size());
        simd::colormap_indices(v.data(), v.size(), lo, span, got.data(), t.data(), level);
        for (size_t i = 0; i < v.size(); ++i) {
            const double tt = (v[i] - lo) / span;
            // NaN maps to index 0 and other values clamp to [0, 1]. The multiply and round happen
            // in float, so a tie resolves as the float product decides.
            const double c = std::isnan(tt) ? 0.0 : std::clamp(tt, 0.0, 1.0);
            const uint16_t want =
                std::isfinite(v[i]) ? uint16_t(std::round(float(c) * 255.0f)) : uint16_t(256);
            // ASSERT stops at the first bad index, so a broken level does not flood the output
            // with up to 1003 failures.
            ASSERT_EQ(got[i], want) << "level " << int(level) << " value " << v[i];
            // The second output t is the clamped fraction in float. NaN stays NaN, and the
            // infinities clamp to 0 or 1.
            const float want_t = std::isnan(tt) ? NAN : float(std::clamp(tt, 0.0, 1.0));
            // NaN needs isnan, because EXPECT_EQ fails on NaN == NaN.
            if (std::isnan(want_t))
                EXPECT_TRUE(std::isnan(t[i]));
            else
                EXPECT_EQ(t[i], want_t) << v[i];
        }
    }
}

// The plain build against hand-worked cases.
TEST(simd_extent, plain_cases) {
    // NaN and both infinities are skipped, so the extent is -1 to 3 from the remaining finite
    // values.
    const double v[] = {3.0, NaN, -1.0, Inf, -Inf, 2.5};
    const auto e = simd::finite_extent(v, 6, simd::Level::Plain);
    EXPECT_EQ(e.lo, -1.0);
    EXPECT_EQ(e.hi, 3.0);
    // Zero, -2 and Inf drop out, leaving 0.5 to 10.
    const double p[] = {0.0, -2.0, 0.5, 10.0, Inf};
    const auto q = simd::positive_extent(p, 5, simd::Level::Plain);
    EXPECT_EQ(q.lo, 0.5);
    EXPECT_EQ(q.hi, 10.0);
    // With only 0 and -2, nothing qualifies, and the empty extent comes back with lo greater than
    // hi.
    const auto none = simd::positive_extent(p, 2, simd::Level::Plain);
    EXPECT_GT(none.lo, none.hi);
    // Twice 1e308 is beyond the double range.
    const double big[] = {1e308}, off[] = {1e308};
    const auto o = simd::offset_extent(big, off, 1, true, simd::Level::Plain);
    EXPECT_EQ(o.lo, 0.0);  // the sum overflows and is skipped
    EXPECT_EQ(o.hi, 0.0);

    // Edges: hi lands in the last bin, values outside or NaN are skipped.
    const double b[] = {0.0, 0.999, 1.0, 3.0, -0.5, 3.5, NaN};
    uint32_t slots[7];
    // With bounds 0 to 3 and three bins, 0.999 stays in bin 0, 1.0 starts bin 1 and 3.0 lands in
    // bin 2. The values -0.5, 3.5 and NaN all get 3, one past the last bin.
    simd::bin_indices(b, 7, 0.0, 3.0, 1.0, 2.0, 3, slots, simd::Level::Plain);
    const uint32_t want[] = {0, 0, 1, 2, 3, 3, 3};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(slots[i], want[i]) << i;

    // Premultiplied grey (32, 128) over opaque white under a mask of 128: the mask gives
    // a = (128 * 128 + 127) / 255 = 64 and channels (128 * 32 + 127) / 255 = 16; then
    // 16 + (255 * 191 + 127) / 255 = 207 and alpha 64 + 191 = 255.
    const uint8_t grey[4] = {32, 32, 32, 128};
    uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t half = 128;
    // One pixel is blended with no tint, and the mask of 128 scales the source before it goes over
    // the destination.
    simd::blend_span(grey, white, &half, 1, nullptr, simd::Level::Plain);
    EXPECT_EQ(white[0], 207);
    EXPECT_EQ(white[3], 255);
}

}  // namespace
