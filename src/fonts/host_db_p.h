// The host font database: one record per installed face (plus the embedded body faces), and CSS
// font matching inside one family.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace fonts {

enum class Slant : uint8_t { Normal, Italic, Oblique };

// The properties CSS matching looks at.
struct FaceProps {
    int weight = 400;   // CSS weight 1..1000
    int stretch = 100;  // width in percent of normal (CSS font-stretch)
    Slant slant = Slant::Normal;
};

struct FaceRecord {
    std::vector<std::string> families;  // as the font names them, preferred name first
    std::string postscript_name;        // empty when the font records none
    std::string path;                   // file faces
    core::SharedBytes memory;           // in-memory faces (path empty)
    uint32_t index = 0;                 // face index in the file
    FaceProps props;
};

struct FontDb {
    std::vector<FaceRecord> faces;
};

// Built once, on first use: the faces the host configuration lists (or the fixed directories
// when there is no usable configuration), then the four embedded Liberation Sans faces.
const FontDb& font_db();

// Index into `faces` of the best match for `want` by the CSS Fonts 3 matching rules (stretch,
// then style, then weight); ties go to the earlier face. Nothing for an empty list.
std::optional<size_t> css_best_match(std::span<const FaceProps> faces, FaceProps want);

// The best face of the family named exactly `family`; nullptr when no face has that name.
const FaceRecord* query_family(const FontDb& db, std::string_view family, FaceProps want);

// An owned copy of the face's file and its index, or nothing when the file cannot be opened,
// mapped or parsed as a font with glyphs.
std::optional<core::FontData> load_face(const FaceRecord& face);

// True when HarfBuzz finds a face with at least one glyph at `index` of `bytes`.
bool parses_as_face(const core::SharedBytes& bytes, uint32_t index);

}  // namespace fonts
