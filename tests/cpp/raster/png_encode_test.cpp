#include <random>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "raster/png_encode_p.h"
#include "raster/raster.h"

namespace {

using core::Bytes;
namespace png = raster::png;

// Row filter types of a filtered buffer.
std::vector<int> filter_types(const Bytes& filtered, uint32_t width, uint32_t height) {
    std::vector<int> out;
    for (uint32_t r = 0; r < height; ++r) out.push_back(filtered[r * (width * 4 + 1)]);
    return out;
}

Bytes solid(uint32_t w, uint32_t h, std::array<uint8_t, 4> px) {
    Bytes b;
    for (size_t i = 0; i < size_t(w) * h; ++i) b.insert(b.end(), px.begin(), px.end());
    return b;
}

TEST(filter_scanlines, choices_follow_cost_and_ties) {
    // Constant opaque image: row 0 Sub and Paeth tie (left difference) and Sub wins; later rows
    // Up and Paeth tie at zero and Up wins.
    const Bytes flat = solid(8, 3, {40, 90, 200, 255});
    EXPECT_EQ(filter_types(png::filter_scanlines(flat, 8, 3), 8, 3), (std::vector<int>{1, 2, 2}));
    // All zeros: every filter costs 0 and the tie goes to None.
    const Bytes zero(8 * 2 * 4, 0);
    EXPECT_EQ(filter_types(png::filter_scanlines(zero, 8, 2), 8, 2), (std::vector<int>{0, 0}));
    // One pixel over the zero row: every filter reproduces the pixel, so None wins the tie.
    const Bytes one = {1, 2, 3, 4};
    EXPECT_EQ(filter_types(png::filter_scanlines(one, 1, 1), 1, 1), (std::vector<int>{0}));
}

// Undoes the filters (PNG 1.2 section 6) to check the filtered bytes round-trip.
Bytes unfilter(const Bytes& f, uint32_t w, uint32_t h) {
    const size_t n = size_t(w) * 4;
    Bytes out(n * h);
    for (uint32_t r = 0; r < h; ++r) {
        const uint8_t type = f[r * (n + 1)];
        const uint8_t* src = &f[r * (n + 1) + 1];
        uint8_t* cur = &out[r * n];
        for (size_t i = 0; i < n; ++i) {
            const int a = i >= 4 ? cur[i - 4] : 0;
            const int b = r > 0 ? out[(r - 1) * n + i] : 0;
            const int c = (r > 0 && i >= 4) ? out[(r - 1) * n + i - 4] : 0;
            int pred = 0;
            switch (type) {
                case 1:
                    pred = a;
                    break;
                case 2:
                    pred = b;
                    break;
                case 3:
                    pred = (a + b) / 2;
                    break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
            }
            cur[i] = uint8_t(src[i] + pred);
        }
    }
    return out;
}

TEST(filter_scanlines, round_trips_random_and_gradient_images) {
    std::mt19937 rng(7);
    const uint32_t w = 37, h = 29;
    Bytes noise(w * h * 4), gradient(w * h * 4);
    for (auto& b : noise) b = uint8_t(rng());
    for (uint32_t i = 0; i < w * h * 4; ++i)
        gradient[i] = uint8_t((i / 4 % w) * 3 + (i / 4 / w) * 5 + i % 4);
    for (const Bytes* img : {&noise, &gradient}) {
        const Bytes f = png::filter_scanlines(*img, w, h);
        ASSERT_EQ(f.size(), (w * 4 + 1) * h);
        EXPECT_EQ(unfilter(f, w, h), *img);
    }
    // A smooth gradient should not stay unfiltered.
    const auto types = filter_types(png::filter_scanlines(gradient, w, h), w, h);
    for (int t : types) EXPECT_NE(t, 0);
}

Bytes inflate_raw(const Bytes& data, bool* ended) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(1 << 22);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    *ended = rc == Z_STREAM_END;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

TEST(deflate_pieces, piece_boundary_at_256_kib) {
    std::mt19937 rng(3);
    for (const size_t n : {size_t(262144), size_t(262145)}) {
        Bytes data(n);
        for (auto& b : data) b = uint8_t(rng() % 16);
        const auto pieces = png::deflate_pieces(data);
        ASSERT_EQ(pieces.size(), n == 262144 ? 1u : 2u);
        bool ended = false;
        // Every piece but the last is sync-flushed: it inflates completely but does not end.
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            inflate_raw(pieces[i].data, &ended);
            EXPECT_FALSE(ended) << "piece " << i << " has a final block";
        }
        Bytes all;
        for (const auto& p : pieces) all.insert(all.end(), p.data.begin(), p.data.end());
        EXPECT_EQ(inflate_raw(all, &ended), data);
        EXPECT_TRUE(ended);
        EXPECT_EQ(pieces.back().length, n == 262144 ? 262144u : 1u);
    }
}

TEST(adler32_combine, matches_zlib_over_random_splits) {
    std::mt19937 rng(11);
    Bytes data(300000);
    for (auto& b : data) b = uint8_t(rng());
    for (int trial = 0; trial < 200; ++trial) {
        const size_t cut = rng() % (data.size() + 1);
        const uint32_t a1 = adler32(1, data.data(), uInt(cut));
        const uint32_t a2 = adler32(1, data.data() + cut, uInt(data.size() - cut));
        const uint32_t whole = adler32(1, data.data(), uInt(data.size()));
        EXPECT_EQ(png::adler32_combine(a1, a2, data.size() - cut), whole) << "cut " << cut;
        EXPECT_EQ(png::adler32_combine(a1, a2, data.size() - cut),
                  uint32_t(::adler32_combine(a1, a2, z_off_t(data.size() - cut))));
    }
    // Extremes of the sums: every byte 255 makes both halves of the checksum large.
    const Bytes ff(100000, 255);
    const uint32_t h = adler32(1, ff.data(), 50000);
    EXPECT_EQ(png::adler32_combine(h, h, 50000), uint32_t(adler32(1, ff.data(), 100000)));
}

TEST(frame_zlib, inflates_with_matching_adler) {
    // 300 px rows straddle the first piece boundary; 20000 px rows are wider than a quarter
    // piece and take the path that filters the whole image first.
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{300, 300}, {20000, 5}}) {
        Bytes img(size_t(w) * h * 4);
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7 / 13 + (i % 97 == 0));
        const Bytes z = png::frame_zlib(img, w, h);
        EXPECT_EQ(z[0], 0x78);
        EXPECT_EQ(z[1], 0x9C);
        Bytes out((w * 4 + 1) * h);
        uLongf len = out.size();
        ASSERT_EQ(uncompress(out.data(), &len, z.data(), z.size()), Z_OK);  // checks Adler-32
        EXPECT_EQ(len, out.size());
        EXPECT_TRUE(out == png::filter_scanlines(img, w, h)) << w << " x " << h;
    }
}

TEST(png_crc, known_values) {
    // The CRC every PNG ends with: IEND with no data.
    Bytes out;
    png::write_chunk(out, "IEND", {});
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(check_frame_len, messages) {
    EXPECT_TRUE(raster::check_frame_len(400, 40, 10, "pixel buffer"));
    const auto e = raster::check_frame_len(399, 40, 10, "frame 2");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, "frame 2 is 399 bytes, expected 400 for 10 x 10");
}

TEST(pixels_per_metre, rounding_and_clamp) {
    EXPECT_EQ(raster::pixels_per_metre(200), 7874u);
    EXPECT_EQ(raster::pixels_per_metre(72), 2835u);
    EXPECT_EQ(raster::pixels_per_metre(300), 11811u);
    EXPECT_EQ(raster::pixels_per_metre(1e300), 4294967295u);
    EXPECT_EQ(raster::pixels_per_metre(-5), 0u);
}

TEST(unpremultiply, rule) {
    Bytes px = {10, 20, 30,  255,  // opaque: unchanged
                0,  0,  0,   0,    // transparent stays zero
                64, 0,  128, 128,  // 64 / (128/255) + 0.5 = 128.0 -> 128, 128 -> 255.5 -> 255
                1,  1,  1,   2};   // 1 / (2/255) + 0.5 = 128
    raster::unpremultiply(px);
    EXPECT_EQ(px, (Bytes{10, 20, 30, 255, 0, 0, 0, 0, 128, 0, 255, 128, 128, 128, 128, 2}));
}

}  // namespace
