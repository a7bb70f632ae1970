// Faces, constants with fallbacks, styled alphabets, face choice and single-glyph boxes.
#include <algorithm>

#include "base/utf8.h"
#include "math/box_p.h"
#include "text/text.h"

namespace math {

using text::MathConstant;

MathFont open_math_font(const core::FontData& data) {
    MathFont f;
    f.data = data;
    f.face = text::open_math_face(data);
    // When the face fails to open, upem keeps its default.
    if (f.face) f.upem = f.face->outline.units_per_em;
    return f;
}

Faces open_faces(const fonts::MathFonts& m) {
    Faces f;
    // Body faces are listed as regular, italic, bold, bold italic, so that 2·bold + italic indexes
    // them.
    f.body = {open_math_font(m.regular), open_math_font(m.italic), open_math_font(m.bold),
              open_math_font(m.bold_italic)};
    f.symbol = open_math_font(m.symbols);
    f.math = open_math_font(m.math);
    // The STIX face is opened only when one is supplied.
    if (m.stix) f.stix = open_math_font(*m.stix);
    f.want_bold = m.want_bold;
    f.want_italic = m.want_italic;
    f.stix_set = m.stix_set;
    return f;
}

namespace {

// Fallbacks as fractions of the size, for an active math face without a MATH table.
float fallback(MathConstant c) {
    // Lengths as fractions of the size. The three percent constants are returned as plain scale
    // factors, and unlisted constants are 0.
    switch (c) {
        case MathConstant::ScriptPercentScaleDown: return 0.7f;
        case MathConstant::ScriptScriptPercentScaleDown: return 0.5f;
        case MathConstant::AxisHeight: return 0.25f;
        case MathConstant::SubscriptShiftDown: return 0.15f;
        case MathConstant::SubscriptTopMax: return 0.4f;
        case MathConstant::SubscriptBaselineDropMin: return 0.05f;
        case MathConstant::SuperscriptShiftUp: return 0.45f;
        case MathConstant::SuperscriptBottomMin: return 0.125f;
        case MathConstant::SuperscriptBaselineDropMax: return 0.3f;
        case MathConstant::SubSuperscriptGapMin: return 0.2f;
        case MathConstant::SuperscriptBottomMaxWithSubscript: return 0.35f;
        case MathConstant::SpaceAfterScript: return 0.04f;
        case MathConstant::UpperLimitGapMin: return 0.1f;
        case MathConstant::UpperLimitBaselineRiseMin: return 0.15f;
        case MathConstant::LowerLimitGapMin: return 0.1f;
        case MathConstant::LowerLimitBaselineDropMin: return 0.3f;
        case MathConstant::DisplayOperatorMinHeight: return 1.4f;
        case MathConstant::FractionNumeratorShiftUp: return 0.4f;
        case MathConstant::FractionDenominatorShiftDown: return 0.4f;
        case MathConstant::FractionRuleThickness: return 0.04f;
        case MathConstant::FractionNumeratorGapMin: return 0.04f;
        case MathConstant::FractionDenominatorGapMin: return 0.04f;
        case MathConstant::RadicalRuleThickness: return 0.04f;
        case MathConstant::RadicalVerticalGap: return 0.05f;
        case MathConstant::RadicalExtraAscender: return 0.04f;
        case MathConstant::RadicalKernBeforeDegree: return 0.05f;
        case MathConstant::RadicalKernAfterDegree: return -0.1f;
        case MathConstant::RadicalDegreeBottomRaisePercent: return 0.6f;
        default: return 0;
    }
}

// These three are scale factors, not lengths, and are never multiplied by the size.
bool is_percent(MathConstant c) {
    return c == MathConstant::ScriptPercentScaleDown ||
           c == MathConstant::ScriptScriptPercentScaleDown ||
           c == MathConstant::RadicalDegreeBottomRaisePercent;
}

}  // namespace

float math_constant(const Faces& f, MathConstant c, float size) {
    // Without a math face or a MATH table, fallbacks are used. For example, AxisHeight at size 12
    // is 0.25 × 12 = 3.
    if (!f.math.face || !f.math.face->has_math)
        return is_percent(c) ? fallback(c) : fallback(c) * size;
    const float v = text::constant(*f.math.face, c);
    // A table value of 70 becomes 0.7, while lengths scale from font units. For example, 250 units
    // at upem 1000 and size 12 give 3.
    if (is_percent(c)) return v / 100.0f;
    return v * size / f.math.upem;
}

GlyphMetrics glyph_metrics(const MathFont& font, uint16_t glyph, float size) {
    GlyphMetrics m;
    // No face gives default metrics, and a glyph without an ink box keeps its advance with default
    // extents.
    if (!font.face) return m;
    const float s = size / font.upem;
    m.advance = text::glyph_advance_funits(*font.face, glyph) * s;
    if (const auto box = text::glyph_box(font.face->outline, glyph)) {
        m.x_max = box->x1 * s;
        m.y_min = box->y0 * s;
        m.y_max = box->y1 * s;
    }
    return m;
}

char32_t styled_char(char32_t c, uint8_t code) {
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    // Capitals, smalls, digits (0: unchanged) of each alphabet.
    struct Alphabet {
        char32_t caps, smalls, digits;
    };
    // One row per font code: where each alphabet's capitals, smalls and digits start, with 0
    // meaning no digit range.
    static constexpr Alphabet ALPHABETS[11] = {
        {0x1D434, 0x1D44E, 0},        {0, 0, 0},
        {0x1D400, 0x1D41A, 0x1D7CE},  {0x1D434, 0x1D44E, 0},
        {0x1D468, 0x1D482, 0},        {0x1D538, 0x1D552, 0x1D7D8},
        {0x1D49C, 0x1D4B6, 0},        {0x1D504, 0x1D51E, 0},
        {0x1D5A0, 0x1D5BA, 0x1D7E2},  {0x1D5D4, 0x1D5EE, 0x1D7EC},
        {0x1D670, 0x1D68A, 0x1D7F6},
    };
    // Codes past the table and roman leave the character as is.
    if (code > FONT_TT || code == FONT_RM) return c;
    // The holes of the Unicode block: letters encoded earlier in Letterlike Symbols.
    switch (code) {
        case FONT_DEFAULT:
        case FONT_IT:
            if (c == 'h') return 0x210E;
            // Greek smalls shift by offset into a separate range, since the table covers only
            // Latin letters and digits.
            if (c >= 0x03B1 && c <= 0x03C9) return 0x1D6FC + (c - 0x03B1);
            break;
        case FONT_BB:
            switch (c) {
                case 'C': return 0x2102;
                case 'H': return 0x210D;
                case 'N': return 0x2115;
                case 'P': return 0x2119;
                case 'Q': return 0x211A;
                case 'R': return 0x211D;
                case 'Z': return 0x2124;
            }
            break;
        case FONT_CAL:
            switch (c) {
                case 'B': return 0x212C;
                case 'E': return 0x2130;
                case 'F': return 0x2131;
                case 'H': return 0x210B;
                case 'I': return 0x2110;
                case 'L': return 0x2112;
                case 'M': return 0x2133;
                case 'R': return 0x211B;
                case 'e': return 0x212F;
                case 'g': return 0x210A;
                case 'o': return 0x2134;
            }
            break;
        case FONT_FRAK:
            switch (c) {
                case 'C': return 0x212D;
                case 'H': return 0x210C;
                case 'I': return 0x2111;
                case 'R': return 0x211C;
                case 'Z': return 0x2128;
            }
            break;
    }
    // Letters and digits offset from their row's start. For example, 'C' maps to caps + 2, and a
    // digit maps only where the row has digits.
    const Alphabet& a = ALPHABETS[code];
    if (upper) return a.caps + (c - 'A');
    if (lower) return a.smalls + (c - 'a');
    if (digit && a.digits) return a.digits + (c - '0');
    return c;
}

core::GlyphRun single_glyph_run(const MathFont& font, uint16_t glyph, char32_t c, float advance,
                                float size, bool placed) {
    core::GlyphRun run;
    // The run's text holds the character in UTF-8, and the glyph records its byte length.
    base::append_utf8(run.text, c);
    // Placed marks a glyph chosen here rather than by shaping the text.
    run.glyphs.push_back({0, 0, advance, 0, glyph, static_cast<uint32_t>(run.text.size()),
                          placed ? core::GlyphSource::Placed : core::GlyphSource::Shaped});
    run.font = font.data;
    run.size = size;
    return run;
}

namespace {

Layout glyph_box(const MathFont& font, uint16_t g, char32_t c, float size, bool placed = false) {
    const GlyphMetrics m = glyph_metrics(font, g, size);
    Layout l;
    l.width = m.advance;
    // Ascent and depth come from the ink, clamped at 0, not from the font's line metrics.
    l.ascent = std::max(m.y_max, 0.0f);
    l.depth = std::max(-m.y_min, 0.0f);
    l.draws.push_back(Draw{GlyphsShape{single_glyph_run(font, g, c, m.advance, size, placed)},
                           0, 0, std::nullopt});
    return l;
}

}  // namespace

std::optional<Layout> plain_glyph_box(const MathFont& font, char32_t c, bool italic,
                                      float size) {
    const auto g = font.glyph(c);
    // nullopt lets callers move on to the next face.
    if (!g) return std::nullopt;
    Layout l = glyph_box(font, *g, c, size);
    if (italic) {
        const GlyphMetrics m = glyph_metrics(font, *g, size);
        // Italic correction is how far the ink overhangs the advance.
        l.italic = std::max(m.x_max - m.advance, 0.0f);
    }
    return l;
}

Layout math_glyph_box(const Faces& f, char32_t c, float size, char32_t source) {
    // source is the character recorded in the run; it defaults to c and differs when c is a styled
    // substitute.
    if (source == 0) source = c;
    std::optional<uint16_t> g = f.math.glyph(c);
    const MathFont* font = &f.math;
    // The math face comes first, then STIX. When neither has c, glyph 0 of the math face is used.
    if (!g) {
        if (auto s = f.stix.glyph(c)) {
            g = s;
            font = &f.stix;
        }
    }
    const uint16_t id = g.value_or(0);
    Layout l = glyph_box(*font, id, source, size, source != c);
    if (font->face) {
        const float s = size / font->upem;
        l.italic = text::math_italics_funits(*font->face, id) * s;
    }
    // Edge glyph references are kept only for glyphs from the math face.
    if (font == &f.math) l.first_glyph = l.last_glyph = GlyphRef{id, size};
    return l;
}

namespace {

bool is_letter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x0391 && c <= 0x03A9) ||
           (c >= 0x03B1 && c <= 0x03C9) || c == 0x03D1 || c == 0x03D5 || c == 0x03D6 ||
           c == 0x03F0 || c == 0x03F1 || c == 0x03F5;
}

// Characters asked of the body fonts before the symbol and math faces.
bool in_body_set(char32_t c) {
    if (is_letter(c) || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '%': case '\'': case '(': case ')': case '+': case ',': case '.':
        case '/': case ':': case ';': case '<': case '=': case '>': case '?': case '[':
        case '\\': case ']': case '|': case 0x00AC: case 0x00B0: case 0x00B1: case 0x00B7:
        case 0x00D7: case 0x00F7: case 0x2026: case 0x2032: case 0x2033: case 0x2190:
        case 0x2192: case 0x2194: case 0x2202: case 0x2212: case 0x221E: case 0x2248:
        case 0x2260: case 0x2261: case 0x2264: case 0x2265:
            return true;
        default:
            return false;
    }
}

}  // namespace

Layout styled_glyph_box(const Faces& f, char32_t c, uint8_t code, float size) {
    // With the STIX set chosen, every character goes through the math faces with its styled form.
    if (f.stix_set) return math_glyph_box(f, styled_char(c, code), size, c);
    const bool letter = is_letter(c);
    // For blackboard and higher codes only letters are styled; other characters fall to the symbol
    // face.
    if (code >= FONT_BB) {
        if (letter) return math_glyph_box(f, styled_char(c, code), size, c);
    } else if (in_body_set(c)) {
        // Bold is explicit in bold codes, and comes from the requested weight for default, roman
        // and italic.
        const bool bold = code == FONT_BF || code == FONT_BFIT ||
                          ((code == FONT_DEFAULT || code == FONT_RM || code == FONT_IT) &&
                           f.want_bold);
        bool italic = false;
        if (letter) {
            const bool latin_or_small =
                (c < 0x80) || (c >= 0x03B1 && c <= 0x03C9);
            switch (code) {
                case FONT_DEFAULT:
                case FONT_IT: italic = latin_or_small; break;
                case FONT_RM: italic = f.want_italic; break;
                case FONT_BFIT: italic = true; break;
                default: italic = false;
            }
        }
        // Body face chosen by 2·bold + italic. If it lacks c, the symbol face and then the math
        // face are tried.
        if (auto box = plain_glyph_box(f.body[2 * bold + italic], c, italic, size)) return *box;
    }
    if (f.symbol.present())
        if (auto box = plain_glyph_box(f.symbol, c, false, size)) return *box;
    return math_glyph_box(f, styled_char(c, code), size, c);
}

Layout upright_run(const Faces& f, std::u32string_view text, float size) {
    Layout out;
    float pen = 0;
    bool first = true;
    // Each character is set roman and the pen advances by its width. The last character supplies
    // the edge glyph and italic correction.
    for (const char32_t c : text) {
        Layout box = styled_glyph_box(f, c, FONT_RM, size);
        out.ascent = std::max(out.ascent, box.ascent);
        out.depth = std::max(out.depth, box.depth);
        if (first) out.first_glyph = box.first_glyph;
        first = false;
        out.last_glyph = box.last_glyph;
        out.italic = box.italic;
        const float w = box.width;
        place(out, std::move(box), pen, 0);
        pen += w;
    }
    out.width = pen;
    return out;
}

Layout text_run(const Faces& f, std::string_view text, float size) {
    Layout out;
    const MathFont& face = f.body_face();
    // An absent body face gives an empty box.
    if (!face.present()) return out;
    // Shaped in one face without fallback; ascent and depth are the face's vertical metrics, not
    // the ink.
    core::GlyphRun run = text::shape_text(face.data, text, size);
    for (const auto& g : run.glyphs) out.width += g.advance;
    const text::VMetrics vm = text::font_vmetrics(face.data, size);
    out.ascent = vm.ascent;
    out.depth = vm.descent;
    out.draws.push_back(Draw{GlyphsShape{std::move(run)}, 0, 0, std::nullopt});
    return out;
}

const MathFont& symbol_face(const Faces& f, char32_t c) {
    // STIX is chosen only when the math face lacks c and STIX has it. Otherwise the math face is
    // returned even if it lacks c.
    if (!f.math.glyph(c) && f.stix.glyph(c)) return f.stix;
    return f.math;
}

}  // namespace math
