// The text side of the document: base64, escaping of character data, and the font table.
#include <algorithm>

#include "base/utf8.h"
#include "base/xml.h"
#include "svg/svg.h"
#include "svg/text_p.h"

namespace svg {

void append_base64(std::string& out, std::span<const uint8_t> data) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t n = data.size();
    const size_t start = out.size();
    // Four output characters per started group of three bytes, claimed up front and filled through
    // `p`: 4 bytes take (4 + 2) / 3 * 4 = 8 characters, the last two of them padding.
    out.resize(start + (n + 2) / 3 * 4);
    char* p = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        p[0] = ALPHABET[v >> 18];
        p[1] = ALPHABET[(v >> 12) & 63];
        p[2] = ALPHABET[(v >> 6) & 63];
        p[3] = ALPHABET[v & 63];
        p += 4;
    }
    if (const size_t rest = n - i; rest > 0) {
        // The missing third byte (and second, when only one remains) counts as zero, so the bits
        // taken from it come out as the letter 'A' or are overwritten by padding.
        const uint32_t v = uint32_t(data[i]) << 16 | (rest == 2 ? uint32_t(data[i + 1]) << 8 : 0);
        p[0] = ALPHABET[v >> 18];
        p[1] = ALPHABET[(v >> 12) & 63];
        // One leftover byte gives two padding characters, two leftover bytes give one.
        p[2] = rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
        p[3] = '=';
    }
}

void append_escaped_text(std::string& out, std::string_view text) {
    base::append_xml_text(out, text);
}

std::vector<CharPlace> place_characters(const core::GlyphRun& run, std::vector<bool>& outline) {
    std::vector<size_t> offsets;  // byte offset of each character
    // Offsets grow strictly, which the binary searches in span_of rely on.
    for (base::Utf8Iter it(run.text); !it.done(); it.next()) offsets.push_back(it.offset());
    std::vector<CharPlace> chars(offsets.size());
    std::vector<int64_t> glyph_of(offsets.size(), -1);  // leftmost glyph covering each character
    outline.assign(run.glyphs.size(), false);
    // Characters [first, last) of glyph i's cluster.
    const auto span_of = [&](const core::PositionedGlyph& g) {
        const std::string_view t = core::glyph_text(run, g);
        if (t.empty()) return std::pair<size_t, size_t>{0, 0};
        const size_t b = size_t(t.data() - run.text.data()), e = b + t.size();
        // The first character starting at or after the cluster's first byte, and the first
        // starting at or past its end, bound the characters the glyph covers.
        const auto first = std::lower_bound(offsets.begin(), offsets.end(), b);
        const auto last = std::lower_bound(first, offsets.end(), e);
        return std::pair<size_t, size_t>{size_t(first - offsets.begin()),
                                         size_t(last - offsets.begin())};
    };
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const core::PositionedGlyph& g = run.glyphs[i];
        const auto [first, last] = span_of(g);
        // A glyph whose text maps to no character cannot be drawn by the viewer from the text.
        if (first == last) outline[i] = true;
        for (size_t c = first; c < last; ++c) {
            // The earliest glyph in run order that covers a character sets its position; later
            // glyphs of the same cluster only add the hidden flag.
            if (glyph_of[c] < 0) {
                glyph_of[c] = int64_t(i);
                chars[c].x = g.x;
                chars[c].y = g.y;
            }
            if (g.source == core::GlyphSource::Placed) chars[c].hidden = true;
        }
    }
    // A character no glyph covers draws nothing here either; it sits where the one before it does.
    for (size_t c = 0; c < chars.size(); ++c) {
        if (glyph_of[c] >= 0) continue;
        chars[c].hidden = true;
        // An uncovered first character keeps the default origin (0, 0).
        if (c > 0) chars[c].x = chars[c - 1].x, chars[c].y = chars[c - 1].y;
    }
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const auto [first, last] = span_of(run.glyphs[i]);
        // Stops at the first hidden character of the cluster, so any one of them sends the glyph
        // to outline drawing.
        for (size_t c = first; c < last && !outline[i]; ++c) outline[i] = chars[c].hidden;
    }
    return chars;
}

namespace {

// Strong right-to-left letters: Hebrew, Arabic, Syriac, Thaana, NKo, Samaritan, Mandaic and
// their presentation forms, and the right-to-left blocks of the supplementary planes.
bool is_strong_rtl(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

}  // namespace

TextFlow text_flow(const core::GlyphRun& run, const std::vector<CharPlace>& chars) {
    // Hidden characters need tspans and outlines, and non-shaped glyphs positions the shaper did
    // not give, so neither may be written as one chunk.
    for (const CharPlace& c : chars)
        if (c.hidden) return TextFlow::PerCharacter;
    for (const core::PositionedGlyph& g : run.glyphs)
        if (g.source != core::GlyphSource::Shaped) return TextFlow::PerCharacter;
    if (core::is_right_to_left(run)) return TextFlow::RightToLeft;
    // A left-to-right run holding right-to-left letters is kept as one chunk; without such letters
    // per-character positions lose nothing.
    for (base::Utf8Iter it(run.text); !it.done(); it.next())
        if (is_strong_rtl(it.code())) return TextFlow::LeftToRight;
    return TextFlow::PerCharacter;
}

void collect_fonts(std::span<const core::Node> nodes, FontTable& fonts) {
    fonts.fonts = core::collect_fonts(nodes);
    for (size_t n = 0; n < fonts.fonts.entries.size(); ++n) {
        const core::Bytes* bytes = fonts.fonts.entries[n].font.bytes.get();
        fonts.css += "@font-face{font-family:'VantreloFont";
        fonts.css += std::to_string(n);
        fonts.css += "';src:url(data:font/ttf;base64,";
        // An entry without bytes still gets its rule, with empty data, so family numbers keep
        // matching entry indices.
        if (bytes) append_base64(fonts.css, *bytes);
        fonts.css += ") format('truetype');}\n";
    }
}

}  // namespace svg
