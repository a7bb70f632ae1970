// Lookups over the generated constant tables: no state, safe from any thread.
#include <algorithm>

#include "color/color.h"
#include "color/tables_p.h"

namespace color {

namespace {

using tables::COLORMAPS;
using tables::PALETTES;

// The position in this array is cast to Category in list_colormaps, so the order must follow the
// enum's numbering.
constexpr std::string_view CATEGORY_NAMES[] = {"perceptually_uniform", "sequential", "diverging",
                                               "cyclic", "miscellaneous"};

// A linear scan that returns the first entry whose name matches exactly, or nullptr when no entry
// matches.
const tables::ColormapEntry* find_colormap(std::string_view name) {
    const auto* end = COLORMAPS + tables::COLORMAP_COUNT;
    const auto* it = std::find_if(COLORMAPS, end, [&](const auto& e) { return e.name == name; });
    return it == end ? nullptr : it;
}

// Reads 256 entries of three bytes (R, G, B) starting at `offset`, so the offset must leave 768
// bytes in COLORMAP_BLOB.
Table table_at(uint32_t offset) {
    Table t;
    const uint8_t* p = tables::COLORMAP_BLOB + offset;
    for (size_t i = 0; i < TABLE_SIZE; ++i) t[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
    return t;
}

}  // namespace

// The exact name is tried first, so a built-in map whose own name ends in "_r" is returned as
// stored. For "viridis_r" with no such entry, the table of "viridis" is returned reversed, so its
// entry 0 becomes entry 255.
std::optional<Table> colormap_table(std::string_view name) {
    if (const auto* e = find_colormap(name)) return table_at(e->offset);
    // Only one suffix is stripped, so "viridis_r_r" is unknown.
    if (name.size() >= 2 && name.ends_with("_r")) {
        if (const auto* e = find_colormap(name.substr(0, name.size() - 2))) {
            Table t = table_at(e->offset);
            std::reverse(t.begin(), t.end());
            return t;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> list_colormaps(std::optional<std::string_view> category) {
    std::optional<Category> want;
    if (category) {
        // A category name that is not in the list yields an empty list, not every colormap.
        const auto* it = std::find(std::begin(CATEGORY_NAMES), std::end(CATEGORY_NAMES), *category);
        if (it == std::end(CATEGORY_NAMES)) return {};
        want = static_cast<Category>(it - std::begin(CATEGORY_NAMES));
    }
    std::vector<std::string_view> out;
    // The output keeps the order of COLORMAPS.
    for (const auto& e : COLORMAPS)
        if (!want || e.category == *want) out.push_back(e.name);
    return out;
}

std::vector<std::string_view> list_palettes() {
    std::vector<std::string_view> out;
    for (const auto& p : PALETTES) out.push_back(p.name);
    return out;
}

// Returns the first palette with a matching name, as `count` colours of three bytes each read from
// its offset, or nullopt when no name matches.
std::optional<std::vector<Rgb>> categorical_palette(std::string_view name) {
    for (const auto& p : PALETTES) {
        if (p.name != name) continue;
        std::vector<Rgb> out(p.count);
        const uint8_t* q = tables::PALETTE_BLOB + p.offset;
        for (size_t i = 0; i < p.count; ++i) out[i] = {q[3 * i], q[3 * i + 1], q[3 * i + 2]};
        return out;
    }
    return std::nullopt;
}

}  // namespace color
