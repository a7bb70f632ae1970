// MATH table reads. Constants come straight from the table's bytes so that a table shorter than
// the current format answers 0 for the missing fields; HarfBuzz would refuse the whole table.
#include "text/math_table.h"

#include "text/hb_p.h"

namespace text {

namespace {

// HarfBuzz's getters take a mutable hb_font_t*, while the face keeps its font as a
// shared_ptr<const void> that aliases the cached handles, so the const is cast away here and the
// type is restored.
hb_font_t* font_of(const MathFace& f) {
    return const_cast<hb_font_t*>(static_cast<const hb_font_t*>(f.outline.font.get()));
}

// MathConstants: two int16 percentages, two uint16 heights, 51 MathValueRecords of four bytes
// (value, device offset), then the int16 degree raise.
int16_t read_constant(const uint8_t* p, size_t size, size_t index) {
    // Offsets are relative to the MathConstants table: indexes 0 to 3 are 2-byte fields at 0, 2, 4
    // and 6. Indexes 4 to 54 are the 51 four-byte records, read only for their value word; index 4
    // lands at 8 and index 54 at 208. Index 55, the degree raise, lands at 8 + 204 = 212.
    size_t at = 0;
    if (index < 4)
        at = index * 2;
    else if (index < MATH_CONSTANT_COUNT - 1)
        at = 8 + (index - 4) * 4;
    else
        at = 8 + 51 * 4;
    // A table cut short of this field answers 0 for it, rather than rejecting the whole table.
    if (at + 2 > size) return 0;
    // The field is big-endian and read as signed.
    return static_cast<int16_t>((p[at] << 8) | p[at + 1]);
}

void read_constants(hb_face_t* face, MathFace& out) {
    // When the face has no MATH table, the blob is empty, so the check below returns early and
    // every constant stays 0.
    HbBlob blob(hb_face_reference_table(face, HB_TAG('M', 'A', 'T', 'H')));
    unsigned size = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(hb_blob_get_data(blob.get(), &size));
    // Header: version (4 bytes), then the offset of MathConstants.
    if (!data || size < 6) return;
    // The MathConstants offset counts from the start of the MATH table, so the remaining size
    // passed on is size - offset.
    const size_t offset = (data[4] << 8) | data[5];
    if (offset == 0 || offset >= size) return;
    for (size_t i = 0; i < MATH_CONSTANT_COUNT; ++i)
        out.constants[i] = read_constant(data + offset, size - offset, i);
}

}  // namespace

std::optional<MathFace> open_math_face(const core::FontData& fd) {
    const auto hb = cached_hb(fd);
    if (!hb) return std::nullopt;
    MathFace f;
    f.outline.units_per_em = static_cast<float>(hb->upem);
    // This is an aliasing shared_ptr: it points at the font but owns the cached handles. The face
    // therefore stays valid even if the per-thread cache evicts the entry.
    f.outline.font = std::shared_ptr<const void>(hb, hb->font.get());
    // Every MATH lookup below is gated on this flag. Without a table, the constants keep their
    // zero initialisation.
    f.has_math = hb_ot_math_has_data(hb->face.get());
    if (f.has_math) {
        read_constants(hb->face.get(), f);
        f.min_connector_overlap_funits = static_cast<float>(
            hb_ot_math_get_min_connector_overlap(hb->font.get(), HB_DIRECTION_TTB));
    }
    return f;
}

std::optional<uint16_t> nominal_glyph(const MathFace& f, char32_t c) {
    hb_codepoint_t g = 0;
    // Glyph 0 counts as unmapped, and ids above 0xFFFF are refused because callers hold glyphs as
    // uint16_t.
    if (!hb_font_get_nominal_glyph(font_of(f), c, &g) || g == 0 || g > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(g);
}

float glyph_advance_funits(const MathFace& f, uint16_t glyph) {
    // HarfBuzz answers 0 for a glyph beyond the face's count.
    return static_cast<float>(hb_font_get_glyph_h_advance(font_of(f), glyph));
}

float math_italics_funits(const MathFace& f, uint16_t glyph) {
    if (!f.has_math) return 0;
    return static_cast<float>(hb_ot_math_get_glyph_italics_correction(font_of(f), glyph));
}

float math_top_accent_funits(const MathFace& f, uint16_t glyph) {
    // Without a MATH table, the accent is attached at the glyph's horizontal centre, for example
    // 300 for an advance of 600.
    if (!f.has_math) return glyph_advance_funits(f, glyph) / 2;
    return static_cast<float>(hb_ot_math_get_glyph_top_accent_attachment(font_of(f), glyph));
}

float math_kern_funits(const MathFace& f, uint16_t glyph, MathCorner corner,
                       float height_funits) {
    if (!f.has_math) return 0;
    // The cast relies on MathCorner listing the corners in the same order as hb_ot_math_kern_t.
    // The height is truncated to whole font units.
    return static_cast<float>(hb_ot_math_get_glyph_kerning(
        font_of(f), glyph, static_cast<hb_ot_math_kern_t>(corner),
        static_cast<hb_position_t>(height_funits)));
}

std::vector<MathVariant> math_vertical_variants(const MathFace& f, uint16_t glyph) {
    std::vector<MathVariant> out;
    if (!f.has_math) return out;
    hb_font_t* font = font_of(f);
    // This is a two-call pattern: the first call, with no buffer, returns only the total count,
    // and the second call fills a vector of that size.
    const unsigned total =
        hb_ot_math_get_glyph_variants(font, glyph, HB_DIRECTION_TTB, 0, nullptr, nullptr);
    std::vector<hb_ot_math_glyph_variant_t> v(total);
    // n goes in as the buffer's capacity and comes back as the number of entries written.
    unsigned n = total;
    hb_ot_math_get_glyph_variants(font, glyph, HB_DIRECTION_TTB, 0, &n, v.data());
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        out.push_back({static_cast<uint16_t>(v[i].glyph), static_cast<float>(v[i].advance)});
    return out;
}

MathAssembly math_vertical_assembly(const MathFace& f, uint16_t glyph) {
    MathAssembly out;
    if (!f.has_math) return out;
    hb_font_t* font = font_of(f);
    const unsigned total = hb_ot_math_get_glyph_assembly(font, glyph, HB_DIRECTION_TTB, 0,
                                                         nullptr, nullptr, nullptr);
    std::vector<hb_ot_math_glyph_part_t> parts(total);
    unsigned n = total;
    hb_position_t italics = 0;
    // italics receives the assembly's own italics correction, which is separate from the per-glyph
    // value.
    hb_ot_math_get_glyph_assembly(font, glyph, HB_DIRECTION_TTB, 0, &n, parts.data(), &italics);
    out.italics_funits = static_cast<float>(italics);
    for (unsigned i = 0; i < n; ++i)
        out.parts.push_back({static_cast<uint16_t>(parts[i].glyph),
                             static_cast<float>(parts[i].start_connector_length),
                             static_cast<float>(parts[i].end_connector_length),
                             static_cast<float>(parts[i].full_advance),
                             (parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
    return out;
}

}  // namespace text
