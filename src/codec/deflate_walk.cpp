// A walk over the blocks of a raw DEFLATE stream (RFC 1951, 3.2) that decodes every code but
// produces no output: it only finds where the final block starts and ends. Inflating the piece
// instead cost a third of compressing it, most of it copying matches the walk never needs.
#include <array>
#include <bit>
#include <cstring>

#include "codec/png_encode_p.h"

namespace codec::png {

namespace {

// Codes up to FAST_BITS long decode with one table look-up; longer ones, rare by their nature,
// bit by bit from the canonical counts.
constexpr int FAST_BITS = 10;
constexpr size_t FAST_SIZE = size_t{1} << FAST_BITS;

// DEFLATE packs bits from the least significant end of each byte, which a little-endian load
// of eight bytes keeps in order.
static_assert(std::endian::native == std::endian::little);

// Reads bits least significant first through a 64-bit buffer refilled eight bytes at a time;
// past the end of the data it reads zeros, and the caller checks the position against the end
// after each step.
struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t next = 0;  // next byte to load
    uint64_t buf = 0;
    int count = 0;  // bits in buf

    size_t pos() const { return next * 8 - size_t(count); }
    void refill() {
        if (next + 8 <= size) {
            uint64_t v;
            std::memcpy(&v, data + next, 8);
            buf |= v << count;
            const int bytes = (63 - count) >> 3;
            next += size_t(bytes);
            count += bytes * 8;
        } else {
            while (count <= 56) {
                buf |= uint64_t(next < size ? data[next] : 0) << count;
                ++next;
                count += 8;
            }
        }
    }
    uint32_t peek(int k) {
        if (count < k) refill();
        return static_cast<uint32_t>(buf & ((uint64_t{1} << k) - 1));
    }
    void skip(int k) {
        buf >>= k;
        count -= k;
    }
    uint32_t take(int k) {
        const uint32_t v = peek(k);
        skip(k);
        return v;
    }
    // Moves to bit `to` (a byte boundary or further on).
    void seek(size_t to) {
        next = to / 8;
        buf = 0;
        count = 0;
        if (to % 8) take(int(to % 8));
    }
    bool over() const { return pos() > size * 8; }
};

// A canonical Huffman code: a table indexed by the next FAST_BITS bits holding
// (length << 9) | symbol for the codes that fit (0 elsewhere), and the code lengths' counts
// with the symbols in code order for the others.
struct Code {
    std::array<uint16_t, FAST_SIZE> fast;
    uint16_t count[16];
    uint16_t symbol[288];
};

bool build(Code& code, const uint8_t* lengths, int n) {
    std::memset(code.count, 0, sizeof code.count);
    for (int s = 0; s < n; ++s) ++code.count[lengths[s]];
    code.count[0] = 0;
    int next[16] = {}, offset[16] = {};
    int c = 0;
    for (int len = 1; len <= 15; ++len) {
        c = (c + code.count[len - 1]) << 1;
        next[len] = c;
        if (c + code.count[len] > (1 << len)) return false;  // over-subscribed
        offset[len] = len == 1 ? 0 : offset[len - 1] + code.count[len - 1];
    }
    code.fast.fill(0);
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        code.symbol[offset[len]++] = uint16_t(s);
        if (len > FAST_BITS) continue;
        uint32_t bits = uint32_t(next[len]++), rev = 0;
        for (int b = 0; b < len; ++b, bits >>= 1) rev = (rev << 1) | (bits & 1);
        const auto entry = static_cast<uint16_t>((len << 9) | s);
        for (size_t i = rev; i < FAST_SIZE; i += size_t{1} << len) code.fast[i] = entry;
    }
    return true;
}

// The next symbol, or -1 where the bits start no code.
inline int decode(BitReader& in, const Code& code) {
    if (const uint16_t e = code.fast[in.peek(FAST_BITS)]) {
        in.skip(e >> 9);
        return e & 511;
    }
    // Canonical decoding, one bit at a time (codes are packed most significant bit first).
    int c = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; ++len) {
        c |= int(in.take(1));
        const int count = code.count[len];
        if (c - first < count) return len > FAST_BITS ? code.symbol[index + c - first] : -1;
        index += count;
        first = (first + count) << 1;
        c <<= 1;
    }
    return -1;
}

// Extra bits after length symbols 257 ... 285 and after distance symbols 0 ... 29.
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool walk_codes(BitReader& in, const Code& lit, const Code& dist) {
    for (;;) {
        const int sym = decode(in, lit);
        if (sym < 0 || in.over()) return false;
        if (sym < 256) continue;
        if (sym == 256) return true;
        if (sym > 285) return false;
        in.take(LENGTH_EXTRA[sym - 257]);
        const int d = decode(in, dist);
        if (d < 0 || d > 29) return false;
        in.take(DISTANCE_EXTRA[d]);
    }
}

struct Tables {
    Code lit, dist, lengths;
};

bool fixed_tables(Tables& t) {
    uint8_t l[288];
    for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    uint8_t d[30];
    std::memset(d, 5, sizeof d);
    return build(t.lit, l, 288) && build(t.dist, d, 30);
}

bool dynamic_tables(BitReader& in, Tables& t) {
    const int hlit = int(in.take(5)) + 257, hdist = int(in.take(5)) + 1;
    const int hclen = int(in.take(4)) + 4;
    static constexpr uint8_t ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
    uint8_t cl[19] = {};
    for (int i = 0; i < hclen; ++i) cl[ORDER[i]] = uint8_t(in.take(3));
    if (hlit > 286 || hdist > 30 || !build(t.lengths, cl, 19)) return false;
    uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < hlit + hdist;) {
        const int sym = decode(in, t.lengths);
        if (sym < 0 || in.over()) return false;
        if (sym < 16) {
            lengths[i++] = uint8_t(sym);
            continue;
        }
        int repeat = 0;
        uint8_t value = 0;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + int(in.take(2));
        } else if (sym == 17) {
            repeat = 3 + int(in.take(3));
        } else {
            repeat = 11 + int(in.take(7));
        }
        if (i + repeat > hlit + hdist) return false;
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // no end-of-block code
    return build(t.lit, lengths, hlit) && build(t.dist, lengths + hlit, hdist);
}

}  // namespace

std::optional<LastBlock> find_last_block(std::span<const uint8_t> data) {
    Tables tables;
    BitReader in{data.data(), data.size()};
    for (;;) {
        const size_t header = in.pos();
        const bool final = in.take(1);
        const uint32_t type = in.take(2);
        if (type == 0) {
            in.skip(in.count % 8);  // to the byte boundary
            const uint32_t len = in.take(16), nlen = in.take(16);
            if ((len ^ 0xFFFF) != nlen) return std::nullopt;
            in.seek(in.pos() + size_t{len} * 8);
        } else if (type == 1 || type == 2) {
            if (!(type == 1 ? fixed_tables(tables) : dynamic_tables(in, tables)) ||
                !walk_codes(in, tables.lit, tables.dist))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (in.over()) return std::nullopt;
        if (final) return LastBlock{header, in.pos()};
    }
}

}  // namespace codec::png
