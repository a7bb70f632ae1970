// Fonts as the document embeds them: Type0 with Identity-H codes (the glyph ids themselves),
// the face subset by hb-subset with its glyph ids kept, exact widths, and a ToUnicode CMap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/scene.h"
#include "pdf/document_p.h"

namespace pdf {

// A face opened for the advances the content stream must agree with.
struct FontMetrics {
    double units_per_em = 1000;
    bool embeddable = false;  // TrueType (glyf) or CFF outlines, which the document can embed
    std::vector<double> advance_1000;  // per glyph id, in thousandths of an em

    double advance(uint16_t gid) const {
        return gid < advance_1000.size() ? advance_1000[gid] : 0.0;
    }
};

// Nothing when the bytes are not a usable font.
std::optional<FontMetrics> font_metrics(const core::FontData& font);

// Writes the Type0 font as object `type0` (reserved by the caller) and everything below it
// (descendant CIDFont, descriptor, the subset program, widths, ToUnicode); false when the face
// cannot be subset. `glyphs` are the glyph ids used (ascending); `unicode` maps glyph ids to the
// UTF-8 text they stand for.
bool embed_font(Document& doc, uint32_t type0, const core::FontData& font,
                                   const FontMetrics& metrics, const std::vector<uint16_t>& glyphs,
                                   const std::unordered_map<uint16_t, std::string>& unicode);

}  // namespace pdf
