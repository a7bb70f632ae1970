// The built-in tables, generated at build time from data/*.tsv by gen_tables.py.
#pragma once

#include <cstdint>
#include <string_view>

#include "color/color.h"

namespace color::tables {

struct ColormapEntry {
    std::string_view name;
    uint32_t offset;  // byte offset of the 768-byte table in COLORMAP_BLOB
    Category category;
};

struct PaletteEntry {
    std::string_view name;
    uint32_t offset;  // byte offset in PALETTE_BLOB
    uint32_t count;   // colours
};

inline constexpr size_t COLORMAP_COUNT = 127;
inline constexpr size_t TABLE_BYTES = 768;
inline constexpr size_t BLOB_BYTES = 122 * TABLE_BYTES;
inline constexpr size_t PALETTE_COUNT = 25;

extern const uint8_t COLORMAP_BLOB[BLOB_BYTES];
extern const ColormapEntry COLORMAPS[COLORMAP_COUNT];  // ascending byte order of name
extern const uint8_t PALETTE_BLOB[];
extern const PaletteEntry PALETTES[PALETTE_COUNT];  // list_palettes order

}  // namespace color::tables
