// SVG output: one self-contained SVG 1.1 document per scene, in points, with real text elements
// drawn by the scene's own font files (embedded as base64 in a style sheet), marker shapes written
// once and instanced with <use>, and images embedded as base64 PNG sized for `dpi`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/font_table.h"
#include "core/scene.h"

namespace svg {

// The whole document. Cannot fail: nodes that cannot be written (an image with an empty pixel
// grid or a buffer of the wrong length) are left out. Touches no process-wide state.
std::string write_svg(const core::Scene& scene, double dpi);

// Fonts embedded in one document (the scene's font table): family n is "VantreloFont<n>".
struct FontTable {
    core::FontTable fonts;
    std::string css;  // one @font-face rule per entry

    // Index of the entry for this buffer, or -1.
    int64_t find(const void* buffer) const { return fonts.find(buffer); }
};

// The scene's fonts (every run's, runs without glyphs too) and their style sheet.
void collect_fonts(std::span<const core::Node> nodes, FontTable& fonts);

// The `d` attribute of a path: "M0.000 0.000 L10.000 0.000 Z"; empty for no segments.
std::string path_data(std::span<const core::PathSegment> segments);

// RFC 4648 base64 with padding, no line breaks.
void append_base64(std::string& out, std::span<const uint8_t> data);

// Text content for an element: & < > " escaped; anything XML 1.0 cannot carry at all (control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF, bytes that are not
// UTF-8) becomes U+FFFD, one per character, so the document always parses and the listed glyph
// positions stay aligned with the characters.
void append_escaped_text(std::string& out, std::string_view text);

}  // namespace svg
