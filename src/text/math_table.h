// The OpenType MATH table of one face as plain records in font units: constants, italics
// corrections, top-accent attachment, cut-in kerns, vertical variants and glyph assemblies, plus
// the per-glyph metrics the math engine needs. HarfBuzz stays behind this header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/scene.h"
#include "text/text.h"

namespace text {

// The MathConstants fields in table order (the same order HarfBuzz numbers them).
enum class MathConstant : uint8_t {
    ScriptPercentScaleDown,
    ScriptScriptPercentScaleDown,
    DelimitedSubFormulaMinHeight,
    DisplayOperatorMinHeight,
    MathLeading,
    AxisHeight,
    AccentBaseHeight,
    FlattenedAccentBaseHeight,
    SubscriptShiftDown,
    SubscriptTopMax,
    SubscriptBaselineDropMin,
    SuperscriptShiftUp,
    SuperscriptShiftUpCramped,
    SuperscriptBottomMin,
    SuperscriptBaselineDropMax,
    SubSuperscriptGapMin,
    SuperscriptBottomMaxWithSubscript,
    SpaceAfterScript,
    UpperLimitGapMin,
    UpperLimitBaselineRiseMin,
    LowerLimitGapMin,
    LowerLimitBaselineDropMin,
    StackTopShiftUp,
    StackTopDisplayStyleShiftUp,
    StackBottomShiftDown,
    StackBottomDisplayStyleShiftDown,
    StackGapMin,
    StackDisplayStyleGapMin,
    StretchStackTopShiftUp,
    StretchStackBottomShiftDown,
    StretchStackGapAboveMin,
    StretchStackGapBelowMin,
    FractionNumeratorShiftUp,
    FractionNumeratorDisplayStyleShiftUp,
    FractionDenominatorShiftDown,
    FractionDenominatorDisplayStyleShiftDown,
    FractionNumeratorGapMin,
    FractionNumDisplayStyleGapMin,
    FractionRuleThickness,
    FractionDenominatorGapMin,
    FractionDenomDisplayStyleGapMin,
    SkewedFractionHorizontalGap,
    SkewedFractionVerticalGap,
    OverbarVerticalGap,
    OverbarRuleThickness,
    OverbarExtraAscender,
    UnderbarVerticalGap,
    UnderbarRuleThickness,
    UnderbarExtraDescender,
    RadicalVerticalGap,
    RadicalDisplayStyleVerticalGap,
    RadicalRuleThickness,
    RadicalExtraAscender,
    RadicalKernBeforeDegree,
    RadicalKernAfterDegree,
    RadicalDegreeBottomRaisePercent,
};
inline constexpr size_t MATH_CONSTANT_COUNT = 56;

// Cut-in kern corners, in the order of the MathKernInfoRecord.
enum class MathCorner : uint8_t { TopRight, TopLeft, BottomRight, BottomLeft };

struct MathVariant {
    uint16_t glyph = 0;
    float advance_funits = 0;  // height of the variant
};

struct MathPart {
    uint16_t glyph = 0;
    float start_connector_funits = 0, end_connector_funits = 0, full_advance_funits = 0;
    bool extender = false;
};

// Parts bottom to top, as the table lists them for vertical assemblies.
struct MathAssembly {
    std::vector<MathPart> parts;
    float italics_funits = 0;
};

// One parsed face with its MATH constants read once.
struct MathFace {
    OutlineFace outline;
    bool has_math = false;  // the face carries a MATH table HarfBuzz accepts
    // Raw values in font units (percent for the two scale-downs and the degree raise); 0 for a
    // field beyond the end of the face's constants table.
    std::array<int16_t, MATH_CONSTANT_COUNT> constants{};
    float min_connector_overlap_funits = 0;  // vertical
};

// Nothing when the bytes hold no face with glyphs. Faces come from the per-thread handle cache.
std::optional<MathFace> open_math_face(const core::FontData& face);

inline float constant(const MathFace& f, MathConstant c) {
    return f.constants[static_cast<size_t>(c)];
}

// The glyph the Unicode character map gives for c; nothing when unmapped (or mapped to 0).
std::optional<uint16_t> nominal_glyph(const MathFace& f, char32_t c);
float glyph_advance_funits(const MathFace& f, uint16_t glyph);
float math_italics_funits(const MathFace& f, uint16_t glyph);
// Half the advance when the glyph has no top-accent attachment record.
float math_top_accent_funits(const MathFace& f, uint16_t glyph);
float math_kern_funits(const MathFace& f, uint16_t glyph, MathCorner corner,
                       float height_funits);
// Smallest first; empty for a glyph without a vertical construction.
std::vector<MathVariant> math_vertical_variants(const MathFace& f, uint16_t glyph);
// Empty parts for a glyph without a vertical assembly.
MathAssembly math_vertical_assembly(const MathFace& f, uint16_t glyph);

}  // namespace text
