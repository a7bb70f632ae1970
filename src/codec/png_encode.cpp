#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "parallel/parallel.h"
#include "codec/png_encode_p.h"
#include "codec/codec.h"

namespace codec {

namespace png {

namespace {

constexpr int BPP = 4;

inline uint8_t paeth_predictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// Byte i of the row filtered with `type`; a, b, c are the left, up and upper-left source bytes.
inline uint8_t filtered(int type, uint8_t x, uint8_t a, uint8_t b, uint8_t c) {
    switch (type) {
        case 1:
            return static_cast<uint8_t>(x - a);
        case 2:
            return static_cast<uint8_t>(x - b);
        case 3:
            return static_cast<uint8_t>(x - ((a + b) >> 1));
        case 4:
            return static_cast<uint8_t>(x - paeth_predictor(a, b, c));
        default:
            return x;
    }
}

inline uint32_t magnitude(uint8_t v) {
    const int s = static_cast<int8_t>(v);
    return static_cast<uint32_t>(s < 0 ? -s : s);
}

// Adds the five filters' costs over bytes [from, to) of the row.
void costs_plain(const uint8_t* cur, const uint8_t* prev, size_t from, size_t to, uint64_t c[5]) {
    for (size_t i = from; i < to; ++i) {
        const uint8_t x = cur[i], b = prev[i];
        const uint8_t a = i >= BPP ? cur[i - BPP] : 0, ul = i >= BPP ? prev[i - BPP] : 0;
        for (int k = 0; k < 5; ++k) c[k] += magnitude(filtered(k, x, a, b, ul));
    }
}

template <int Type>
void write_plain(const uint8_t* cur, const uint8_t* prev, size_t from, size_t to, uint8_t* out) {
    for (size_t i = from; i < to; ++i) {
        const uint8_t a = i >= BPP ? cur[i - BPP] : 0, ul = i >= BPP ? prev[i - BPP] : 0;
        out[i] = filtered(Type, cur[i], a, prev[i], ul);
    }
}

void write_plain(int type, const uint8_t* cur, const uint8_t* prev, size_t from, size_t to,
                 uint8_t* out) {
    switch (type) {
        case 1:
            return write_plain<1>(cur, prev, from, to, out);
        case 2:
            return write_plain<2>(cur, prev, from, to, out);
        case 3:
            return write_plain<3>(cur, prev, from, to, out);
        case 4:
            return write_plain<4>(cur, prev, from, to, out);
        default:
            std::memcpy(out + from, cur + from, to - from);
    }
}

// Lowest cost wins; a higher filter number only when strictly cheaper than every lower one.
inline int cheapest(const uint64_t c[5]) {
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (c[k] < c[best]) best = k;
    return best;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VT_HAVE_AVX2_KERNELS 1

// Paeth's predictor, 16 bytes widened to 16-bit lanes: its distances need nine bits.
__attribute__((target("avx2"))) inline __m256i paeth16(__m256i a, __m256i b, __m256i c) {
    const __m256i p = _mm256_sub_epi16(b, c), q = _mm256_sub_epi16(a, c);
    const __m256i pa = _mm256_abs_epi16(p), pb = _mm256_abs_epi16(q);
    const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(p, q));
    const __m256i not_a = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
    const __m256i bc = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
    return _mm256_blendv_epi8(a, bc, not_a);
}

// Paeth's predictor for 32 bytes; the unpack and pack pair keeps byte order.
__attribute__((target("avx2"))) inline __m256i paeth32(__m256i a, __m256i b, __m256i c) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = paeth16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                               _mm256_unpacklo_epi8(c, zero));
    const __m256i hi = paeth16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                               _mm256_unpackhi_epi8(c, zero));
    return _mm256_packus_epi16(lo, hi);
}

__attribute__((target("avx2"))) inline __m256i avg32(__m256i a, __m256i b) {
    // avg_epu8 rounds up; the filter floors.
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
}

// Sum of |signed byte| of v, added into four 64-bit lanes of acc.
__attribute__((target("avx2"))) inline __m256i add_cost(__m256i acc, __m256i v) {
    return _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_abs_epi8(v), _mm256_setzero_si256()));
}

__attribute__((target("avx2"))) inline uint64_t lanes_sum(__m256i v) {
    return uint64_t(_mm256_extract_epi64(v, 0)) + uint64_t(_mm256_extract_epi64(v, 1)) +
           uint64_t(_mm256_extract_epi64(v, 2)) + uint64_t(_mm256_extract_epi64(v, 3));
}

// Bytes [BPP, end) in 32-byte steps, where every load of the left neighbours stays in the row;
// returns end. The caller does the head and the tail.
__attribute__((target("avx2"))) size_t costs_avx2(const uint8_t* cur, const uint8_t* prev, size_t n,
                                                  uint64_t c[5]) {
    __m256i acc[5] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256(), _mm256_setzero_si256()};
    size_t i = BPP;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i - BPP));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
        const __m256i ul = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i - BPP));
        acc[0] = add_cost(acc[0], x);
        acc[1] = add_cost(acc[1], _mm256_sub_epi8(x, a));
        acc[2] = add_cost(acc[2], _mm256_sub_epi8(x, b));
        acc[3] = add_cost(acc[3], _mm256_sub_epi8(x, avg32(a, b)));
        acc[4] = add_cost(acc[4], _mm256_sub_epi8(x, paeth32(a, b, ul)));
    }
    for (int k = 0; k < 5; ++k) c[k] += lanes_sum(acc[k]);
    return i;
}

template <int Type>
__attribute__((target("avx2"))) size_t write_avx2(const uint8_t* cur, const uint8_t* prev, size_t n,
                                                  uint8_t* out) {
    size_t i = BPP;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i - BPP));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
        __m256i v;
        if constexpr (Type == 1) {
            v = _mm256_sub_epi8(x, a);
        } else if constexpr (Type == 2) {
            v = _mm256_sub_epi8(x, b);
        } else if constexpr (Type == 3) {
            v = _mm256_sub_epi8(x, avg32(a, b));
        } else {
            const __m256i ul = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i - BPP));
            v = _mm256_sub_epi8(x, paeth32(a, b, ul));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    return i;
}

size_t write_avx2(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
    switch (type) {
        case 1:
            return write_avx2<1>(cur, prev, n, out);
        case 2:
            return write_avx2<2>(cur, prev, n, out);
        case 3:
            return write_avx2<3>(cur, prev, n, out);
        default:
            return write_avx2<4>(cur, prev, n, out);
    }
}

bool cpu_has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#else
bool cpu_has_avx2() {
    return false;
}
#endif

#if defined(VT_HAVE_AVX2_KERNELS)
__attribute__((target("avx2"))) inline uint64_t sum32(__m256i v) {
    alignas(32) uint32_t l[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), v);
    uint64_t s = 0;
    for (uint32_t x : l) s += x;
    return s;
}

// Adler-32 of 32 bytes per step: s1 gains the byte sum, s2 gains 32 x s1 before the step plus
// the bytes weighted 32 ... 1. Lane sums stay within 32 bits for a block of BLOCK bytes; the
// block's totals are folded in 64 bits.
__attribute__((target("avx2"))) uint32_t adler32_avx2(uint32_t adler, const uint8_t* p,
                                                      size_t len) {
    constexpr uint64_t BASE = 65521;
    constexpr size_t BLOCK = 32 * 172;
    uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    while (len >= 32) {
        const size_t block = std::min(len, BLOCK) & ~size_t(31);
        __m256i vs1 = zero, vprev = zero, vw = zero;
        for (size_t i = 0; i < block; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            vprev = _mm256_add_epi32(vprev, vs1);
            vs1 = _mm256_add_epi32(vs1, _mm256_sad_epu8(v, zero));
            vw = _mm256_add_epi32(vw, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
        }
        s2 = (s2 + block * s1 + 32 * sum32(vprev) + sum32(vw)) % BASE;
        s1 = (s1 + sum32(vs1)) % BASE;
        p += block;
        len -= block;
    }
    for (size_t i = 0; i < len; ++i) {
        s1 += p[i];
        s2 += s1;
    }
    return uint32_t((s1 % BASE) | ((s2 % BASE) << 16));
}
#endif

}  // namespace

uint32_t adler32_of(std::span<const uint8_t> data, bool vector) {
#if defined(VT_HAVE_AVX2_KERNELS)
    if (vector && cpu_has_avx2()) return adler32_avx2(1, data.data(), data.size());
#endif
    if (data.empty()) return 1;
    return static_cast<uint32_t>(adler32_z(1, data.data(), data.size()));
}

void filter_row_as(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out,
                   bool vector) {
#if defined(VT_HAVE_AVX2_KERNELS)
    if (vector && type != 0 && cpu_has_avx2() && n >= BPP + 32) {
        write_plain(type, cur, prev, 0, BPP, out);
        write_plain(type, cur, prev, write_avx2(type, cur, prev, n, out), n, out);
        return;
    }
#endif
    write_plain(type, cur, prev, 0, n, out);
}

void filter_row(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* dst, bool vector) {
    uint64_t c[5] = {};
#if defined(VT_HAVE_AVX2_KERNELS)
    if (vector && cpu_has_avx2() && n >= BPP + 32) {
        costs_plain(cur, prev, 0, BPP, c);
        costs_plain(cur, prev, costs_avx2(cur, prev, n, c), n, c);
    } else {
        costs_plain(cur, prev, 0, n, c);
    }
#else
    costs_plain(cur, prev, 0, n, c);
#endif
    const int best = cheapest(c);
    dst[0] = static_cast<uint8_t>(best);
    filter_row_as(best, cur, prev, n, dst + 1, vector);
}

namespace {

// One deflater per pool thread, reset for each piece: deflateInit allocates some 270 KB that
// a 256 KiB piece would otherwise pay for (and fault in) every time.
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

DeflatePiece deflate_piece(std::span<const uint8_t> in, bool last, int level = 6) {
    thread_local std::array<std::optional<Deflater>, 10> deflaters;
    std::optional<Deflater>& slot = deflaters[size_t(std::clamp(level, 0, 9))];
    if (!slot) slot.emplace(level);
    Deflater& d = *slot;
    if (!d.ready || deflateReset(&d.z) != Z_OK)
        throw InternalFault{"deflate initialisation failed"};
    DeflatePiece piece;
    piece.length = in.size();
    piece.adler = adler32_of(in);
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
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = crc32_of({out.data() + type_at, 4});
    put_u32(out, crc32_of(data, crc));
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

}  // namespace codec
