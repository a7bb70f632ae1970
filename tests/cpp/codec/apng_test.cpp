/*
 * Tests the PNG and APNG encoders by walking their output chunk by chunk, checking signature,
 * lengths and CRCs, then reading chunk fields as big-endian numbers. Compressed data is inflated
 * with zlib and compared with the row filter's output. Small chunk limits exercise splitting of
 * IDAT and fdAT data. Where pngcheck is installed it also checks each file. Every helper reports
 * failures through gtest expectations rather than stopping.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "codec/codec.h"
#include "codec/png_encode_p.h"

namespace {

using core::Bytes;

struct Chunk {
    std::string type;
    Bytes data;
};

uint32_t be32(const uint8_t* p) {
    // Reads four bytes as a big-endian number, the byte order of every PNG length and field.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Walks a PNG byte string, checking the signature, every length and every CRC.
std::vector<Chunk> walk(const Bytes& png) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(png.size() >= 8 && std::equal(sig, sig + 8, png.begin()));
    std::vector<Chunk> out;
    size_t pos = 8;
    // Each chunk is 12 bytes of framing (length, type, CRC) around its data. A length running past
    // the end stops the walk, and the check after the loop then fails.
    while (pos + 12 <= png.size()) {
        const uint32_t len = be32(&png[pos]);
        if (pos + 12 + len > png.size()) break;
        Chunk c{std::string(png.begin() + pos + 4, png.begin() + pos + 8),
                Bytes(png.begin() + pos + 8, png.begin() + pos + 8 + len)};
        // The CRC covers the type and the data, not the length.
        const uint32_t crc = uint32_t(crc32(0, &png[pos + 4], 4 + len));
        EXPECT_EQ(crc, be32(&png[pos + 8 + len])) << c.type;
        out.push_back(std::move(c));
        pos += 12 + len;
    }
    EXPECT_EQ(pos, png.size());
    return out;
}

codec::Pixmap frame(uint32_t w, uint32_t h, uint8_t shade) {
    codec::Pixmap p{w, h, Bytes(size_t(w) * h * 4, shade)};
    // Every byte starts as shade, then each fourth byte is set to 255, giving an opaque gray.
    for (size_t i = 3; i < p.data.size(); i += 4) p.data[i] = 255;
    return p;
}

Bytes inflate_all(const Bytes& z, size_t expect) {
    Bytes out(expect);
    uLongf len = expect;
    // out is sized to exactly expect, so a stream that inflates to more or fewer bytes fails here.
    EXPECT_EQ(uncompress(out.data(), &len, z.data(), z.size()), Z_OK);
    EXPECT_EQ(len, expect);
    return out;
}

// pngcheck knows APNG chunks and checks sequence numbers; skipped where it is not installed.
void pngcheck(const Bytes& png, const std::string& name) {
    // A nonzero status means the command was not found, and the check is skipped rather than
    // failed.
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) return;
    const auto path = std::filesystem::temp_directory_path() / (name + ".png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const std::string cmd = "pngcheck -q '" + path.string() + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
    std::filesystem::remove(path);
}

TEST(encode_apng, one_frame_layout) {
    const std::vector<codec::Pixmap> frames = {frame(6, 4, 90)};
    auto png = codec::encode_apng(frames, 6, 4, 72, 1, 10, false);
    ASSERT_TRUE(png);
    const auto cs = walk(*png);
    std::vector<std::string> types;
    for (const auto& c : cs) types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "pHYs", "acTL", "fcTL", "IDAT", "IEND"}));
    // The acTL data holds the frame count, then the play count.
    EXPECT_EQ(be32(&cs[2].data[0]), 1u);  // frames
    EXPECT_EQ(be32(&cs[2].data[4]), 1u);  // plays once
    // 72 dpi is 72 / 0.0254 = 2834.6 pixels per metre, rounded to 2835.
    EXPECT_EQ(be32(&cs[1].data[0]), 2835u);
    // The fcTL data is 26 bytes: sequence number, width, height, x and y offsets, a 2-byte delay
    // numerator and denominator (1 / 10 from the call), then dispose and blend ops.
    ASSERT_EQ(cs[3].data.size(), 26u);
    const Bytes& f = cs[3].data;
    EXPECT_EQ(be32(&f[0]), 0u);
    EXPECT_EQ(be32(&f[4]), 6u);
    EXPECT_EQ(be32(&f[8]), 4u);
    EXPECT_EQ(be32(&f[12]), 0u);
    EXPECT_EQ(be32(&f[16]), 0u);
    EXPECT_EQ((Bytes(f.begin() + 20, f.end())), (Bytes{0, 1, 0, 10, 0, 0}));
    pngcheck(*png, "apng1");
}

TEST(encode_apng, three_frames_sequence_and_data) {
    const std::vector<codec::Pixmap> frames = {frame(5, 3, 10), frame(5, 3, 20), frame(5, 3, 30)};
    auto png = codec::encode_apng(frames, 5, 3, 200, 3, 100, true);
    ASSERT_TRUE(png);
    const auto cs = walk(*png);
    std::vector<std::string> types;
    for (const auto& c : cs) types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "pHYs", "acTL", "fcTL", "IDAT", "fcTL",
                                               "fdAT", "fcTL", "fdAT", "IEND"}));
    EXPECT_EQ(be32(&cs[2].data[0]), 3u);
    EXPECT_EQ(be32(&cs[2].data[4]), 0u);  // loops forever
    // fcTL and fdAT chunks share one sequence counter from 0. The first frame's IDAT carries no
    // number.
    const uint32_t seq[] = {be32(&cs[3].data[0]), be32(&cs[5].data[0]), be32(&cs[6].data[0]),
                            be32(&cs[7].data[0]), be32(&cs[8].data[0])};
    EXPECT_EQ(std::vector<uint32_t>(seq, seq + 5), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // Each frame's stream inflates to its own filtered rows; the last byte of a row is the
    // alpha channel, and the shade shows in the red channel of the first pixel (row filter
    // Sub leaves the first pixel as is).
    const size_t filtered = 3 * (5 * 4 + 1);
    const Bytes f0 = inflate_all(cs[4].data, filtered);
    // Each fdAT begins with its 4-byte sequence number, which is not part of the zlib stream.
    const Bytes f2 = inflate_all(Bytes(cs[8].data.begin() + 4, cs[8].data.end()), filtered);
    EXPECT_EQ(f0[1], 10);
    EXPECT_EQ(f2[1], 30);
    pngcheck(*png, "apng3");
}

TEST(encode_apng, checks_before_writing) {
    // The second frame is 120 pixels wide. The message counts frames from 0, so it names frame 1.
    std::vector<codec::Pixmap> frames = {frame(100, 100, 0), frame(120, 100, 0)};
    auto e = codec::encode_apng(frames, 100, 100, 72, 1, 10, true);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message,
              "every animation frame must be 100 x 100 px, got 120 x 100 at frame 1");
    frames = {frame(4, 4, 0), frame(4, 4, 0)};
    // One byte short of 4 × 4 × 4 = 64.
    frames[1].data.pop_back();
    e = codec::encode_apng(frames, 4, 4, 72, 1, 10, true);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, "frame 1 is 63 bytes, expected 64 for 4 x 4");
    // An empty frame list is refused.
    EXPECT_FALSE(codec::encode_apng({}, 4, 4, 72, 1, 10, true));
}

TEST(encode_png, optional_phys_and_bad_input) {
    const codec::Pixmap f = frame(3, 2, 50);
    // 7874 is what pixels_per_metre gives for 200 dpi. nullopt leaves out the pHYs chunk.
    auto with = codec::encode_png(f.data, 3, 2, 7874u);
    auto without = codec::encode_png(f.data, 3, 2, std::nullopt);
    ASSERT_TRUE(with && without);
    std::vector<std::string> a, b;
    for (const auto& c : walk(*with)) a.push_back(c.type);
    for (const auto& c : walk(*without)) b.push_back(c.type);
    EXPECT_EQ(a, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
    EXPECT_EQ(b, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    pngcheck(*without, "nophys");
    // 23 of the 3 × 2 × 4 = 24 bytes.
    auto bad = codec::encode_png(std::span(f.data).first(23), 3, 2, std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "pixel buffer is 23 bytes, expected 24 for 3 x 2");
    // A zero width is refused.
    EXPECT_FALSE(codec::encode_png({}, 0, 5, std::nullopt));
}

// Data past the chunk limit goes into several chunks. The limit is PNG's 2^31 - 1 bytes; here a
// small one shows the splitting without gigabytes. Consecutive IDAT chunks join into one zlib
// stream, and each fdAT takes the next sequence number.
TEST(chunk_split, idat_and_fdat_past_the_limit) {
    codec::Pixmap noise{40, 30, Bytes(40 * 30 * 4)};
    uint32_t x = 1;
    // A linear congruential step keeps the top byte, so the noise is the same on every run.
    for (auto& b : noise.data) b = uint8_t((x = x * 1103515245 + 12345) >> 24);
    const size_t zsize = codec::png::frame_zlib(noise.data, 40, 30).size();
    ASSERT_GT(zsize, 1000u);  // noise does not compress: several chunks of 300 bytes

    auto single = codec::png::encode_png_chunked(noise.data, 40, 30, std::nullopt, 300);
    ASSERT_TRUE(single);
    Bytes joined;
    std::vector<std::string> types;
    for (const auto& c : walk(*single)) {
        types.push_back(c.type);
        if (c.type == "IDAT") {
            EXPECT_LE(c.data.size(), 300u);
            joined.insert(joined.end(), c.data.begin(), c.data.end());
        }
    }
    // The number of chunks is zsize divided by 300, rounded up.
    const size_t idats = (zsize + 299) / 300;
    std::vector<std::string> want = {"IHDR"};
    want.insert(want.end(), idats, "IDAT");
    want.push_back("IEND");
    EXPECT_EQ(types, want);
    EXPECT_EQ(joined.size(), zsize);
    // Each of the 30 rows has 40 × 4 bytes plus a filter byte, 4830 bytes in all.
    EXPECT_EQ(inflate_all(joined, (40 * 4 + 1) * 30), codec::png::filter_scanlines(noise.data, 40, 30));
    pngcheck(*single, "split_idat");
    // The limit itself is one chunk; nothing changes below it.
    auto whole = codec::png::encode_png_chunked(noise.data, 40, 30, std::nullopt, zsize);
    ASSERT_TRUE(whole);
    EXPECT_EQ(walk(*whole).size(), 3u);
    EXPECT_EQ(*whole, *codec::encode_png(noise.data, 40, 30, std::nullopt));

    // Frame 0 goes to IDAT. The two frames after it go to fdAT, frame 1 being noise again.
    const std::vector<codec::Pixmap> frames = {noise, noise, frame(40, 30, 7)};
    auto anim = codec::png::encode_apng_chunked(frames, 40, 30, 72, 1, 10, true, 300);
    ASSERT_TRUE(anim);
    std::vector<uint32_t> seqs;
    Bytes frame1;
    size_t fdats_of_frame1 = 0, fctls = 0;
    for (const auto& c : walk(*anim)) {
        if (c.type == "fcTL" || c.type == "fdAT") seqs.push_back(be32(&c.data[0]));
        if (c.type == "fcTL") ++fctls;
        if (c.type == "IDAT" || c.type == "fdAT") {
            EXPECT_LE(c.data.size(), 300u);
        }
        // After the second fcTL, the fdAT chunks belong to frame 1, until the third fcTL arrives.
        if (c.type == "fdAT" && fctls == 2) {
            frame1.insert(frame1.end(), c.data.begin() + 4, c.data.end());
            ++fdats_of_frame1;
        }
    }
    // The sequence numbers of all fcTL and fdAT chunks together count up from 0 with no gaps.
    for (size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], i) << "chunk " << i;
    // The 4-byte sequence number leaves 296 bytes of zlib data per 300-byte fdAT, so the count is
    // zsize divided by 296, rounded up.
    EXPECT_EQ(fdats_of_frame1, (zsize + 295) / 296);
    EXPECT_EQ(inflate_all(frame1, (40 * 4 + 1) * 30), codec::png::filter_scanlines(noise.data, 40, 30));
    pngcheck(*anim, "split_fdat");
}

}  // namespace
