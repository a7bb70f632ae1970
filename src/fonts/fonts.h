// The font registry: which face every piece of text is set in. Embedded faces, the host's
// installed faces, the preferred body families with their resolved-face cache, the fallback faces
// and the math font set. Renderers never come here: they draw the FontData stored in each run.
//
// Process-wide state and its guards (each created on first use):
//   SANS_SERIF     preferred family list        mutex
//   BODY_CACHE     FaceStyle -> ResolvedFace    mutex; taken BEFORE SANS_SERIF, never after
//   MATH_FONTSET   "stix" flag                  mutex, held only to read or write the flag
//   FALLBACK_FACES fallback face list           one-time initialisation
//   host database, embedded faces               one-time initialisation
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace fonts {

// The key of a body face. Styles are always visited regular, bold, italic, bold italic.
struct FaceStyle {
    bool bold = false;
    bool italic = false;
    friend bool operator==(const FaceStyle&, const FaceStyle&) = default;
};

inline constexpr std::array<FaceStyle, 4> FACE_STYLES = {
    FaceStyle{false, false}, FaceStyle{true, false}, FaceStyle{false, true}, FaceStyle{true, true}};

struct ResolvedFace {
    std::string family;           // first family name the database records for the face
    std::string postscript_name;  // as the database records it
    core::FontData font;          // owned copy of the file and the face's index in it
};

// What the math engine receives; built per call, shares every buffer.
struct MathFonts {
    core::FontData regular, italic, bold, bold_italic;
    std::vector<core::FontData> fallbacks;
    core::FontData symbols;              // the embedded DejaVu Sans subset
    std::optional<core::FontData> stix;  // only under the "sans" set
    core::FontData math;
    bool want_bold = false, want_italic = false;
    bool stix_set = false;
};

// Embedded faces, each copied once into a shared buffer on first use.
core::FontData embedded_body_face(FaceStyle style);
core::FontData fira_math_font();
core::FontData stix_math_font();
core::FontData math_symbol_font();
// The active math face: STIX Two Math under "stix", Fira Math under "sans".
core::FontData math_font();

// "Arial", "Helvetica", "Liberation Sans".
std::vector<std::string> default_sans_serif();

// First family of `families` the host has (CSS matching inside the family), else the embedded
// Liberation Sans face of the style. Never fails.
ResolvedFace resolve_from_host(const std::vector<std::string>& families, bool bold, bool italic);

// The cached resolution of one body style under the current preferred list.
ResolvedFace resolve_body(bool bold, bool italic);
// Regular, bold, italic, bold italic.
std::array<core::FontData, 4> body_faces();
// Built once: the math face active at that moment, then every fallback family the host has.
const std::vector<core::FontData>& fallback_faces();

// A `font` selector: exactly "math" is the math face; anything else a body face, bold when it
// contains "bold", italic when it contains "italic" or "oblique" (case-sensitive).
core::FontData font_for_kind(std::string_view kind);
FaceStyle style_for_kind(std::string_view kind);

MathFonts math_fonts(const std::array<core::FontData, 4>& body, const core::FontData& math,
                     std::string_view kind);

// The preferred list as stored, or the default when none is.
std::vector<std::string> get_sans_serif();
// Stores the list (empty: back to the default) and drops every resolved body face.
void set_sans_serif(std::vector<std::string> families);

bool mathtext_fontset_is_stix();
void set_mathtext_fontset_stix(bool stix);

}  // namespace fonts
