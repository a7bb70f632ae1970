// Vertical and decoration metrics read straight from the sfnt tables, and their cache.
#include <map>
#include <mutex>

#include "text/hb_p.h"
#include "text/text.h"

namespace text {

namespace {

// A table's bytes; empty when the face has no such table.
struct Table {
    HbBlob blob;
    const uint8_t* data = nullptr;
    unsigned size = 0;

    Table(hb_face_t* face, const char (&tag)[5])
        : blob(hb_face_reference_table(face, HB_TAG(tag[0], tag[1], tag[2], tag[3]))) {
        data = reinterpret_cast<const uint8_t*>(hb_blob_get_data(blob.get(), &size));
    }
    bool has(unsigned end) const { return data && size >= end; }
    float i16(unsigned at) const {
        return static_cast<float>(static_cast<int16_t>((data[at] << 8) | data[at + 1]));
    }
    unsigned u16(unsigned at) const { return (data[at] << 8) | data[at + 1]; }
};

// RAW_VMETRICS_CACHE: buffer address -> (a retained share of that buffer, its metrics). The
// share keeps the address from being reused by another face while the entry lives. Its mutex is
// the only lock taken here; nothing else is locked while it is held.
constexpr size_t VMETRICS_CACHE_LIMIT = 64;
std::mutex RAW_VMETRICS_MUTEX;
std::map<const void*, std::pair<core::SharedBytes, RawVMetrics>> RAW_VMETRICS_CACHE;

}  // namespace

RawVMetrics raw_vmetrics(const core::FontData& fd) {
    const HbHandles hb = open_hb_or_fault(fd);
    hb_face_t* face = hb.face.get();
    RawVMetrics m;
    m.units_per_em = static_cast<float>(hb.upem);
    const float em = m.units_per_em;

    // OpenType OS/2: fsSelection bit 7 (USE_TYPO_METRICS) at 62, sTypo* at 68..72,
    // usWin* at 74..76; yStrikeoutSize/Position at 26/28 exist in every version.
    const Table os2(face, "OS/2");
    const Table hhea(face, "hhea");
    const bool has_typo = os2.has(78);
    if (has_typo && (os2.u16(62) & 0x80)) {
        m.ascender = os2.i16(68);
        m.descender = os2.i16(70);
        m.line_gap = os2.i16(72);
    } else if (hhea.has(10) && (hhea.i16(4) != 0 || hhea.i16(6) != 0)) {
        m.ascender = hhea.i16(4);
        m.descender = hhea.i16(6);
        m.line_gap = hhea.i16(8);
    } else if (has_typo && (os2.i16(68) != 0 || os2.i16(70) != 0)) {
        m.ascender = os2.i16(68);
        m.descender = os2.i16(70);
        m.line_gap = os2.i16(72);
    } else if (has_typo) {
        m.ascender = static_cast<float>(os2.u16(74));
        m.descender = -static_cast<float>(os2.u16(76));
    }

    // post: underlinePosition at 8, underlineThickness at 10.
    if (const Table post(face, "post"); post.has(12)) {
        m.underline_position = post.i16(8);
        m.underline_thickness = post.i16(10);
    } else {
        m.underline_position = -0.1f * em;
        m.underline_thickness = 0.05f * em;
    }
    if (os2.has(30)) {
        m.strikeout_thickness = os2.i16(26);
        m.strikeout_position = os2.i16(28);
    } else {
        m.strikeout_position = 0.25f * em;
        m.strikeout_thickness = 0.05f * em;
    }
    return m;
}

VMetrics font_vmetrics(const core::FontData& fd, float size) {
    std::lock_guard lock(RAW_VMETRICS_MUTEX);
    const void* key = fd.bytes.get();
    auto it = RAW_VMETRICS_CACHE.find(key);
    if (it == RAW_VMETRICS_CACHE.end()) {
        // Parsed before the cache is touched, so a face that fails leaves it as it was.
        RawVMetrics raw = raw_vmetrics(fd);
        // Wholesale clearing keeps the bound without per-entry bookkeeping; faces are few.
        if (RAW_VMETRICS_CACHE.size() >= VMETRICS_CACHE_LIMIT) RAW_VMETRICS_CACHE.clear();
        it = RAW_VMETRICS_CACHE.emplace(key, std::pair{fd.bytes, raw}).first;
    }
    const RawVMetrics& r = it->second.second;
    const float s = size / r.units_per_em;
    return {r.ascender * s,
            -r.descender * s,
            r.line_gap * s,
            -r.underline_position * s,
            r.underline_thickness * s,
            -r.strikeout_position * s,
            r.strikeout_thickness * s};
}

size_t vmetrics_cache_size() {
    std::lock_guard lock(RAW_VMETRICS_MUTEX);
    return RAW_VMETRICS_CACHE.size();
}

}  // namespace text
