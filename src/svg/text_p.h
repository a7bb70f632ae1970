// How a glyph run becomes a text element: the viewer lays the run's text out again with the
// embedded font, so positions are attached to characters, in logical order.
#pragma once

#include <vector>

#include "core/scene.h"

namespace svg {

// One character of a run's text (as the escaping reads it: a well-formed character or one
// maximal ill-formed subpart).
struct CharPlace {
    float x = 0, y = 0;   // origin of the leftmost glyph of its cluster, relative to the node
    bool hidden = false;  // drawn by outlines (or by nothing): kept in the text, invisible
};

// Characters in logical order with the glyph positions the viewer must use. A character is
// hidden when a glyph of its cluster is Placed (laying the text out would not draw it) or no
// glyph covers it; `outline[i]` then says glyph i must be drawn by its outline: Placed glyphs,
// glyphs without text and every glyph of a hidden character's cluster.
std::vector<CharPlace> place_characters(const core::GlyphRun& run, std::vector<bool>& outline);

// How the viewer must place a run's characters. Each absolutely placed character starts a new
// text chunk, which viewers shape apart: Arabic letters then lose their joining. Runs that hold
// right-to-left text and only shaped glyphs are therefore written as one chunk, in the
// direction they were shaped in with bidi reordering overridden, as the shaper laid them out;
// every other run keeps one position per character.
enum class TextFlow { PerCharacter, LeftToRight, RightToLeft };
TextFlow text_flow(const core::GlyphRun& run, const std::vector<CharPlace>& chars);

}  // namespace svg
