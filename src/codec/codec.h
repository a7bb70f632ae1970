// Byte codecs every output links without the rasterizer: zlib streams (DEFLATE in parallel
// 256 KiB pieces, Adler-32, CRC-32) and the PNG / APNG encoder built on them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/scene.h"

namespace codec {

// W x H x 4 bytes of RGBA8, rows top to bottom. Pixmaps from the raster renderer hold
// premultiplied alpha; the encoders take straight alpha (see unpremultiply).
struct Pixmap {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> data;
};

// A whole zlib stream (header 78 9C, DEFLATE at `level`, Adler-32) of `data`, compressed in
// independent pieces on the pool and joined in order, so the bytes never depend on scheduling.
core::Bytes zlib_compress(std::span<const uint8_t> data, int level = 6);

// CRC-32 (ISO 3309, as PNG uses it) of `data`, continuing from `crc` (0 to start).
uint32_t crc32_of(std::span<const uint8_t> data, uint32_t crc = 0);

// Premultiplied to straight alpha in place: opaque pixels are untouched, a fully transparent one
// becomes (0, 0, 0, 0).
void unpremultiply(std::span<uint8_t> rgba);

// round(dpi / 0.0254) clamped to the 32-bit range; 200 dpi gives 7874.
uint32_t pixels_per_metre(double dpi);

// Fails unless len == stride * height, with "<label> is <len> bytes, expected <n> for W x H".
Result<void> check_frame_len(size_t len, size_t stride, uint32_t height, std::string_view label);

// One 8-bit RGBA PNG (signature, IHDR, pHYs when pixels_per_metre is given, one IDAT, IEND)
// from straight-alpha pixels. Fails on a buffer that is not width x height x 4 bytes and on an
// empty image (PNG has no 0-pixel images).
Result<core::Bytes> encode_png(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                               std::optional<uint32_t> pixels_per_metre);

// Animated PNG of frames that must all be width x height (the size of frames[0]), their bytes
// written unchanged (opaque renders); each frame shows for delay_num / delay_den seconds;
// `infinite` loops forever, otherwise it plays once. Every frame is checked before anything is
// compressed, so a failure returns no partial file. An empty list fails.
Result<core::Bytes> encode_apng(std::span<const Pixmap> frames, uint32_t width, uint32_t height,
                                double dpi, uint16_t delay_num, uint16_t delay_den, bool infinite);

}  // namespace codec
