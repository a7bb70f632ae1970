// Shaping, coverage and fallback runs.
#include <algorithm>
#include <climits>
#include <new>
#include <optional>

#include "base/utf8.h"
#include "text/hb_p.h"
#include "text/text.h"

namespace text {

using base::Utf8Iter;

bool is_neutral(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;  // Cc (includes TAB..CR, NEL)
    switch (c) {
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// HarfBuzz's clusters (monotone, graphemes merged) start each cluster; it ends where the next
// larger start begins, whichever way the run goes, so a ligature spans its characters and every
// glyph of a multi-glyph character shares the range.
void set_cluster_ends(std::vector<core::PositionedGlyph>& glyphs, uint32_t text_len) {
    // upper_bound needs the starts sorted; sorting a copy keeps the glyphs in shaper order, which
    // for a right-to-left run is descending cluster order.
    std::vector<uint32_t> starts;
    starts.reserve(glyphs.size());
    for (const auto& g : glyphs) starts.push_back(g.cluster);
    std::sort(starts.begin(), starts.end());
    for (auto& g : glyphs) {
        // The end is the first start strictly greater than this glyph's own, so glyphs with the
        // same start share one end. For example, clusters 0, 0, 3, 5 in 7 bytes get ends 3, 3, 5,
        // 7, and the same glyphs listed 5, 3, 0, 0 get 7, 5, 3, 3. The last cluster ends at
        // text_len.
        const auto next = std::upper_bound(starts.begin(), starts.end(), g.cluster);
        g.cluster_end = next == starts.end() ? text_len : *next;
    }
}

core::GlyphRun shape_with(const HbHandles& hb, const core::FontData& face, std::string_view text,
                          float size) {
    core::GlyphRun run;
    run.text.assign(text);
    run.font = face;
    run.size = size;
    // Empty text still yields a run carrying the font and size, with no glyphs, and never reaches
    // HarfBuzz.
    if (text.empty()) return run;
    // HarfBuzz takes int lengths and refuses buffers past about a billion characters.
    if (text.size() > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
    HbBuffer buf(hb_buffer_create());
    hb_buffer_add_utf8(buf.get(), text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    // Direction, script and language are guessed from the text itself, so each run is shaped with
    // its own guess.
    hb_buffer_guess_segment_properties(buf.get());
    hb_shape(hb.font.get(), buf.get(), nullptr, 0);
    // Allocation is checked only after hb_shape, since a failed buffer makes the calls above do
    // nothing.
    if (!hb_buffer_allocation_successful(buf.get())) throw std::bad_alloc();

    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
    // Converts font units to points. For example, size 12 with upem 1000 gives 0.012, so an
    // x_advance of 500 becomes a 6-point advance.
    const double s = static_cast<double>(size) / hb.upem;
    double px = 0, py = 0;  // pen, y up
    run.glyphs.reserve(n);
    // Control characters the face lacks would come out as .notdef boxes; they never need a
    // glyph, so they draw as the (blank) space glyph, keeping the shaper's advance.
    hb_codepoint_t blank = 0;
    const bool has_blank = hb_font_get_nominal_glyph(hb.font.get(), ' ', &blank) != 0;
    for (unsigned i = 0; i < n; ++i) {
        core::PositionedGlyph g;
        g.x = static_cast<float>(px + pos[i].x_offset * s);
        // HarfBuzz positions are y up and the run is y down, so pen plus offset is negated.
        g.y = static_cast<float>(-(py + pos[i].y_offset * s));
        g.advance = static_cast<float>(pos[i].x_advance * s);
        g.cluster = info[i].cluster;
        g.glyph_id = static_cast<uint16_t>(info[i].codepoint);
        // Glyph 0 is .notdef. The cluster bound check comes before substr so the lookup stays
        // inside text, and only neutral characters are swapped for the space glyph.
        if (g.glyph_id == 0 && has_blank && g.cluster < text.size() &&
            is_neutral(Utf8Iter(text.substr(g.cluster)).code())) {
            g.glyph_id = static_cast<uint16_t>(blank);
            g.source = core::GlyphSource::Placed;
        }
        run.glyphs.push_back(g);
        px += pos[i].x_advance * s;
        py += pos[i].y_advance * s;
    }
    // Runs after every glyph is in place, so each cluster end sees all starts of the run.
    set_cluster_ends(run.glyphs, static_cast<uint32_t>(text.size()));
    return run;
}

bool maps(const HbHandles& hb, char32_t c) {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(hb.font.get(), c, &g) != 0;
}

// A null hb maps nothing, so every non-neutral character counts as missing. Duplicates are dropped
// by a linear scan of out, which keeps first-appearance order.
std::vector<char32_t> missing_in(const HbHandles* hb, std::string_view text) {
    std::vector<char32_t> out;
    for (Utf8Iter it(text); !it.done(); it.next()) {
        const char32_t c = it.code();
        if (is_neutral(c) || (hb && maps(*hb, c))) continue;
        bool seen = false;
        for (char32_t m : out) seen = seen || m == c;
        if (!seen) out.push_back(c);
    }
    return out;
}

}  // namespace

core::GlyphRun shape_text(const core::FontData& face, std::string_view text, float size) {
    return shape_with(*cached_hb_or_fault(face), face, text, size);
}

std::vector<char32_t> missing_glyphs(const core::FontData& face, std::string_view text) {
    // Unlike shape_text, this uses cached_hb, whose null result missing_in treats as a face that
    // maps nothing.
    const auto hb = cached_hb(face);
    return missing_in(hb.get(), text);
}

std::vector<core::GlyphRun> shape_with_fallback(const core::FontData& primary,
                                                std::span<const core::FontData> fallbacks,
                                                std::string_view text, float size) {
    const auto primary_hb = cached_hb_or_fault(primary);
    const HbHandles& hb = *primary_hb;
    // Empty text, or text the primary covers entirely, takes this path and gives exactly one run.
    if (text.empty() || missing_in(&hb, text).empty()) return {shape_with(hb, primary, text, size)};

    // Fallback faces are opened only when a character needs them; one that does not parse is
    // never chosen.
    std::vector<std::optional<std::shared_ptr<const HbHandles>>> opened(fallbacks.size());
    auto fallback = [&](size_t k) -> const HbHandles* {
        if (!opened[k]) opened[k] = cached_hb(fallbacks[k]);
        return opened[k]->get();
    };

    struct Piece {
        size_t face;  // 0: primary, k: fallbacks[k - 1]
        size_t begin, end;
    };
    std::vector<Piece> pieces;
    for (Utf8Iter it(text); !it.done(); it.next()) {
        const char32_t c = it.code();
        size_t face = 0;
        // A neutral character joins the face of the piece before it, so spaces do not split a
        // fallback run. A leading one goes to the primary.
        if (is_neutral(c)) {
            face = pieces.empty() ? 0 : pieces.back().face;
        } else if (!maps(hb, c)) {
            for (size_t k = 0; k < fallbacks.size(); ++k) {
                const HbHandles* f = fallback(k);
                if (f && maps(*f, c)) {
                    face = k + 1;
                    break;
                }
            }
        }
        // Consecutive characters with the same face extend one byte range, so pieces cover the
        // text without gaps, in order.
        if (!pieces.empty() && pieces.back().face == face)
            pieces.back().end = it.offset() + it.length();
        else
            pieces.push_back({face, it.offset(), it.offset() + it.length()});
    }

    std::vector<core::GlyphRun> runs;
    runs.reserve(pieces.size());
    double offset = 0;
    // Each run is shaped from x = 0, then shifted by the summed advances of the runs before it.
    // For example, widths 20 and 15 put the third run at 35. Only x advances are summed.
    for (const Piece& p : pieces) {
        const std::string_view sub = text.substr(p.begin, p.end - p.begin);
        core::GlyphRun run =
            p.face == 0 ? shape_with(hb, primary, sub, size)
                        : shape_with(*fallback(p.face - 1), fallbacks[p.face - 1], sub, size);
        double width = 0;
        for (auto& g : run.glyphs) {
            g.x = static_cast<float>(g.x + offset);
            width += g.advance;
        }
        offset += width;
        runs.push_back(std::move(run));
    }
    if (runs.empty()) runs.push_back(shape_with(hb, primary, text, size));
    return runs;
}

}  // namespace text
