// The fonts a scene draws with, as the vector writers embed them: one entry per shared font
// buffer (its identity, not its contents or face index), in order of first use in paint order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/scene.h"

namespace core {

struct FontEntry {
    FontData font;                 // as the first run that brought the buffer in
    std::vector<uint16_t> glyphs;  // every glyph id drawn from the buffer, ascending, once each
};

struct FontTable {
    std::vector<FontEntry> entries;

    // Index of the entry for this buffer, or -1.
    int64_t find(const void* buffer) const;
};

// Walks the nodes depth-first in paint order; runs without glyphs bring their font in too.
FontTable collect_fonts(std::span<const Node> nodes);

}  // namespace core
