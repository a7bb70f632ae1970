// Text shaping with per-character font fallback, glyph coverage, vertical and decoration metrics,
// and glyph outlines for the renderers. Shaping is a pure function of its arguments; the only
// process-wide state is the metrics cache (its own lock, no other lock taken while held).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace text {

// One run of `text` in `face`: glyphs in shaper order, clusters as byte offsets into `text`,
// positions in points (y down). Throws InternalFault("invalid font data") for a face that does
// not parse.
core::GlyphRun shape_text(const core::FontData& face, std::string_view text, float size);

// Runs laid end to end along the baseline: characters `primary` lacks go to the first fallback
// that has them; characters no face has stay in a primary run (drawn as .notdef).
std::vector<core::GlyphRun> shape_with_fallback(const core::FontData& primary,
                                                std::span<const core::FontData> fallbacks,
                                                std::string_view text, float size);

// Characters of `text` the face cannot map, each once, in order of first appearance. White space
// and control characters never count. A face that does not parse misses everything else.
std::vector<char32_t> missing_glyphs(const core::FontData& face, std::string_view text);

// Unicode White_Space or general category Cc: characters that never need a glyph.
bool is_neutral(char32_t c);

// Per-face metrics in font units; positions positive above the baseline.
struct RawVMetrics {
    float units_per_em = 0;
    float ascender = 0, descender = 0, line_gap = 0;
    float underline_position = 0, underline_thickness = 0;
    float strikeout_position = 0, strikeout_thickness = 0;
};

// Metrics at one size, in points, y down: descent and underline offset are positive for an
// ordinary face, the strikeout offset negative.
struct VMetrics {
    float ascent = 0, descent = 0, line_gap = 0;
    float underline_offset = 0, underline_thickness = 0;
    float strikeout_offset = 0, strikeout_thickness = 0;
};

// Read from the face's tables (no cache). Throws InternalFault for a face that does not parse.
RawVMetrics raw_vmetrics(const core::FontData& face);

// Through the 64-entry cache keyed by the identity of the face's byte buffer.
VMetrics font_vmetrics(const core::FontData& face, float size);

// Entries in the metrics cache (for tests and diagnostics).
size_t vmetrics_cache_size();

// A face opened once for many outline reads; shareable across threads.
struct OutlineFace {
    std::shared_ptr<const void> font;  // the parsed face
    float units_per_em = 0;
};

// Throws InternalFault("invalid font data") for a face that does not parse.
OutlineFace open_outline_face(const core::FontData& face);

// The glyph's unhinted outline in font units, y up (empty for glyphs without one).
core::Path glyph_outline(const OutlineFace& face, uint16_t glyph_id);

// The glyph's ink box in font units, y up; nothing when the face gives none (blank glyphs).
struct GlyphBox {
    float x0, y0, x1, y1;
};
std::optional<GlyphBox> glyph_box(const OutlineFace& face, uint16_t glyph_id);

}  // namespace text
