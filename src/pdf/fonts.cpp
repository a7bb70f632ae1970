// Font embedding: hb-subset keeps the used glyphs under their own ids, so the content stream's
// two-byte codes are glyph ids (Identity-H) and no CIDToGIDMap table is needed.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include "pdf/fonts_p.h"

namespace pdf {

namespace {

// These deleters let unique_ptr release each HarfBuzz object on every early return below.
struct BlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct FontDeleter {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct SubsetInputDeleter {
    void operator()(hb_subset_input_t* s) const { hb_subset_input_destroy(s); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobDeleter>;
using Face = std::unique_ptr<hb_face_t, FaceDeleter>;
using Font = std::unique_ptr<hb_font_t, FontDeleter>;
using SubsetInput = std::unique_ptr<hb_subset_input_t, SubsetInputDeleter>;

// The face without copying the bytes; the blob holds a share of them.
Face open_face(const core::FontData& fd) {
    // Rejects missing or empty bytes and any size too large for the unsigned length hb_blob_create
    // takes.
    if (!fd.bytes || fd.bytes->empty() || fd.bytes->size() > std::numeric_limits<unsigned>::max())
        return nullptr;
    // A heap-held SharedBytes made from fd.bytes rides along as the blob's user data. HarfBuzz
    // runs the lambda when the last blob reference goes, so the font bytes outlive every face and
    // subset built on them.
    auto* keep = new core::SharedBytes(fd.bytes);
    Blob blob(hb_blob_create(reinterpret_cast<const char*>(fd.bytes->data()),
                             static_cast<unsigned>(fd.bytes->size()), HB_MEMORY_MODE_READONLY, keep,
                             [](void* p) { delete static_cast<core::SharedBytes*>(p); }));
    // The blob handle is dropped on return; the face holds its own reference to the blob.
    Face face(hb_face_create(blob.get(), fd.face_index));
    // Bytes that HarfBuzz cannot parse give a face with no glyphs, which is treated here as no
    // font.
    if (hb_face_get_glyph_count(face.get()) == 0) return nullptr;
    return face;
}

// An absent table comes back as an empty blob, so zero length means the table is missing.
bool has_table(hb_face_t* face, hb_tag_t tag) {
    Blob b(hb_face_reference_table(face, tag));
    return hb_blob_get_length(b.get()) > 0;
}

// Reads a big-endian signed 16-bit value, the byte order OpenType tables use.
int16_t be16(const char* p) {
    return static_cast<int16_t>(uint16_t(uint8_t(p[0])) << 8 | uint8_t(p[1]));
}

// A PDF name from the face's PostScript name: only the characters names carry unescaped.
std::string postscript_name(hb_face_t* face) {
    char buf[128];
    unsigned len = sizeof buf;
    // len is the buffer size on entry and the number of characters written on return, so a longer
    // name is cut to fit.
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, buf);
    std::string out;
    // Keeps only letters, digits, '-' and '_': "My Font#2" becomes "MyFont2", and a name with none
    // of them becomes "Font".
    for (unsigned i = 0; i < len && buf[i]; ++i) {
        const char c = buf[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_')
            out += c;
    }
    return out.empty() ? "Font" : out;
}

// Six capitals from the glyph set, the subset tag readers show before the name ("ABCDEF+").
std::string subset_tag(const std::vector<uint16_t>& glyphs, std::string_view name) {
    // Hashes the name's bytes, then each glyph id low byte first, and writes six base-26 digits of
    // the hash as capitals. The same name and glyph set give the same tag on every run.
    uint64_t h = 0xCBF29CE484222325ull;
    const auto eat = [&](uint8_t b) { h = (h ^ b) * 0x100000001B3ull; };
    for (char c : name) eat(uint8_t(c));
    for (uint16_t g : glyphs) eat(uint8_t(g)), eat(uint8_t(g >> 8));
    std::string tag;
    for (int i = 0; i < 6; ++i, h /= 26) tag += char('A' + h % 26);
    return tag;
}

// Writes a glyph id as a two-byte hex code: 300 gives <012C>.
void append_gid(std::string& out, uint16_t g) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    out += '<';
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(g >> shift) & 15];
    out += '>';
}

std::string to_unicode_cmap(const std::vector<uint16_t>& glyphs,
                            const std::unordered_map<uint16_t, std::string>& unicode) {
    // Only glyphs with non-empty text get entries, kept in the order of glyphs.
    std::vector<std::pair<uint16_t, const std::string*>> entries;
    for (uint16_t g : glyphs)
        if (auto it = unicode.find(g); it != unicode.end() && !it->second.empty())
            entries.push_back({g, &it->second});
    std::string s =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    // At most 100 entries per block (PDF 32000-1, 9.10.3).
    for (size_t i = 0; i < entries.size(); i += 100) {
        // Splits the entries into blocks: 250 entries become blocks of 100, 100 and 50.
        const size_t n = std::min<size_t>(100, entries.size() - i);
        s += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            append_gid(s, entries[k].first);
            s += '<';
            append_utf16_hex(s, *entries[k].second);
            s += ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return s;
}

}  // namespace

// Opens the face to read its units per em, whether it has outlines the document can embed, and
// every glyph's horizontal advance.
std::optional<FontMetrics> font_metrics(const core::FontData& font) {
    Face face = open_face(font);
    if (!face) return std::nullopt;
    Font f(hb_font_create(face.get()));
    FontMetrics m;
    // Clamped to at least 1 so that dividing by units_per_em, here and in embed_font, never
    // divides by zero.
    m.units_per_em = std::max(1u, hb_face_get_upem(face.get()));
    m.embeddable = has_table(face.get(), HB_TAG('g', 'l', 'y', 'f')) ||
                   has_table(face.get(), HB_TAG('C', 'F', 'F', ' '));
    // Glyph ids are 16-bit, so at most 65536 advances are kept.
    const unsigned n = std::min(hb_face_get_glyph_count(face.get()), 65536u);
    m.advance_1000.resize(n);
    for (unsigned g = 0; g < n; ++g)
        m.advance_1000[g] = hb_font_get_glyph_h_advance(f.get(), g) * 1000.0 / m.units_per_em;
    return m;
}

// Every false return comes before anything is added to doc, so a failure leaves only the caller's
// reserved type0 object unset.
bool embed_font(Document& doc, uint32_t type0_id, const core::FontData& font,
                                   const FontMetrics& metrics, const std::vector<uint16_t>& glyphs,
                                   const std::unordered_map<uint16_t, std::string>& unicode) {
    Face face = open_face(font);
    if (!face) return false;
    // CFF outlines are embedded as the bare CFF table (FontFile3, CIDFontType0C); glyf outlines
    // are embedded as the whole subset face (FontFile2).
    const bool cff = has_table(face.get(), HB_TAG('C', 'F', 'F', ' '));
    if (!cff && !has_table(face.get(), HB_TAG('g', 'l', 'y', 'f'))) return false;

    SubsetInput input(hb_subset_input_create_or_fail());
    if (!input) return false;
    hb_set_t* keep = hb_subset_input_glyph_set(input.get());
    for (uint16_t g : glyphs) hb_set_add(keep, g);
    // Keeping glyph ids leaves unused ids empty instead of renumbering the rest, so the two-byte
    // codes already written into content streams stay valid; hinting is dropped.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    // PDF viewers read outlines and metrics only: shaping, math and colour tables go.
    hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* t : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "COLR", "CPAL",
                          "SVG ", "sbix", "CBDT", "CBLC", "EBDT", "EBLC", "DSIG", "vhea", "vmtx"})
        hb_set_add(drop, HB_TAG(t[0], t[1], t[2], t[3]));
    // hb_subset_or_fail gives null on failure rather than an empty face.
    Face subset(hb_subset_or_fail(face.get(), input.get()));
    if (!subset) return false;
    Blob program(cff ? hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' '))
                     : hb_face_reference_blob(subset.get()));
    unsigned program_len = 0;
    const char* program_data = hb_blob_get_data(program.get(), &program_len);
    // An empty program would make an unusable font file.
    if (program_len == 0) return false;

    // k turns font units into the 1000-per-em glyph space that PDF font metrics use.
    const double k = 1000.0 / metrics.units_per_em;
    Font f(hb_font_create(face.get()));
    // A metric the face lacks takes the fallback, which is already in thousandths of an em.
    const auto metric = [&](hb_ot_metrics_tag_t tag, double fallback) {
        hb_position_t v = 0;
        return hb_ot_metrics_get_position(f.get(), tag, &v) ? v * k : fallback;
    };
    const double ascent = metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, 800);
    const double descent = metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, -200);
    // Cap height falls back to the ascent, which itself falls back to 800.
    const double cap = metric(HB_OT_METRICS_TAG_CAP_HEIGHT, ascent);
    // The slant angle; a nonzero value sets the italic flag below.
    const double italic = hb_style_get_value(f.get(), HB_STYLE_TAG_SLANT_ANGLE);
    // The default box spans the horizontal extents and is used when the head table is missing or
    // short.
    double bbox[4] = {0, descent, 1000, ascent};
    {
        Blob head(hb_face_reference_table(face.get(), HB_TAG('h', 'e', 'a', 'd')));
        unsigned len = 0;
        const char* p = hb_blob_get_data(head.get(), &len);
        // The head table keeps xMin, yMin, xMax and yMax at bytes 36 to 43, so 44 bytes is the
        // shortest table that holds them.
        if (len >= 44)
            for (int i = 0; i < 4; ++i) bbox[i] = be16(p + 36 + 2 * i) * k;
    }

    // The same tagged name goes into the descriptor, the CIDFont and the Type0 font.
    const std::string name = subset_tag(glyphs, postscript_name(face.get())) + "+" +
                             postscript_name(face.get());
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(program_data),
                                         program_len);
    // The program is deflated; for glyf faces /Length1 records its size before compression.
    const uint32_t file = doc.add_stream(cff ? "/Subtype/CIDFontType0C" : "/Length1 " +
                                                   std::to_string(program_len),
                                         bytes, true);
    std::string desc = "<</Type/FontDescriptor/FontName/" + name;
    // Symbolic (4): glyphs are addressed by id, not by a standard encoding; italic adds 64.
    desc += "/Flags " + std::to_string(4 | (italic != 0 ? 64 : 0)) + "/FontBBox[";
    for (int i = 0; i < 4; ++i) {
        if (i) desc += ' ';
        // Box values are rounded to whole glyph-space units.
        append_num(desc, std::round(bbox[i]));
    }
    desc += "]/ItalicAngle ";
    append_num(desc, italic);
    desc += "/Ascent ";
    append_num(desc, std::round(ascent));
    desc += "/Descent ";
    append_num(desc, std::round(descent));
    desc += "/CapHeight ";
    append_num(desc, std::round(cap));
    desc += "/StemV 80";
    desc += cff ? "/FontFile3 " : "/FontFile2 ";
    append_ref(desc, file);
    desc += ">>";
    const uint32_t descriptor = doc.add(std::move(desc));

    // Widths exactly as the shaper advanced: runs of consecutive ids share one array.
    std::string w = "[";
    // glyphs must be ascending for runs to form: ids 3, 4, 5 and 9 give [3[w3 w4 w5]9[w9]]. The
    // widths come from the same advances the content stream placed the glyphs with.
    for (size_t i = 0; i < glyphs.size();) {
        size_t j = i + 1;
        while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1) ++j;
        w += std::to_string(glyphs[i]) + "[";
        for (size_t q = i; q < j; ++q) {
            if (q > i) w += ' ';
            append_num(w, metrics.advance(glyphs[q]));
        }
        w += "]";
        i = j;
    }
    w += "]";
    std::string cid = "<</Type/Font/Subtype/";
    cid += cff ? "CIDFontType0" : "CIDFontType2";
    cid += "/BaseFont/" + name +
           "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    append_ref(cid, descriptor);
    cid += "/W" + w;
    // Identity maps each CID to the glyph id of the same number, which the retained ids make
    // correct for the subset.
    if (!cff) cid += "/CIDToGIDMap/Identity";
    cid += ">>";
    const uint32_t descendant = doc.add(std::move(cid));
    // The CMap stream takes an empty dictionary; add_stream supplies /Filter and /Length.
    const std::string cmap = to_unicode_cmap(glyphs, unicode);
    const uint32_t to_unicode = doc.add_stream(
        "", {reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size()}, true);
    std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + name +
                        "/Encoding/Identity-H/DescendantFonts[";
    append_ref(type0, descendant);
    type0 += "]/ToUnicode ";
    append_ref(type0, to_unicode);
    type0 += ">>";
    // Written last, into the number the caller reserved, so content streams can name the font
    // before its objects exist.
    doc.set(type0_id, std::move(type0));
    return true;
}

}  // namespace pdf
