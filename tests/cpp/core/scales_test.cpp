/*
 * Tests scale parsing, the forward transforms, and the ColorMapper, which normalises a value
 * between two limits and picks one of 256 table entries. ScaleFn::parse takes only exact lowercase
 * names. After "symlog:" it takes only a whole positive finite number, and anything else gives
 * linear, or symlog with threshold 1. Expected numbers are worked by hand, so the 1e-12 tolerance
 * checks the formulas themselves.
 */
#include "core/scales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

using core::ColorMapper;
using core::ScaleFn;
using Kind = ScaleFn::Kind;

TEST(scale_parse, names_and_thresholds) {
    constexpr struct {
        std::string_view name;
        Kind kind;
        double threshold;
    } cases[] = {
        {"linear", Kind::Linear, 1.0},     {"log", Kind::Log, 1.0},
        {"logit", Kind::Logit, 1.0},       {"symlog", Kind::SymLog, 1.0},
        {"symlog:0.5", Kind::SymLog, 0.5}, {"symlog:1e-3", Kind::SymLog, 0.001},
        {"symlog:+2", Kind::SymLog, 2.0},  {"symlog:-2", Kind::SymLog, 1.0},
        {"symlog:abc", Kind::SymLog, 1.0}, {"symlog:", Kind::SymLog, 1.0},
        {"symlog:0", Kind::SymLog, 1.0},   {"symlog:inf", Kind::SymLog, 1.0},
        {"symlog:nan", Kind::SymLog, 1.0}, {"symlog:2x", Kind::SymLog, 1.0},
        {"symlog:1:2", Kind::SymLog, 1.0}, {"log:2", Kind::Linear, 1.0},
        {"Log", Kind::Linear, 1.0},        {"", Kind::Linear, 1.0},
        {"sqrt", Kind::Linear, 1.0},       {":symlog", Kind::Linear, 1.0},
    };
    for (const auto& c : cases) {
        const ScaleFn s = ScaleFn::parse(c.name);
        EXPECT_EQ(s.kind, c.kind) << c.name;
        // Only symlog carries a threshold, so the field is left unchecked for the other kinds.
        if (c.kind == Kind::SymLog) {
            EXPECT_EQ(s.threshold, c.threshold) << c.name;
        }
    }
}

// The expected values fit log10(v) for log, log10(p / (1 - p)) for logit, and, for symlog with
// threshold t, v / 0.9 inside t and sign * t * (1 / 0.9 + log10(|v| / t)) outside; for v = 10, t =
// 1 that is 1.111 + 1 = 2.111.
TEST(scale_forward, hand_values) {
    const double nan = NAN;
    constexpr double LOG10_9 = 0.9542425094393249;  // log10(9), tables
    const struct {
        const char* name;
        double v, want;
    } cases[] = {
        {"log", 100, 2},
        {"log", 0, nan},
        {"log", -1, nan},
        {"log", nan, nan},
        {"logit", 0.5, 0},
        {"logit", 0.9, LOG10_9},
        {"logit", 0.1, -LOG10_9},
        {"logit", 0, nan},
        {"logit", 1, nan},
        {"symlog", 0.9, 1.0},
        {"symlog", -0.9, -1.0},
        {"symlog", 10, 2.111111111111111},
        {"symlog", -100, -3.111111111111111},
        {"symlog", nan, nan},
        {"symlog:2", 20, 2 * 2.111111111111111},
        {"linear", -3.5, -3.5},
    };
    for (const auto& c : cases) {
        const double got = ScaleFn::parse(c.name).forward(c.v);
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(got)) << c.name << " " << c.v;
        else
            EXPECT_NEAR(got, c.want, 1e-12) << c.name << " " << c.v;
    }
}

// Both branches must meet at t / 0.9 when |v| = t; a step of 1e-9 past t must move the result by
// less than 1e-8 * t, which a jump between the branches would break.
TEST(scale_forward, symlog_is_continuous_at_the_threshold) {
    for (double t : {0.5, 1.0, 3.0}) {
        const ScaleFn s{Kind::SymLog, t};
        for (double sign : {1.0, -1.0}) {
            const double at = s.forward(sign * t), past = s.forward(sign * t * (1 + 1e-9));
            EXPECT_NEAR(at, sign * t / 0.9, 1e-12);
            EXPECT_NEAR(past, at, 1e-8 * t);
        }
    }
}

TEST(color_mapper, norms_and_indices) {
    // The table content is never read here; only indices and normalised values are checked.
    const uint8_t lut[1024] = {};
    // Finite values outside the limits clamp to entries 0 and 255, while NaN and infinite input
    // give no entry.
    const ColorMapper lin = ColorMapper::make(lut, "linear", 0, 1);
    EXPECT_EQ(lin.index_of(0.0), 0u);
    EXPECT_EQ(lin.index_of(1.0), 255u);
    EXPECT_EQ(lin.index_of(-5.0), 0u);
    EXPECT_EQ(lin.index_of(7.0), 255u);
    EXPECT_EQ(lin.index_of(0.5), 128u);  // 127.5 rounds half away from zero
    EXPECT_EQ(lin.index_of(NAN), std::nullopt);
    EXPECT_EQ(lin.index_of(INFINITY), std::nullopt);

    // Equal or reversed limits replace span with 1, so 2.5 against lo 2 normalises to 0.5 and
    // lands on entry 128.
    const ColorMapper flat = ColorMapper::make(lut, "linear", 2, 2);
    EXPECT_EQ(flat.span, 1.0);
    float t = 0;
    EXPECT_EQ(flat.index_of(2.5, &t), 128u);
    EXPECT_EQ(t, 0.5f);
    EXPECT_EQ(ColorMapper::make(lut, "linear", 3, 1).span, 1.0);  // reversed limits

    // log of vmin <= 0 is NaN: every finite value gets entry 0 and a NaN normalised value.
    const ColorMapper log0 = ColorMapper::make(lut, "log", 0, 100);
    EXPECT_TRUE(std::isnan(log0.lo));
    EXPECT_EQ(log0.span, 1.0);
    EXPECT_EQ(log0.index_of(10.0, &t), 0u);
    EXPECT_TRUE(std::isnan(t));
    EXPECT_EQ(log0.index_of(-1.0), std::nullopt);

    // log10 maps the limits to 0 and 2, so 10 normalises to 1 / 2.
    const ColorMapper log = ColorMapper::make(lut, "log", 1, 100);
    EXPECT_EQ(log.index_of(10.0, &t), 128u);
    EXPECT_EQ(t, 0.5f);
}
