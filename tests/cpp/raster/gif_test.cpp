#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raster/anim.h"

using raster::gif_frame_from_rgba;
using raster::GifFrame;
using raster::write_gif;

namespace {

using Rgba = std::array<uint8_t, 4>;

std::vector<uint8_t> pixels(std::initializer_list<Rgba> px) {
    std::vector<uint8_t> out;
    for (const auto& p : px) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// giflib's decoder as an independent reader of what we wrote.
struct Decoded {
    int width = 0, height = 0;
    struct Frame {
        std::vector<Rgba> colors;  // the local table as written, padding included
        std::vector<uint8_t> indices;
        std::vector<uint8_t> gce;  // the 4 bytes of the graphic control extension
    };
    std::vector<Frame> frames;
    bool loop_block = false;
};

Decoded decode(const std::vector<uint8_t>& gif_bytes) {
    struct Reader {
        const std::vector<uint8_t>* bytes;
        size_t pos = 0;
    } reader{&gif_bytes};
    auto read = [](GifFileType* g, GifByteType* buf, int n) -> int {
        auto* r = static_cast<Reader*>(g->UserData);
        const size_t take = std::min<size_t>(n, r->bytes->size() - r->pos);
        std::memcpy(buf, r->bytes->data() + r->pos, take);
        r->pos += take;
        return static_cast<int>(take);
    };
    int err = 0;
    GifFileType* g = DGifOpen(&reader, read, &err);
    EXPECT_NE(g, nullptr);
    if (!g) return {};
    EXPECT_EQ(DGifSlurp(g), GIF_OK) << GifErrorString(g->Error);
    Decoded d;
    d.width = g->SWidth;
    d.height = g->SHeight;
    for (int i = 0; i < g->ImageCount; ++i) {
        const SavedImage& im = g->SavedImages[i];
        Decoded::Frame f;
        for (int c = 0; c < im.ImageDesc.ColorMap->ColorCount; ++c) {
            const GifColorType& col = im.ImageDesc.ColorMap->Colors[c];
            f.colors.push_back({col.Red, col.Green, col.Blue, 255});
        }
        f.indices.assign(im.RasterBits, im.RasterBits + im.ImageDesc.Width * im.ImageDesc.Height);
        // giflib files the extensions before an image under that image.
        for (int e = 0; e < im.ExtensionBlockCount; ++e) {
            const ExtensionBlock& ext = im.ExtensionBlocks[e];
            if (ext.Function == GRAPHICS_EXT_FUNC_CODE)
                f.gce.assign(ext.Bytes, ext.Bytes + ext.ByteCount);
            if (ext.Function == APPLICATION_EXT_FUNC_CODE &&
                std::string(reinterpret_cast<char*>(ext.Bytes), ext.ByteCount) == "NETSCAPE2.0")
                d.loop_block = true;
        }
        d.frames.push_back(std::move(f));
    }
    DGifCloseFile(g, &err);
    return d;
}

const uint8_t RED[] = {255, 0, 0}, BLUE[] = {0, 0, 255};

}  // namespace

// The stream byte by byte for one 2 x 1 frame of two colours: header, screen descriptor with the
// two-entry black global table, the loop block, the graphic control extension, the image
// descriptor with a two-entry local table, then LZW data and the trailer.
TEST(gif, stream_layout) {
    auto rgba = pixels({{255, 0, 0, 255}, {0, 0, 255, 255}});
    const GifFrame frame = gif_frame_from_rgba(rgba);
    for (bool infinite : {true, false}) {
        auto out = write_gif(std::span(&frame, 1), 2, 1, 0x1234, infinite);
        ASSERT_TRUE(out) << out.error().message;
        std::vector<uint8_t> want = {'G',  'I', 'F', '8', '9', 'a', 2, 0, 1, 0,
                                     0x80, 0,   0,   0,   0,   0,   0, 0, 0};
        if (infinite) {
            const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                    'E',  '2',  '.',  '0', 3,   1,   0,   0,   0};
            want.insert(want.end(), std::begin(loop), std::end(loop));
        }
        // packed 0x04: disposal 1, no user input, no transparency; delay 0x1234 little-endian.
        const uint8_t gce[] = {0x21, 0xF9, 4, 0x04, 0x34, 0x12, 0, 0};
        const uint8_t desc[] = {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x80};  // local table, 2 entries
        want.insert(want.end(), std::begin(gce), std::end(gce));
        want.insert(want.end(), std::begin(desc), std::end(desc));
        want.insert(want.end(), {0, 0, 255, 255, 0, 0});  // ascending byte order: blue, red
        ASSERT_GT(out->size(), want.size());
        EXPECT_EQ(std::vector<uint8_t>(out->begin(), out->begin() + want.size()), want)
            << "infinite=" << infinite;
        EXPECT_EQ(out->back(), 0x3B);
    }
}

// Few colours: the exact palette in ascending (r, g, b) order, zero-padded to a power of two,
// every pixel decoding to its own colour. Alpha-0 pixels all take the first one's colour and
// the transparent index; partial alpha counts as opaque.
TEST(gif, exact_palette_and_transparency) {
    const struct {
        const char* name;
        std::vector<uint8_t> rgba;
        std::vector<Rgba> palette;  // as decoded, padding included
        std::vector<uint8_t> indices;
        std::vector<uint8_t> gce;
    } cases[] = {
        {"three opaque colours",
         pixels({{9, 9, 9, 255}, {200, 1, 1, 255}, {9, 9, 9, 255}, {0, 255, 0, 255}}),
         {{0, 255, 0, 255}, {9, 9, 9, 255}, {200, 1, 1, 255}, {0, 0, 0, 255}},
         {1, 2, 1, 0},
         {0x04, 5, 0, 0}},
        {"transparent pixels share the first one's colour",
         pixels({{50, 60, 70, 255}, {1, 2, 3, 0}, {250, 250, 250, 0}, {50, 60, 70, 128}}),
         {{1, 2, 3, 255}, {50, 60, 70, 255}},
         {1, 0, 0, 1},
         {0x05, 5, 0, 0}},
        {"one colour still gets a two-entry table",
         pixels({{7, 7, 7, 255}, {7, 7, 7, 255}, {7, 7, 7, 255}, {7, 7, 7, 255}}),
         {{7, 7, 7, 255}, {0, 0, 0, 255}},
         {0, 0, 0, 0},
         {0x04, 5, 0, 0}},
    };
    for (const auto& c : cases) {
        auto rgba = c.rgba;
        const GifFrame frame = gif_frame_from_rgba(rgba);
        auto out = write_gif(std::span(&frame, 1), 2, 2, 5, true);
        ASSERT_TRUE(out) << c.name;
        const Decoded d = decode(*out);
        ASSERT_EQ(d.frames.size(), 1u) << c.name;
        EXPECT_EQ(d.frames[0].colors, c.palette) << c.name;
        EXPECT_EQ(d.frames[0].indices, c.indices) << c.name;
        EXPECT_EQ(d.frames[0].gce, c.gce) << c.name;
    }
}

// Over 256 colours: a full 256-entry learned palette, each pixel within a small distance of its
// own colour (a regular 16 x 16 grid of 256 colours over this plane misses by 8 on average, 4 per
// axis; the bound allows half as much again); with transparency the last entry is the transparent
// colour and no opaque pixel lands on it.
TEST(gif, quantized_frames) {
    for (bool with_clear : {false, true}) {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const bool clear = with_clear && x < 4;
                rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), 90, uint8_t(clear ? 0 : 255)});
            }
        const GifFrame frame = gif_frame_from_rgba(rgba);
        auto out = write_gif(std::span(&frame, 1), 256, 256, 0, false);
        ASSERT_TRUE(out);
        const Decoded d = decode(*out);
        ASSERT_EQ(d.frames.size(), 1u);
        const auto& f = d.frames[0];
        ASSERT_EQ(f.colors.size(), 256u);
        EXPECT_FALSE(d.loop_block);
        double err = 0;
        int opaque = 0;
        for (size_t i = 0; i < f.indices.size(); ++i) {
            const bool clear = with_clear && i % 256 < 4;
            if (clear) {
                EXPECT_EQ(f.indices[i], 255);
                continue;
            }
            if (with_clear) {
                EXPECT_NE(f.indices[i], 255) << "pixel " << i;
            }
            const Rgba& p = f.colors[f.indices[i]];
            err += std::abs(p[0] - rgba[i * 4]) + std::abs(p[1] - rgba[i * 4 + 1]) +
                   std::abs(p[2] - rgba[i * 4 + 2]);
            ++opaque;
        }
        EXPECT_LT(err / opaque, 12.0) << "with_clear=" << with_clear;
        EXPECT_EQ(f.gce, (std::vector<uint8_t>{uint8_t(with_clear ? 0x05 : 0x04), 0, 0,
                                               uint8_t(with_clear ? 255 : 0)}));
    }
}

// Several frames keep their order and their own tables.
TEST(gif, frames_in_order) {
    std::vector<GifFrame> frames;
    for (const uint8_t* c : {RED, BLUE, RED}) {
        auto rgba = pixels({{c[0], c[1], c[2], 255}});
        frames.push_back(gif_frame_from_rgba(rgba));
    }
    auto out = write_gif(frames, 1, 1, 10, true);
    ASSERT_TRUE(out);
    const Decoded d = decode(*out);
    EXPECT_TRUE(d.loop_block);
    ASSERT_EQ(d.frames.size(), 3u);
    const Rgba want[] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(d.frames[i].colors[d.frames[i].indices[0]], want[i]);
}

// 256 distinct colours still fit the exact palette; one more needs quantizing.
TEST(gif, exact_palette_limit) {
    for (int colours : {256, 257}) {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 512; ++i) {
            const int c = i % colours;
            rgba.insert(rgba.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c >> 8 ? 7 : 0), 255});
        }
        const GifFrame frame = gif_frame_from_rgba(rgba);
        ASSERT_EQ(frame.palette.size(), 256u) << colours;
        auto out = write_gif(std::span(&frame, 1), 32, 16, 0, false);
        ASSERT_TRUE(out) << colours;
        const Decoded d = decode(*out);
        int exact = 0;
        for (size_t i = 0; i < 512; ++i) {
            const Rgba& p = d.frames[0].colors[d.frames[0].indices[i]];
            exact += p == Rgba{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], 255};
        }
        if (colours == 256)
            EXPECT_EQ(exact, 512);
        else
            EXPECT_LT(exact, 512);
    }
}
