/*
 * Checks the PDF writer's conversions into content-stream form. Numbers are formatted by
 * append_num or with a fixed count of decimals. Text strings become UTF-16 hex with a FEFF marker,
 * and paths become move, line, curve and close operators or are rejected. Strokes map to a width,
 * cap and join codes, an opacity and a dash list, or are dropped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pdf/document_p.h"
#include "pdf/surface_p.h"

namespace {

using core::PathSegment;

TEST(pdf_numbers, forms) {
    const struct {
        double v;
        int decimals;  // -1: append_num
        const char* want;
    } cases[] = {
        {12.5, -1, "12.5"},        {3, -1, "3"},
        {-0.0004, -1, "0"},        {0.0625, -1, "0.062"},  // ties to even, as the SVG form
        {-1.5, -1, "-1.5"},        {1e6, -1, "1000000"},
        {0.125, 2, "0.13"},        {2.5, 0, "3"},  // half away from zero
        {-0.001, 2, "0"},          {123.4, 3, "123.4"},
        {-7.25, 1, "-7.3"},        {1e20, 2, "100000000000000000000"},
        {0.000001, 9, "0.000001"}, {42, 9, "42"},
    };
    for (const auto& c : cases) {
        std::string out;
        // Tiny values print as 0 with no minus sign, and trailing zeros are dropped, so 123.4 at 3
        // decimals stays 123.4 and 0.000001 at 9 stays 0.000001.
        if (c.decimals < 0)
            pdf::append_num(out, c.v);
        else
            pdf::append_fixed(out, c.v, c.decimals);
        EXPECT_EQ(out, c.want) << c.v << " at " << c.decimals;
    }
    // A hundredth of a point on the page, whatever scale the coordinates are drawn at.
    const struct {
        double scale;
        int want;
    } scales[] = {{1, 2}, {10, 3}, {0.5, 2}, {0.01, 0}, {1e-9, 0}, {100, 4}, {1e12, 9},
                  {std::nan(""), 2}, {0, 2}};
    // The count rises with the scale, from 2 at scale 1 to 4 at 100. It reaches 0 for small scales
    // and 9 at 1e12, and NaN or zero give the default 2.
    for (const auto& c : scales) EXPECT_EQ(pdf::decimals_for_scale(c.scale), c.want) << c.scale;
}

TEST(pdf_strings, text_strings_are_utf16_hex) {
    const struct {
        std::string in;
        const char* want;
    } cases[] = {
        {"", "<FEFF>"},
        {"A)", "<FEFF00410029>"},                        // a parenthesis cannot end the string
        {"\xC3\xA9", "<FEFF00E9>"},                      // é
        {"\xF0\x9D\x91\xA5", "<FEFFD835DC65>"},          // U+1D465 as a surrogate pair
        {std::string("\\\0\x01", 3), "<FEFF005C00000001>"},
        {"\xFF", "<FEFFFFFD>"},                          // ill-formed: U+FFFD
    };
    // Characters above U+FFFF are written as two code units, and backslash and NUL bytes become
    // plain code units that hex form needs no escape for.
    for (const auto& c : cases) {
        std::string out;
        pdf::append_text_string(out, c.in);
        EXPECT_EQ(out, c.want);
    }
}

TEST(pdf_paths, conversion_rules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        core::Path path;
        const char* want;  // nullptr: no path
    } cases[] = {
        {"line", {PathSegment::move(0, 0), PathSegment::line(10, 5.5)}, "0 0 m\n10 5.5 l\n"},
        {"move after move replaces it",
         {PathSegment::move(1, 1), PathSegment::move(2, 2), PathSegment::line(3, 3)},
         "2 2 m\n3 3 l\n"},
        {"close after close dropped",
         {PathSegment::move(0, 0), PathSegment::line(4, 0), PathSegment::close(),
          PathSegment::close()},
         "0 0 m\n4 0 l\nh\n"},
        {"drawing after close starts at the subpath's start",
         {PathSegment::move(1, 2), PathSegment::line(4, 0), PathSegment::close(),
          PathSegment::line(9, 9)},
         "1 2 m\n4 0 l\nh\n1 2 m\n9 9 l\n"},
        {"quadratic as its cubic",
         {PathSegment::move(0, 0), PathSegment::quad({3, 3}, {6, 0})},
         "0 0 m\n2 2 4 2 6 0 c\n"},
        {"a lone move", {PathSegment::move(1, 1)}, nullptr},
        {"empty", {}, nullptr},
        {"NaN", {PathSegment::move(0, 0), PathSegment::line(nan, 1)}, nullptr},
        {"past the 32-bit range", {PathSegment::move(0, 0), PathSegment::line(1e39, 1)}, nullptr},
    };
    for (const auto& c : cases) {
        const auto got = pdf::to_pdf_path(c.path);
        // A null want means no path may be returned. A path that draws nothing, one with a NaN
        // coordinate and one past the 32-bit range are each rejected whole.
        if (!c.want) {
            EXPECT_FALSE(got) << c.name;
            continue;
        }
        ASSERT_TRUE(got) << c.name;
        // The quadratic case is checked against cubic controls two thirds of the way to the
        // control point: (0,0)+(2/3)(3,3) = (2,2) and (6,0)+(2/3)(-3,3) = (4,2).
        EXPECT_EQ(got->ops, c.want) << c.name;
    }
}

TEST(pdf_strokes, drawn_as_the_raster_draws_them) {
    // A fixed colour with alpha 128, square caps and bevel joins; only the width and dash vary
    // between calls.
    const auto stroke = [](double width, std::optional<std::vector<float>> dash) {
        core::Stroke s;
        s.width = width;
        s.color = {10, 20, 30, 128};
        s.dash = std::move(dash);
        s.cap = core::CapStyle::Square;
        s.join = core::JoinStyle::Bevel;
        return s;
    };
    // No stroke where the raster draws none: never a width PDF would read as a hairline.
    for (double w : {0.0, -1.0, std::nan(""), 1e300}) EXPECT_FALSE(pdf::to_pdf_stroke(stroke(w, {})));
    const auto s = pdf::to_pdf_stroke(stroke(1.5, std::vector<float>{2, 1}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 1.5f);
    // Square cap and bevel join are both expected as PDF code 2, and alpha 128 as opacity 128/255.
    EXPECT_EQ(s->cap, 2);
    EXPECT_EQ(s->join, 2);
    EXPECT_NEAR(s->opacity, 128 / 255.0, 1e-12);
    EXPECT_EQ(s->dash, (std::vector<float>{2, 1}));
    // Dash lists the raster draws solid are solid here too, and so is one that would be
    // written as all zeros.
    for (const std::vector<float>& d : std::vector<std::vector<float>>{
             {6, 3, 2}, {0, 0}, {-1, 2}, {std::nanf(""), 1}, {1e-5f, 1e-5f}})
        EXPECT_FALSE(pdf::to_pdf_stroke(stroke(1, d))->dash) << d.size();
}

}  // namespace
