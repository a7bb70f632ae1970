/*
 * Checks the colour helpers against hand-worked values: byte encoding of linear light at
 * non-finite and out-of-range inputs, the layout of the built-in colormap table blob and its alias
 * names, interpolation of stops at degenerate positions, and exact matching of
 * colour-vision-deficiency kind names with their error messages. Each test stands alone and calls
 * only public functions and the tables header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "color/color.h"
#include "color/tables_p.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(color_encode, byte_encode_edges) {
    // Expected bytes worked by hand from the sRGB transfer function.
    constexpr struct {
        double linear;
        uint8_t want;
    } cases[] = {
        {NaN, 0},    {-Inf, 0},   {Inf, 255},      {-1.0, 0},  {0.0, 0},
        {1.0, 255},  {2.0, 255},  {0.0031308, 10}, {0.5, 188}, {0.2158605, 128},
        {1e-300, 0}, {0.0002, 1},  // 12.92 * 0.0002 * 255 = 0.659 -> 1
    };
    // Streaming the input means a failing case names its linear value, NaN included.
    for (const auto& c : cases) EXPECT_EQ(color::byte_encode(c.linear), c.want) << c.linear;
    EXPECT_EQ(color::unit_to_byte(0.5), 128);  // 127.5 rounds away from zero
    EXPECT_EQ(color::unit_to_byte(NaN), 0);
}

TEST(color_registry, blob_layout_and_aliases) {
    using namespace color::tables;
    std::set<uint32_t> offsets;
    for (const auto& e : COLORMAPS) {
        // Every entry must start on a whole-table boundary and stay within the bound, so each
        // offset names exactly one table.
        EXPECT_EQ(e.offset % TABLE_BYTES, 0u) << e.name;
        EXPECT_LE(e.offset, 92928u) << e.name;
        offsets.insert(e.offset);
    }
    // Aliases share an offset, so the set counts distinct tables rather than names.
    EXPECT_EQ(offsets.size(), 122u);
    // Linear search by exact name, returning -1 when no entry matches.
    auto offset_of = [](std::string_view name) {
        for (const auto& e : COLORMAPS)
            if (e.name == name) return static_cast<int64_t>(e.offset);
        return int64_t{-1};
    };
    EXPECT_EQ(offset_of("Grays"), offset_of("Greys"));
    EXPECT_EQ(offset_of("grays"), offset_of("Greys"));
    EXPECT_EQ(offset_of("grey"), offset_of("gray"));
    EXPECT_EQ(offset_of("gist_grey"), offset_of("gist_gray"));
    EXPECT_EQ(offset_of("gist_yerg"), offset_of("gist_yarg"));
    // Equal bytes, yet separate tables.
    EXPECT_NE(offset_of("gray"), offset_of("gist_gray"));
}

TEST(color_interp, degenerate_positions_never_read_past_the_stops) {
    const color::Rgb red{255, 0, 0}, blue{0, 0, 255};
    for (const auto& stops : std::vector<std::vector<color::Stop>>{
             {{NaN, red}, {NaN, blue}},
             {{-NaN, red}, {0.5, blue}, {NaN, red}},
             {{Inf, red}, {-Inf, blue}},
             {{0.5, red}, {0.5, blue}},
         }) {
        for (auto space : {color::InterpSpace::Oklab, color::InterpSpace::Lab,
                           color::InterpSpace::Linear, color::InterpSpace::Srgb}) {
            // Only success is required here: NaN, infinite, reversed and coincident positions must
            // still yield a table in every interpolation space.
            auto t = color::table_from_stops(stops, space);
            ASSERT_TRUE(t.has_value());
        }
    }
    // Two stops at one position: a hard edge, the first colour below it, the second above.
    auto t = color::table_from_stops(std::vector<color::Stop>{{0.5, red}, {0.5, blue}},
                                     color::InterpSpace::Srgb);
    // Position 0.5 lies between entries 127 and 128, so each side of the edge shows one colour.
    EXPECT_EQ((*t)[127], red);
    EXPECT_EQ((*t)[128], blue);
}

TEST(color_cvd, kind_names_are_exact) {
    EXPECT_EQ(color::parse_cvd_kind("tritanopia").value(), color::CvdKind::Tritanopia);
    // The trailing space makes the name unknown; nothing is trimmed, and the message quotes the
    // input as given.
    const auto bad = color::parse_cvd_kind("deuteranopia ");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "unknown CVD kind \"deuteranopia \"");
    // A C1 control character (U+0085, next line) is escaped; other UTF-8 passes through.
    EXPECT_EQ(color::parse_cvd_kind("\xc2\x85\xc3\xa9").error().message,
              "unknown CVD kind \"\\u{85}\xc3\xa9\"");
}

}  // namespace
