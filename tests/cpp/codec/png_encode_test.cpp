#include <random>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "codec/png_encode_p.h"
#include "codec/codec.h"

namespace {

using core::Bytes;
namespace png = codec::png;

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

// Row cur filtered with filter t by the definitions, over the source row prev.
Bytes reference_filter(int t, const Bytes& cur, const Bytes& prev) {
    Bytes out;
    for (size_t i = 0; i < cur.size(); ++i) {
        const int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        const int pred[5] = {0, a, b, (a + b) / 2, (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c)};
        out.push_back(uint8_t(cur[i] - pred[t]));
    }
    return out;
}

// The type byte and the filtered row filter_row must write: costs are sums of |byte as
// signed| and the first lowest cost wins.
Bytes reference_row(const Bytes& cur, const Bytes& prev) {
    Bytes best;
    long best_cost = 0;
    for (int t = 0; t < 5; ++t) {
        const Bytes row = reference_filter(t, cur, prev);
        long cost = 0;
        for (uint8_t v : row) cost += std::abs(int(int8_t(v)));
        if (t == 0 || cost < best_cost) {
            best = {uint8_t(t)};
            best.insert(best.end(), row.begin(), row.end());
            best_cost = cost;
        }
    }
    return best;
}

Bytes filter_one(const Bytes& cur, const Bytes& prev, bool vector) {
    Bytes out(cur.size() + 1);
    png::filter_row(cur.data(), prev.data(), cur.size(), out.data(), vector);
    return out;
}

TEST(filter_row, plain_and_vector_match_reference) {
    // Few distinct values make ties between filters and between Paeth's distances common;
    // lengths cover the vector steps' remainders and rows shorter than one step.
    std::mt19937 rng(5);
    const uint8_t few[] = {0, 1, 2, 3, 127, 128, 129, 254, 255};
    int chosen[5] = {};
    for (size_t px = 1; px <= 80; ++px) {
        for (int trial = 0; trial < 12; ++trial) {
            Bytes cur(px * 4), prev(px * 4);
            for (size_t i = 0; i < cur.size(); ++i) {
                if (trial % 3 == 0) {
                    cur[i] = uint8_t(rng());
                    prev[i] = uint8_t(rng());
                } else if (trial % 3 == 1) {
                    cur[i] = few[rng() % 9];
                    prev[i] = few[rng() % 9];
                } else {  // smooth, so that Sub, Up, Average and Paeth each win somewhere
                    const int k = int(rng() % 4);
                    prev[i] = uint8_t(i * k / 3 + trial);
                    cur[i] = uint8_t(prev[i] + (k == 0 ? i % 5 : k) + rng() % 3);
                }
            }
            const Bytes want = reference_row(cur, prev);
            ++chosen[want[0]];
            ASSERT_EQ(filter_one(cur, prev, false), want) << px << " px, trial " << trial;
            ASSERT_EQ(filter_one(cur, prev, true), want) << px << " px, trial " << trial;
        }
    }
    for (int t = 0; t < 5; ++t) EXPECT_GT(chosen[t], 0) << "filter " << t << " never chosen";
}

TEST(filter_row, every_filter_over_predictor_triples) {
    // Every (left, up, upper-left) triple of values near 0, 64, 128, 192 and 255, one per byte:
    // pixel 2m sets up the left and upper-left bytes of pixel 2m + 1, which holds the up byte.
    std::vector<int> values;
    for (int base : {0, 64, 128, 192, 255})
        for (int d = -5; d <= 5; ++d)
            if (base + d >= 0 && base + d <= 255) values.push_back(base + d);
    std::vector<std::array<int, 3>> triples;
    for (int a : values)
        for (int b : values)
            for (int c : values) triples.push_back({a, b, c});
    std::mt19937 rng(17);
    const size_t pairs = 512, n = pairs * 2 * 4;
    for (size_t t0 = 0; t0 < triples.size(); t0 += pairs * 4) {
        Bytes cur(n, 0), prev(n, 0);
        for (size_t j = 0; j < pairs * 4; ++j) {
            const auto [a, b, c] = triples[(t0 + j) % triples.size()];
            const size_t i = (j / 4) * 8 + j % 4;  // channel j % 4 of pixel 2m
            cur[i] = uint8_t(a);
            prev[i] = uint8_t(c);
            prev[i + 4] = uint8_t(b);
            cur[i + 4] = uint8_t(rng());
        }
        const Bytes want = reference_row(cur, prev);
        EXPECT_EQ(filter_one(cur, prev, false), want);
        EXPECT_EQ(filter_one(cur, prev, true), want);
        for (int t = 0; t < 5; ++t) {
            Bytes plain(n), vector(n);
            png::filter_row_as(t, cur.data(), prev.data(), n, plain.data(), false);
            png::filter_row_as(t, cur.data(), prev.data(), n, vector.data(), true);
            const Bytes ref = reference_filter(t, cur, prev);
            ASSERT_EQ(plain, ref) << "filter " << t << ", triples from " << t0;
            ASSERT_EQ(vector, ref) << "filter " << t << ", triples from " << t0;
        }
    }
}

TEST(adler32_of, matches_zlib) {
    std::mt19937 rng(13);
    Bytes data(200000);
    for (auto& b : data) b = uint8_t(rng());
    for (const size_t len : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(5503),
                             size_t(5504), size_t(5505), size_t(11111), size_t(200000)}) {
        const uint32_t want = uint32_t(adler32(1, data.data(), uInt(len)));
        EXPECT_EQ(png::adler32_of({data.data(), len}, true), want) << len;
        EXPECT_EQ(png::adler32_of({data.data(), len}, false), want) << len;
    }
    // Every byte 255 drives the sums to their largest.
    const Bytes ff(1 << 20, 255);
    EXPECT_EQ(png::adler32_of(ff, true), uint32_t(adler32(1, ff.data(), uInt(ff.size()))));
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

// Every kind of piece the compressor meets: incompressible noise (stored blocks), constant runs,
// smooth ramps, lengths of 0 and 1 and several piece boundaries. Each piece but the last must
// inflate completely without a final block and end on a byte boundary with an empty stored
// block (as a sync flush ends); all together they must inflate to the input, and end.
TEST(deflate_pieces, every_piece_is_joinable) {
    std::mt19937 rng(21);
    auto make = [&](int kind, size_t n) {
        Bytes d(n);
        for (size_t i = 0; i < n; ++i)
            d[i] = kind == 0 ? uint8_t(rng()) : kind == 1 ? uint8_t(9) : uint8_t(i / 7 + (i % 13));
        return d;
    };
    for (int kind = 0; kind < 4; ++kind) {
        for (const size_t n : {size_t(0), size_t(1), size_t(100000), size_t(3 * 262144 + 17)}) {
            Bytes data = make(kind % 3, n);
            if (kind == 3)  // noise and runs mixed, so that block types change inside a piece
                for (size_t i = 0; i < n; ++i) data[i] = (i / 5000) % 2 ? uint8_t(rng()) : 0;
            const auto pieces = png::deflate_pieces(data);
            bool ended = false;
            for (size_t i = 0; i + 1 < pieces.size(); ++i) {
                const Bytes& p = pieces[i].data;
                ASSERT_GE(p.size(), 4u);
                EXPECT_EQ(Bytes(p.end() - 4, p.end()), (Bytes{0, 0, 0xFF, 0xFF}));
                const Bytes part = inflate_raw(p, &ended);
                EXPECT_FALSE(ended) << "kind " << kind << " piece " << i;
                EXPECT_TRUE(std::equal(part.begin(), part.end(),
                                       data.begin() + std::ptrdiff_t(i * png::PIECE_BYTES)) &&
                            part.size() == png::PIECE_BYTES)
                    << "kind " << kind << " piece " << i;
            }
            const Bytes z = codec::zlib_compress(data);
            Bytes out(n + 1);
            uLongf len = out.size();
            ASSERT_EQ(uncompress(out.data(), &len, z.data(), z.size()), Z_OK) << kind << " " << n;
            out.resize(len);
            EXPECT_TRUE(out == data) << "kind " << kind << " n " << n;
        }
    }
}

Bytes deflate_raw(const Bytes& data, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// zlib writes every block type (stored at level 0, fixed codes with Z_FIXED, dynamic otherwise,
// several blocks for long input): made joinable, a stream followed by another must inflate to
// both inputs. A wrong start or end bit of the final block shows as a corrupt stream.
TEST(find_last_block, every_block_type_joins) {
    std::mt19937 rng(8);
    // Letters, then bytes of a geometric distribution: its rare values get codes longer than
    // the walk's one-look-up table.
    Bytes text(150000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("abcabd  xyz"[rng() % 11]);
    std::geometric_distribution<int> skew(0.45);
    for (size_t i = 100000; i < text.size(); ++i) text[i] = uint8_t(std::min(skew(rng), 255));
    const Bytes tail = {'e', 'n', 'd'};
    const Bytes tail_z = deflate_raw(tail, 6, Z_DEFAULT_STRATEGY);
    for (const auto& [level, strategy] : std::vector<std::pair<int, int>>{
             {0, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {6, Z_DEFAULT_STRATEGY}, {1, Z_RLE},
             {9, Z_HUFFMAN_ONLY}}) {
        for (const size_t n : {size_t(0), size_t(1), size_t(200), text.size()}) {
            const Bytes data(text.begin(), text.begin() + std::ptrdiff_t(n));
            Bytes z = deflate_raw(data, level, strategy);
            ASSERT_TRUE(png::make_joinable(z)) << level << "/" << strategy << " n " << n;
            z.insert(z.end(), tail_z.begin(), tail_z.end());
            bool ended = false;
            Bytes want = data;
            want.insert(want.end(), tail.begin(), tail.end());
            EXPECT_EQ(inflate_raw(z, &ended), want) << level << "/" << strategy << " n " << n;
            EXPECT_TRUE(ended);
        }
    }
}

// Whatever the bytes, the walk ends without reading past them: truncated streams and noise are
// refused (or, by chance, walk as DEFLATE), never a crash.
TEST(find_last_block, refuses_what_does_not_decode) {
    std::mt19937 rng(9);
    Bytes data(5000);
    for (auto& b : data) b = uint8_t(rng() % 7);
    const Bytes z = deflate_raw(data, 6, Z_DEFAULT_STRATEGY);
    for (size_t cut = 0; cut + 1 < z.size(); cut += 1 + cut / 3) {
        const Bytes part(z.begin(), z.begin() + std::ptrdiff_t(cut));
        const auto r = png::find_last_block(part);
        if (r) {
            EXPECT_LE(r->end_bit, cut * 8);
        }
    }
    EXPECT_FALSE(png::find_last_block(Bytes{}));
    EXPECT_FALSE(png::find_last_block(Bytes{0x07}));  // block type 3 is reserved
    for (int trial = 0; trial < 300; ++trial) {
        Bytes noise(1 + rng() % 300);
        for (auto& b : noise) b = uint8_t(rng());
        const auto r = png::find_last_block(noise);
        if (r) {
            EXPECT_LE(r->end_bit, noise.size() * 8);
        }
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
    EXPECT_TRUE(codec::check_frame_len(400, 40, 10, "pixel buffer"));
    const auto e = codec::check_frame_len(399, 40, 10, "frame 2");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, "frame 2 is 399 bytes, expected 400 for 10 x 10");
}

TEST(pixels_per_metre, rounding_and_clamp) {
    EXPECT_EQ(codec::pixels_per_metre(200), 7874u);
    EXPECT_EQ(codec::pixels_per_metre(72), 2835u);
    EXPECT_EQ(codec::pixels_per_metre(300), 11811u);
    // PNG's four-byte values stop at 2^31 - 1.
    EXPECT_EQ(codec::pixels_per_metre(1e9), 2147483647u);
    EXPECT_EQ(codec::pixels_per_metre(1e300), 2147483647u);
    EXPECT_EQ(codec::pixels_per_metre(-5), 0u);
}

TEST(unpremultiply, rule) {
    Bytes px = {10, 20, 30,  255,  // opaque: unchanged
                0,  0,  0,   0,    // transparent stays zero
                64, 0,  128, 128,  // 64 / (128/255) + 0.5 = 128.0 -> 128, 128 -> 255.5 -> 255
                1,  1,  1,   2};   // 1 / (2/255) + 0.5 = 128
    codec::unpremultiply(px);
    EXPECT_EQ(px, (Bytes{10, 20, 30, 255, 0, 0, 0, 0, 128, 0, 255, 128, 128, 128, 128, 2}));
}

}  // namespace
