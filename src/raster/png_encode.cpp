#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <zlib.h>

#include "parallel/parallel.h"
#include "raster/png_encode_p.h"
#include "raster/raster.h"

namespace raster {

namespace png {

namespace {

constexpr int BPP = 4;

// Sum of the bytes read as signed magnitudes: the usual "minimum sum of absolute differences"
// heuristic, cheap enough to evaluate all five filters per row.
inline uint32_t cost(const uint8_t* p, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) {
        const int v = static_cast<int8_t>(p[i]);
        s += static_cast<uint32_t>(v < 0 ? -v : v);
    }
    return s;
}

// Filters one row into the four candidate rows Sub, Up, Average, Paeth of `scratch` (each n
// bytes). The first pixel has no left neighbour; the loops after it are branch-free so that
// the compiler vectorizes them.
void filter_candidates(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* scratch) {
    uint8_t* __restrict sub = scratch;
    uint8_t* __restrict up = scratch + n;
    uint8_t* __restrict avg = scratch + 2 * n;
    uint8_t* __restrict pae = scratch + 3 * n;
    const size_t head = std::min<size_t>(BPP, n);
    for (size_t i = 0; i < head; ++i) {
        sub[i] = cur[i];
        up[i] = static_cast<uint8_t>(cur[i] - prev[i]);
        avg[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
        pae[i] = static_cast<uint8_t>(cur[i] - prev[i]);  // Paeth of (0, b, 0) is b
    }
    for (size_t i = head; i < n; ++i) up[i] = static_cast<uint8_t>(cur[i] - prev[i]);
    for (size_t i = head; i < n; ++i) sub[i] = static_cast<uint8_t>(cur[i] - cur[i - BPP]);
    for (size_t i = head; i < n; ++i)
        avg[i] = static_cast<uint8_t>(cur[i] - ((cur[i - BPP] + prev[i]) >> 1));
    for (size_t i = head; i < n; ++i) {
        const int16_t a = cur[i - BPP], b = prev[i], c = prev[i - BPP];
        const int16_t pa = static_cast<int16_t>(std::abs(b - c));
        const int16_t pb = static_cast<int16_t>(std::abs(a - c));
        const int16_t pc = static_cast<int16_t>(std::abs(a + b - 2 * c));
        const int16_t pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        pae[i] = static_cast<uint8_t>(cur[i] - pred);
    }
}

// One deflater per pool thread, reset for each piece: deflateInit allocates some 270 KB that
// a 256 KiB piece would otherwise pay for (and fault in) every time.
struct Deflater {
    z_stream z{};
    bool ready = false;
    std::vector<uint8_t> out;
    Deflater() { ready = deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready) deflateEnd(&z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

DeflatePiece deflate_piece(std::span<const uint8_t> in, bool last) {
    thread_local Deflater d;
    if (!d.ready || deflateReset(&d.z) != Z_OK)
        throw InternalFault{"deflate initialisation failed"};
    DeflatePiece piece;
    piece.length = in.size();
    piece.adler = static_cast<uint32_t>(adler32(1, in.data(), static_cast<uInt>(in.size())));
    // deflateBound covers the finished stream; a sync flush adds at most an empty stored block.
    d.out.resize(deflateBound(&d.z, static_cast<uLong>(in.size())) + 16);
    d.z.next_in = const_cast<Bytef*>(in.data());
    d.z.avail_in = static_cast<uInt>(in.size());
    d.z.next_out = d.out.data();
    d.z.avail_out = static_cast<uInt>(d.out.size());
    const int rc = deflate(&d.z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && rc != Z_STREAM_END) || (!last && rc != Z_OK) || d.z.avail_in != 0)
        throw InternalFault{"deflate failed"};
    piece.data.assign(d.out.begin(), d.out.end() - d.z.avail_out);
    return piece;
}

}  // namespace

namespace {

// Filters rows [r0, r1) of the image into dst ((r1 - r0) x (n + 1) bytes).
void filter_rows(std::span<const uint8_t> rgba, size_t n, size_t r0, size_t r1, uint8_t* dst,
                 std::vector<uint8_t>& scratch, const std::vector<uint8_t>& zeros) {
    scratch.resize(4 * n);
    for (size_t r = r0; r < r1; ++r, dst += n + 1) {
        const uint8_t* cur = rgba.data() + r * n;
        const uint8_t* prev = r == 0 ? zeros.data() : cur - n;
        filter_candidates(cur, prev, n, scratch.data());
        uint32_t c[5] = {cost(cur, n)};
        for (int k = 1; k < 5; ++k) c[k] = cost(scratch.data() + (k - 1) * n, n);
        // Highest filter number wins only when strictly cheaper than every lower one.
        int best = 0;
        for (int k = 1; k < 5; ++k)
            if (c[k] < c[best]) best = k;
        dst[0] = static_cast<uint8_t>(best);
        std::memcpy(dst + 1, best == 0 ? cur : scratch.data() + (best - 1) * n, n);
    }
}

}  // namespace

core::Bytes filter_scanlines(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
    const size_t n = size_t(width) * BPP;
    core::Bytes out((n + 1) * height);
    const std::vector<uint8_t> zeros(n, 0);
    // Chunks of rows share one scratch buffer; rows still choose independently.
    const size_t grain = std::max<size_t>(1, 65536 / (n + 1));
    parallel::for_each_chunk(height, grain, [&](size_t r0, size_t r1) {
        std::vector<uint8_t> scratch;
        filter_rows(rgba, n, r0, r1, out.data() + r0 * (n + 1), scratch, zeros);
    });
    return out;
}

std::vector<DeflatePiece> deflate_pieces(std::span<const uint8_t> data) {
    const size_t count = std::max<size_t>(1, (data.size() + PIECE_BYTES - 1) / PIECE_BYTES);
    std::vector<size_t> starts(count);
    for (size_t i = 0; i < count; ++i) starts[i] = i * PIECE_BYTES;
    return parallel::ordered_map(starts, [&](size_t start) {
        const size_t len = std::min(PIECE_BYTES, data.size() - start);
        return deflate_piece(data.subspan(start, len), start + len == data.size());
    });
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
            thread_local std::vector<uint8_t> rows, scratch;
            rows.resize((r1 - r0) * row);
            filter_rows(rgba, n, r0, r1, rows.data(), scratch, zeros);
            return deflate_piece(
                std::span<const uint8_t>(rows).subspan(start - r0 * row, end - start),
                end == total);
        });
    } else {
        pieces = deflate_pieces(filter_scanlines(rgba, width, height));
    }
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
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + type_at, 4);
    // crc32_z answers its initial value for a null buffer, which an empty span may carry.
    if (!data.empty()) crc = crc32_z(crc, data.data(), data.size());
    put_u32(out, static_cast<uint32_t>(crc));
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

uint32_t pixels_per_metre(double dpi) {
    const double v = std::round(dpi / 0.0254);
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(v);
}

Result<void> check_frame_len(size_t len, size_t stride, uint32_t height, std::string_view label) {
    const size_t want = stride * height;
    if (len == want) return {};
    std::string msg(label);
    msg += " is " + std::to_string(len) + " bytes, expected " + std::to_string(want) + " for " +
           std::to_string(stride / 4) + " x " + std::to_string(height);
    return std::unexpected(Error::value(std::move(msg)));
}

Result<core::Bytes> encode_png(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                               std::optional<uint32_t> pixels_per_metre) {
    if (width == 0 || height == 0)
        return std::unexpected(Error::value("cannot encode an empty image"));
    if (auto ok = check_frame_len(rgba.size(), size_t(width) * 4, height, "pixel buffer"); !ok)
        return std::unexpected(ok.error());
    const core::Bytes z = png::frame_zlib(rgba, width, height);
    core::Bytes out;
    out.reserve(z.size() + 128);
    png::write_signature(out);
    png::write_ihdr(out, width, height);
    if (pixels_per_metre) png::write_phys(out, *pixels_per_metre);
    png::write_chunk(out, "IDAT", z);
    png::write_chunk(out, "IEND", {});
    return out;
}

}  // namespace raster
