// Serialization: number and string forms, object streams, the cross-reference stream.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numfmt.h"
#include "base/utf8.h"
#include "codec/codec.h"
#include "pdf/document_p.h"

namespace pdf {

namespace {

// Content streams are mostly decimal numbers. On a 1e6-point line plot's page level 4 took
// half the time of level 6 for 19% more bytes, still a quarter below matplotlib's file.
constexpr int STREAM_LEVEL = 4;

}  // namespace

// Trims write_fixed3's text in place, first zeros after the point and then a bare point, so
// "12.500" becomes "12.5" and "3.000" becomes "3". A negative value that rounds to zero trims to
// "-0" and is written as "0".
void append_num(std::string& out, double v) {
    char buf[core::FIXED3_MAX_CHARS];
    char* end = core::write_fixed3(buf, v);
    char* point = std::find(buf, end, '.');
    // Only text with a point is trimmed, so the zeros of an integer such as "100" survive.
    if (point != end) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    std::string_view s(buf, size_t(end - buf));
    if (s == "-0") s = "0";
    out += s;
}

void append_fixed(std::string& out, double v, int decimals) {
    static constexpr double POW10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    decimals = std::clamp(decimals, 0, 9);
    const double scaled = std::round(v * POW10[decimals]);
    if (!(std::fabs(scaled) < 9e15)) {  // beyond exact integers: the three-decimal form
        append_num(out, v);
        return;
    }
    int64_t q = static_cast<int64_t>(scaled);
    // A zero quotient, including a negative value that rounds to zero, prints "0" rather than
    // "-0".
    if (q == 0) {
        out += '0';
        return;
    }
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    const bool negative = q < 0;
    uint64_t u = negative ? uint64_t(-q) : uint64_t(q);
    int d = decimals;
    while (d > 0 && u % 10 == 0) u /= 10, --d;  // trailing zeros of the fraction
    for (int k = 0; k < d; ++k) {
        *--p = char('0' + u % 10);
        u /= 10;
    }
    // A point is written only when fraction digits remain, and the do-while below always writes at
    // least one integer digit, so 0.5 prints "0.5", not ".5".
    if (d > 0) *--p = '.';
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) *--p = '-';
    out.append(p, size_t(end - p));
}

// Adds one decimal per power of ten of scale: 1 gives 2, 10 gives 3, and 0.05 gives 1 (the ceiling
// of 0.699). The small subtraction keeps an exact power of ten from gaining a decimal when log10
// lands a hair above the integer. Zero, negative, NaN and infinite scales give 2.
int decimals_for_scale(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return 2;
    return std::clamp(static_cast<int>(std::ceil(2 + std::log10(scale) - 1e-9)), 0, 9);
}

void append_float(std::string& out, float v) {
    core::append_shortest(out, v);
}

// Code points above U+FFFF become surrogate pairs, so U+1F600 gives D83D then DE00; every other
// code point is one four-digit unit.
void append_utf16_hex(std::string& out, std::string_view utf8) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const auto unit = [&](uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(u >> shift) & 15];
    };
    for (base::Utf8Iter it(utf8); !it.done(); it.next()) {
        const char32_t c = it.code();
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
}

// The FEFF prefix is the byte order mark that tells a reader the string is UTF-16BE.
void append_text_string(std::string& out, std::string_view utf8) {
    out += "<FEFF";
    append_utf16_hex(out, utf8);
    out += '>';
}

void append_ref(std::string& out, uint32_t id) {
    out += std::to_string(id);
    out += " 0 R";
}

// Numbers start at 1 because the new number is the vector's size after the push; number 0 stays
// the free-list head that finish writes.
uint32_t Document::reserve() {
    objects.emplace_back();
    return static_cast<uint32_t>(objects.size());
}

uint32_t Document::add(std::string dict) {
    const uint32_t id = reserve();
    set(id, std::move(dict));
    return id;
}

uint32_t Document::add_stream(std::string dict, std::span<const uint8_t> data, bool compress) {
    const uint32_t id = reserve();
    set_stream(id, std::move(dict), data, compress);
    return id;
}

// id must come from reserve or add, since it indexes objects[id - 1] without a check; the stream
// flag and data are cleared along with the dictionary.
void Document::set(uint32_t id, std::string dict) {
    objects[id - 1] = {std::move(dict), false, {}};
}

// /Length is the stored size, measured after compression, so it matches the bytes finish writes.
void Document::set_stream(uint32_t id, std::string dict, std::span<const uint8_t> data,
                          bool compress) {
    Object& o = objects[id - 1];
    o.stream = true;
    if (compress) {
        o.data = codec::zlib_compress(data, STREAM_LEVEL);
        dict += "/Filter/FlateDecode";
    } else {
        o.data.assign(data.begin(), data.end());
    }
    dict += "/Length ";
    dict += std::to_string(o.data.size());
    o.dict = "<<" + dict + ">>";
}

namespace {

void put(core::Bytes& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

// Objects per object stream: readers index a stream's objects through its header, and 100 keeps
// each stream small enough to find an object in without reading the whole file's worth.
constexpr size_t OBJECTS_PER_STREAM = 100;

}  // namespace

// Each full 8-byte word feeds both lanes with different multipliers. The last 0 to 7 bytes are
// zero-padded into one final word, which is mixed even when no bytes remain. Seeding with the
// length keeps apart inputs that differ only by trailing zero bytes, and the second lane's last
// step takes in the first lane's result.
std::array<uint8_t, 16> content_hash(std::span<const uint8_t> data) {
    // Two independent 64-bit lanes of multiply-xorshift over 8-byte words.
    uint64_t h1 = 0x9E3779B97F4A7C15ull ^ data.size(), h2 = 0xC2B2AE3D27D4EB4Full + data.size();
    const auto mix = [](uint64_t h, uint64_t w, uint64_t k) {
        h ^= w * k;
        h = (h << 31 | h >> 33) * 0x9FB21C651E98DF25ull;
        return h ^ (h >> 29);
    };
    size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, data.data() + i, 8);
        h1 = mix(h1, w, 0xFF51AFD7ED558CCDull);
        h2 = mix(h2, w, 0xC4CEB9FE1A85EC53ull);
    }
    uint64_t tail = 0;
    if (i < data.size()) std::memcpy(&tail, data.data() + i, data.size() - i);
    h1 = mix(h1, tail, 0xFF51AFD7ED558CCDull);
    h2 = mix(h2, tail ^ h1, 0xC4CEB9FE1A85EC53ull);
    // Each lane is written low byte first.
    std::array<uint8_t, 16> out;
    for (int k = 0; k < 8; ++k) {
        out[k] = uint8_t(h1 >> (8 * k));
        out[8 + k] = uint8_t(h2 >> (8 * k));
    }
    return out;
}

// Lays the file out in one pass: stream objects at their offsets, then the small objects packed
// into compressed object streams, then the cross-reference stream. That stream comes last because
// it records every offset before it. Object streams and the cross-reference stream take numbers
// after every existing object, so the numbers callers hold never move.
core::Bytes Document::finish(uint32_t root, uint32_t info) const {
    core::Bytes out;
    size_t estimate = 4096;
    // Rough capacity: each object's bytes plus 64 for its number, keywords and separators, so a
    // large file is not copied again as it grows.
    for (const Object& o : objects) estimate += o.dict.size() + o.data.size() + 64;
    out.reserve(estimate);
    // The comment's bytes above 127 tell transfer programs the file is binary.
    put(out, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");

    const size_t n = objects.size();
    // Per object: type 1 (offset) or 2 (object stream number, index), as the xref stream says.
    std::vector<uint8_t> type(n + 1, 0);
    std::vector<uint64_t> field2(n + 1, 0), field3(n + 1, 0);
    // Records the object's byte offset for its xref row just before its "N 0 obj" line.
    const auto begin_object = [&](uint32_t id) {
        type[id] = 1;
        field2[id] = out.size();
        put(out, std::to_string(id));
        put(out, " 0 obj\n");
    };
    // Stream objects are written whole here because an object stream cannot hold a stream.
    for (uint32_t id = 1; id <= n; ++id) {
        const Object& o = objects[id - 1];
        if (!o.stream) continue;
        begin_object(id);
        put(out, o.dict);
        put(out, "\nstream\n");
        out.insert(out.end(), o.data.begin(), o.data.end());
        put(out, "\nendstream\nendobj\n");
    }
    // The small objects, in object streams of OBJECTS_PER_STREAM, numbered after the others.
    std::vector<uint32_t> small;
    for (uint32_t id = 1; id <= n; ++id)
        if (!objects[id - 1].stream) small.push_back(id);
    // Ceiling division. With n = 300 objects of which 250 are small, three streams are numbered
    // 301 to 303 and the xref stream is 304.
    const size_t streams = (small.size() + OBJECTS_PER_STREAM - 1) / OBJECTS_PER_STREAM;
    const uint32_t xref_id = static_cast<uint32_t>(n + streams + 1);
    type.resize(xref_id + 1, 0);
    field2.resize(xref_id + 1, 0);
    field3.resize(xref_id + 1, 0);
    for (size_t s = 0; s < streams; ++s) {
        const uint32_t stream_id = static_cast<uint32_t>(n + s + 1);
        std::string header, body;
        const size_t first = s * OBJECTS_PER_STREAM;
        const size_t last = std::min(small.size(), first + OBJECTS_PER_STREAM);
        // The header lists each object's number and its offset within body; /First is the header's
        // length, so a reader adds the two to find an object.
        for (size_t k = first; k < last; ++k) {
            const uint32_t id = small[k];
            header += std::to_string(id);
            header += ' ';
            header += std::to_string(body.size());
            header += ' ';
            body += objects[id - 1].dict;
            body += '\n';
            type[id] = 2;
            field2[id] = stream_id;
            // The object's index inside its stream, 0 to 99.
            field3[id] = k - first;
        }
        const std::string data = header + body;
        const core::Bytes z = codec::zlib_compress(
            {reinterpret_cast<const uint8_t*>(data.data()), data.size()});
        begin_object(stream_id);
        put(out, "<</Type/ObjStm/N " + std::to_string(last - first) + "/First " +
                     std::to_string(header.size()) + "/Filter/FlateDecode/Length " +
                     std::to_string(z.size()) + ">>\nstream\n");
        out.insert(out.end(), z.begin(), z.end());
        put(out, "\nendstream\nendobj\n");
    }

    // Cross-reference stream: field widths from the largest offset or index.
    const size_t xref_offset = out.size();
    type[xref_id] = 1;
    field2[xref_id] = xref_offset;
    // widest covers offsets and object-stream numbers, since both sit in field 2. Example: a
    // 70000-byte file needs 3 bytes because 70000 is above 0xFFFF; w2 stops at 8.
    uint64_t widest = 0;
    for (uint64_t v : field2) widest = std::max(widest, v);
    int w2 = 1;
    while (w2 < 8 && (widest >> (8 * w2)) != 0) ++w2;
    // Indexes inside a stream stay below OBJECTS_PER_STREAM, so at 100 one byte holds them.
    const int w3 = OBJECTS_PER_STREAM < 256 ? 1 : 2;
    core::Bytes rows;
    rows.reserve((xref_id + 1) * size_t(1 + w2 + w3));
    for (uint32_t id = 0; id <= xref_id; ++id) {
        // Object 0 heads the free list with generation 65535, as every file's does.
        rows.push_back(id == 0 ? 0 : type[id]);
        for (int k = w2 - 1; k >= 0; --k) rows.push_back(uint8_t(field2[id] >> (8 * k)));
        const uint64_t f3 = id == 0 ? 0xFFFF : field3[id];
        for (int k = w3 - 1; k >= 0; --k) rows.push_back(uint8_t(f3 >> (8 * k)));
    }
    const core::Bytes z = codec::zlib_compress(rows);
    // The ID hashes every byte before the cross-reference stream, so identical objects give an
    // identical ID; both ID entries carry the same hash.
    const auto id_hash = content_hash(out);
    std::string hex;
    for (uint8_t b : id_hash) {
        static constexpr char HEX[] = "0123456789abcdef";
        hex += HEX[b >> 4];
        hex += HEX[b & 15];
    }
    // /Size counts from object 0 through the xref stream itself; /W gives the three field widths:
    // 1 byte for the type, then w2, then w3.
    std::string dict = "<</Type/XRef/Size " + std::to_string(xref_id + 1) + "/W[1 " +
                       std::to_string(w2) + " " + std::to_string(w3) + "]/Root ";
    append_ref(dict, root);
    if (info) {
        dict += "/Info ";
        append_ref(dict, info);
    }
    dict += "/ID[<" + hex + "><" + hex + ">]/Filter/FlateDecode/Length " + std::to_string(z.size()) +
            ">>";
    put(out, std::to_string(xref_id) + " 0 obj\n" + dict + "\nstream\n");
    out.insert(out.end(), z.begin(), z.end());
    put(out, "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n");
    return out;
}

}  // namespace pdf
