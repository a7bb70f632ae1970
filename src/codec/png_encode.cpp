#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <libdeflate.h>
#include <zlib.h>

#include "base/checked.h"
#include "codec/codec.h"
#include "codec/png_encode_p.h"
#include "parallel/parallel.h"
#include "simd/simd.h"

namespace codec {

namespace png {

namespace {

constexpr int BPP = 4;

// Lowest cost wins; a higher filter number only when strictly cheaper than every lower one.
inline int cheapest(const uint64_t c[5]) {
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (c[k] < c[best]) best = k;
    return best;
}

simd::Level level_for(bool vector) { return vector ? simd::best() : simd::Level::Plain; }

}  // namespace

uint32_t adler32_of(std::span<const uint8_t> data, bool vector) {
    return simd::adler32(1, data.data(), data.size(), level_for(vector));
}

void filter_row_as(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out,
                   bool vector) {
    simd::png_filter(type, cur, prev, n, out, level_for(vector));
}

void filter_row(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* dst, bool vector) {
    uint64_t c[5] = {};
    simd::png_filter_costs(cur, prev, n, c, level_for(vector));
    const int best = cheapest(c);
    dst[0] = static_cast<uint8_t>(best);
    filter_row_as(best, cur, prev, n, dst + 1, vector);
}

namespace {

// zlib's deflater, one per pool thread and reset for each piece (deflateInit allocates some
// 270 KB that a 256 KiB piece would otherwise pay for and fault in every time). It compresses
// the rare piece whose libdeflate output cannot be made joinable.
struct Deflater {
    z_stream z{};
    bool ready = false;
    std::vector<uint8_t> out;
    explicit Deflater(int level = 6) {
        ready = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready) deflateEnd(&z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

void deflate_zlib(std::span<const uint8_t> in, bool last, int level, core::Bytes& out) {
    thread_local std::array<std::optional<Deflater>, 10> deflaters;
    std::optional<Deflater>& slot = deflaters[size_t(level)];
    if (!slot) slot.emplace(level);
    Deflater& d = *slot;
    if (!d.ready || deflateReset(&d.z) != Z_OK)
        throw InternalFault{"deflate initialisation failed"};
    // deflateBound covers the finished stream; a sync flush adds at most an empty stored block.
    d.out.resize(deflateBound(&d.z, static_cast<uLong>(in.size())) + 16);
    d.z.next_in = const_cast<Bytef*>(in.data());
    d.z.avail_in = static_cast<uInt>(in.size());
    d.z.next_out = d.out.data();
    d.z.avail_out = static_cast<uInt>(d.out.size());
    const int rc = deflate(&d.z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && rc != Z_STREAM_END) || (!last && rc != Z_OK) || d.z.avail_in != 0)
        throw InternalFault{"deflate failed"};
    out.assign(d.out.begin(), d.out.end() - d.z.avail_out);
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// libdeflate compresses a whole buffer about twice as fast as zlib at the same level, and a
// little smaller, but always ends with a final block; make_joinable lets other pieces follow.
// Walking the piece (find_last_block) costs a few percent of compressing it.
// Levels 0 to 9 mean what they mean to zlib.
DeflatePiece deflate_piece(std::span<const uint8_t> in, bool last, int level = 6) {
    level = std::clamp(level, 0, 9);
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, 10> compressors;
    auto& compressor = compressors[size_t(level)];
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
    if (!compressor) throw InternalFault{"deflate initialisation failed"};
    DeflatePiece piece;
    piece.length = in.size();
    piece.adler = adler32_of(in);
    // Compressed into a per-thread buffer that only grows: sizing each piece's own vector to
    // the bound zero-filled some 256 KiB per piece.
    thread_local core::Bytes scratch;
    const size_t bound = libdeflate_deflate_compress_bound(compressor.get(), in.size());
    if (scratch.size() < bound) scratch.resize(bound);
    const size_t n = libdeflate_deflate_compress(compressor.get(), in.data(), in.size(),
                                                 scratch.data(), bound);
    if (n == 0) throw InternalFault{"deflate failed"};
    piece.data.reserve(n + 8);  // room for the joining stored block
    piece.data.assign(scratch.begin(), scratch.begin() + std::ptrdiff_t(n));
    if (!last && !make_joinable(piece.data)) deflate_zlib(in, last, level, piece.data);
    return piece;
}

}  // namespace

namespace {

// Filters rows [r0, r1) of the image into dst ((r1 - r0) x (n + 1) bytes).
void filter_rows(std::span<const uint8_t> rgba, size_t n, size_t r0, size_t r1, uint8_t* dst,
                 const std::vector<uint8_t>& zeros) {
    for (size_t r = r0; r < r1; ++r, dst += n + 1) {
        const uint8_t* cur = rgba.data() + r * n;
        filter_row(cur, r == 0 ? zeros.data() : cur - n, n, dst);
    }
}

}  // namespace

core::Bytes filter_scanlines(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
    const size_t n = size_t(width) * BPP;
    core::Bytes out((n + 1) * height);
    const std::vector<uint8_t> zeros(n, 0);
    const size_t grain = std::max<size_t>(1, 65536 / (n + 1));
    parallel::for_each_chunk(height, grain, [&](size_t r0, size_t r1) {
        filter_rows(rgba, n, r0, r1, out.data() + r0 * (n + 1), zeros);
    });
    return out;
}

std::vector<DeflatePiece> deflate_pieces(std::span<const uint8_t> data, int level) {
    const size_t count = std::max<size_t>(1, (data.size() + PIECE_BYTES - 1) / PIECE_BYTES);
    std::vector<size_t> starts(count);
    for (size_t i = 0; i < count; ++i) starts[i] = i * PIECE_BYTES;
    return parallel::ordered_map(starts, [&](size_t start) {
        const size_t len = std::min(PIECE_BYTES, data.size() - start);
        return deflate_piece(data.subspan(start, len), start + len == data.size(), level);
    });
}

// The final block's BFINAL bit cleared (RFC 1951, 3.2.3) and an empty stored block appended at
// its end, which ends the piece on a byte boundary.
bool make_joinable(core::Bytes& data) {
    const auto last = find_last_block(data);
    if (!last) return false;
    data[last->header_bit / 8] &= static_cast<uint8_t>(~(1u << (last->header_bit % 8)));
    // Three zero bits (BFINAL 0, BTYPE 00 stored), zero padding to the byte boundary, then
    // LEN 0 and NLEN 0xFFFF.
    const size_t end = last->end_bit;
    data.resize((end + 3 + 7) / 8, 0);
    if (end % 8) data[end / 8] &= static_cast<uint8_t>((1u << (end % 8)) - 1);
    for (size_t b = (end + 7) / 8; b < data.size(); ++b) data[b] = 0;
    data.insert(data.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

uint32_t adler32_combine(uint32_t a1, uint32_t a2, size_t len2) {
    constexpr uint32_t BASE = 65521;
    const uint32_t r = static_cast<uint32_t>(len2 % BASE);
    uint32_t s1 = a1 & 0xFFFF;
    uint32_t s2 = static_cast<uint32_t>((uint64_t(r) * s1) % BASE);
    s1 += (a2 & 0xFFFF) + BASE - 1;
    s2 += (a1 >> 16) + (a2 >> 16) + BASE - r;
    if (s1 >= BASE) s1 -= BASE;
    if (s1 >= BASE) s1 -= BASE;
    if (s2 >= 2 * BASE) s2 -= 2 * BASE;
    if (s2 >= BASE) s2 -= BASE;
    return s1 | (s2 << 16);
}

core::Bytes frame_zlib(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
    const size_t n = size_t(width) * BPP, row = n + 1;
    const size_t total = row * height;
    std::vector<DeflatePiece> pieces;
    if (row <= PIECE_BYTES / 4) {
        // Each piece filters the rows it overlaps itself, so its bytes are still in cache when
        // deflated; a row split between two pieces is filtered twice, identically.
        const size_t count = std::max<size_t>(1, (total + PIECE_BYTES - 1) / PIECE_BYTES);
        std::vector<size_t> starts(count);
        for (size_t i = 0; i < count; ++i) starts[i] = i * PIECE_BYTES;
        const std::vector<uint8_t> zeros(n, 0);
        pieces = parallel::ordered_map(starts, [&](size_t start) {
            const size_t end = std::min(start + PIECE_BYTES, total);
            const size_t r0 = start / row, r1 = (end + row - 1) / row;
            // Per-thread buffers: a fresh 256 KiB one per piece would be mapped and faulted in
            // every time.
            thread_local std::vector<uint8_t> rows;
            rows.resize((r1 - r0) * row);
            filter_rows(rgba, n, r0, r1, rows.data(), zeros);
            return deflate_piece(
                std::span<const uint8_t>(rows).subspan(start - r0 * row, end - start),
                end == total);
        });
    } else {
        pieces = deflate_pieces(filter_scanlines(rgba, width, height));
    }
    return join_pieces(pieces);
}

core::Bytes join_pieces(std::span<const DeflatePiece> pieces) {
    size_t size = 2 + 4;
    for (const auto& p : pieces) size += p.data.size();
    core::Bytes out;
    out.reserve(size);
    out.push_back(0x78);
    out.push_back(0x9C);
    uint32_t adler = 1;
    for (const auto& p : pieces) {
        out.insert(out.end(), p.data.begin(), p.data.end());
        adler = adler32_combine(adler, p.adler, p.length);
    }
    put_u32(out, adler);
    return out;
}

void write_chunk(core::Bytes& out, std::string_view type, std::span<const uint8_t> data) {
    if (data.size() > CHUNK_MAX) throw InternalFault{"PNG chunk data over 2^31 - 1 bytes"};
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = crc32_of({out.data() + type_at, 4});
    put_u32(out, crc32_of(data, crc));
}

void write_split(core::Bytes& out, std::string_view type, std::span<const uint8_t> data,
                 size_t max_chunk) {
    max_chunk = std::clamp<size_t>(max_chunk, 1, CHUNK_MAX);
    size_t at = 0;
    do {
        const size_t len = std::min(max_chunk, data.size() - at);
        write_chunk(out, type, data.subspan(at, len));
        at += len;
    } while (at < data.size());
}

void write_fdat(core::Bytes& out, uint32_t& sequence, std::span<const uint8_t> data,
                size_t max_chunk) {
    // Each fdAT spends four of its bytes on the sequence number.
    max_chunk = std::clamp<size_t>(max_chunk, 5, CHUNK_MAX) - 4;
    core::Bytes fdat;
    size_t at = 0;
    do {
        const size_t len = std::min(max_chunk, data.size() - at);
        fdat.clear();
        put_u32(fdat, sequence++);
        fdat.insert(fdat.end(), data.begin() + at, data.begin() + at + len);
        write_chunk(out, "fdAT", fdat);
        at += len;
    } while (at < data.size());
}

void write_signature(core::Bytes& out) {
    out.insert(out.end(), {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
}

void write_ihdr(core::Bytes& out, uint32_t width, uint32_t height) {
    core::Bytes d;
    put_u32(d, width);
    put_u32(d, height);
    d.insert(d.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, filter method 0, no interlace
    write_chunk(out, "IHDR", d);
}

void write_phys(core::Bytes& out, uint32_t pixels_per_metre) {
    core::Bytes d;
    put_u32(d, pixels_per_metre);
    put_u32(d, pixels_per_metre);
    d.push_back(1);  // unit: metre
    write_chunk(out, "pHYs", d);
}

void write_fctl(core::Bytes& out, uint32_t sequence, uint32_t width, uint32_t height,
                uint16_t delay_num, uint16_t delay_den) {
    core::Bytes d;
    put_u32(d, sequence);
    put_u32(d, width);
    put_u32(d, height);
    put_u32(d, 0);
    put_u32(d, 0);
    d.insert(d.end(), {uint8_t(delay_num >> 8), uint8_t(delay_num), uint8_t(delay_den >> 8),
                       uint8_t(delay_den), 0, 0});  // dispose none, blend source
    write_chunk(out, "fcTL", d);
}

}  // namespace png

core::Bytes zlib_compress(std::span<const uint8_t> data, int level) {
    return png::join_pieces(png::deflate_pieces(data, level));
}

uint32_t crc32_of(std::span<const uint8_t> data, uint32_t crc) {
    // crc32_z answers its initial value for a null buffer, which an empty span may carry.
    if (data.empty()) return crc;
    return static_cast<uint32_t>(crc32_z(crc, data.data(), data.size()));
}

void unpremultiply(std::span<uint8_t> rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const uint32_t a = rgba[i + 3];
        if (a == 255) continue;
        if (a == 0) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
            continue;
        }
        // floor(c / (a / 255) + 0.5) in exact integers: float division puts exact halves such
        // as 64 under alpha 128 (127.5) on either side of the tie.
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = (2 * 255 * uint32_t(rgba[i + k]) + a) / (2 * a);
            rgba[i + k] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
        }
    }
}

// PNG limits pHYs values, like every four-byte chunk value, to 2^31 - 1.
uint32_t pixels_per_metre(double dpi) {
    constexpr double PNG_MAX = 2147483647.0;
    const double v = std::round(dpi / 0.0254);
    if (!(v > 0)) return 0;
    return v >= PNG_MAX ? uint32_t(PNG_MAX) : static_cast<uint32_t>(v);
}

Result<void> check_frame_len(size_t len, size_t stride, uint32_t height, std::string_view label) {
    const std::optional<size_t> want_or = base::checked_mul({stride, height});
    const size_t want = want_or.value_or(SIZE_MAX);
    if (want_or && len == want) return {};
    std::string msg(label);
    msg += " is " + std::to_string(len) + " bytes, expected " + std::to_string(want) + " for " +
           std::to_string(stride / 4) + " x " + std::to_string(height);
    return std::unexpected(Error::value(std::move(msg)));
}

Result<core::Bytes> encode_png(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                               std::optional<uint32_t> pixels_per_metre) {
    return png::encode_png_chunked(rgba, width, height, pixels_per_metre, png::CHUNK_MAX);
}

Result<core::Bytes> png::encode_png_chunked(std::span<const uint8_t> rgba, uint32_t width,
                                            uint32_t height,
                                            std::optional<uint32_t> pixels_per_metre,
                                            size_t max_chunk) {
    if (width == 0 || height == 0)
        return std::unexpected(Error::value("cannot encode an empty image"));
    if (auto ok = check_frame_len(rgba.size(), size_t(width) * 4, height, "pixel buffer"); !ok)
        return std::unexpected(ok.error());
    const core::Bytes z = png::frame_zlib(rgba, width, height);
    core::Bytes out;
    out.reserve(z.size() + 128 + 12 * (z.size() / std::max<size_t>(max_chunk, 1)));
    png::write_signature(out);
    png::write_ihdr(out, width, height);
    if (pixels_per_metre) png::write_phys(out, *pixels_per_metre);
    png::write_split(out, "IDAT", z, max_chunk);
    png::write_chunk(out, "IEND", {});
    return out;
}

}  // namespace codec
