/*
 * Builds the table of fonts a scene's text uses. collect_fonts walks the nodes and gives each
 * distinct font buffer an entry the first time it appears, finding it through a cached last index
 * or through find. It marks each glyph id a run draws in a flag vector kept parallel to the
 * entries, then turns each vector into that entry's glyph list.
 */
#include "core/font_table.h"

#include "core/walk.h"

namespace core {

// Linear scan comparing buffer pointers, so two buffers with equal bytes still get separate
// entries.
int64_t FontTable::find(const void* buffer) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].font.bytes.get() == buffer) return static_cast<int64_t>(i);
    return -1;
}

FontTable collect_fonts(std::span<const Node> nodes) {
    FontTable table;
    std::vector<std::vector<bool>> used;  // per entry, one flag per glyph id
    int64_t last = -1;                    // runs of one label mostly share a buffer
    walk(
        nodes,
        [&](const Node& node) {
            const auto* text = std::get_if<TextNode>(&node);
            if (!text) return;
            for (const GlyphRun& run : text->runs) {
                const void* buffer = run.font.bytes.get();
                // Trying the previous entry first skips the scan when consecutive runs share a
                // buffer.
                int64_t k = last >= 0 && table.entries[size_t(last)].font.bytes.get() == buffer
                                ? last
                                : table.find(buffer);
                if (k < 0) {
                    k = static_cast<int64_t>(table.entries.size());
                    table.entries.push_back({run.font, {}});
                    // 65536 flags, one for each value a uint16_t glyph id can take.
                    used.emplace_back(65536, false);
                }
                last = k;
                std::vector<bool>& flags = used[size_t(k)];
                for (const PositionedGlyph& g : run.glyphs) flags[g.glyph_id] = true;
            }
        },
        [](const Group&) {});
    // Scanning ids upward yields ascending lists with no repeats; flags set by glyphs 7, 3, 7 give
    // {3, 7}.
    for (size_t k = 0; k < table.entries.size(); ++k)
        for (uint32_t gid = 0; gid < 65536; ++gid)
            if (used[k][gid]) table.entries[k].glyphs.push_back(static_cast<uint16_t>(gid));
    return table;
}

}  // namespace core
