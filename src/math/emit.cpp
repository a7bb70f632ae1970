// Whole labels: text segments shaped with fallback, math segments typeset, all on one baseline;
// and the finished layout as scene nodes.
#include <algorithm>

#include "math/parser_p.h"
#include "text/text.h"

namespace math {

// An empty string returns an empty box without shaping.
Layout shaped_text_layout(const core::FontData& face, std::span<const core::FontData> fallbacks,
                          std::string_view text, float size) {
    Layout out;
    if (text.empty()) return out;
    // Fallback may split the text into runs in different fonts; the width sums their advances, and
    // ascent and depth take the largest of their fonts' vertical metrics.
    for (core::GlyphRun& run : text::shape_with_fallback(face, fallbacks, text, size)) {
        for (const auto& g : run.glyphs) out.width += g.advance;
        const text::VMetrics vm = text::font_vmetrics(run.font, size);
        out.ascent = std::max(out.ascent, vm.ascent);
        out.depth = std::max(out.depth, vm.descent);
        // Every run is drawn at the box's origin.
        out.draws.push_back(Draw{GlyphsShape{std::move(run)}, 0, 0, std::nullopt});
    }
    return out;
}

namespace {

const core::FontData& body_face(const fonts::MathFonts& m) {
    // Same 2·bold + italic order as the body list in `open_faces`.
    switch (2 * m.want_bold + m.want_italic) {
        case 0: return m.regular;
        case 1: return m.italic;
        case 2: return m.bold;
        default: return m.bold_italic;
    }
}

// Runs the engine over every math segment; text segments go to `on_text`.
template <class OnText, class OnMath>
void each_segment(const fonts::MathFonts& m, std::string_view text, float size, OnText on_text,
                  OnMath on_math) {
    // Faces are opened once per label and shared by every math segment.
    const Faces faces = open_faces(m);
    for (Segment& seg : split_segments(text)) {
        if (seg.text.empty()) continue;
        if (!seg.is_math) {
            on_text(seg.text);
            continue;
        }
        // Each math segment gets its own engine over its decoded text, parsed end to end and
        // assembled at the label's size. The engine goes to `on_math` alongside the layout so its
        // unknown names can be read.
        Engine engine(faces, decode(seg.text));
        std::vector<Item> items = engine.parse_items(0, engine.size(), State{0, 0, false, size, 0});
        on_math(assemble(items, 0, size), engine);
    }
}

bool typesets_math(const fonts::MathFonts& m, std::string_view text) {
    // Without a '$' or a math face that opens, the whole label is plain shaped text.
    return text.find('$') != std::string_view::npos && text::open_math_face(m.math).has_value();
}

}  // namespace

Layout build_layout(const fonts::MathFonts& m, std::string_view text, float size) {
    const core::FontData& body = body_face(m);
    if (!typesets_math(m, text)) return shaped_text_layout(body, m.fallbacks, text, size);
    std::vector<Layout> parts;
    each_segment(
        m, text, size,
        [&](const std::string& t) { parts.push_back(shaped_text_layout(body, m.fallbacks, t, size)); },
        [&](Layout&& l, const Engine&) { parts.push_back(std::move(l)); });
    // A single segment is returned as it is.
    if (parts.size() == 1) return std::move(parts[0]);
    Layout out;
    // Segments follow one another on a shared baseline. The first glyph comes from the first
    // segment, while the last glyph and italic correction come from the last.
    for (size_t i = 0; i < parts.size(); ++i) {
        Layout& p = parts[i];
        out.ascent = std::max(out.ascent, p.ascent);
        out.depth = std::max(out.depth, p.depth);
        if (i == 0) out.first_glyph = p.first_glyph;
        out.last_glyph = p.last_glyph;
        out.italic = p.italic;
        const float w = p.width;
        place(out, std::move(p), out.width, 0);
        out.width += w;
    }
    return out;
}

std::vector<std::string> unknown_commands(const fonts::MathFonts& m, std::string_view text,
                                          float size) {
    std::vector<std::string> out;
    if (!typesets_math(m, text)) return out;
    // The full typesetting runs only to collect each engine's unknown names; text segments are
    // ignored.
    each_segment(
        m, text, size, [](const std::string&) {},
        [&](Layout&&, const Engine& e) {
            out.insert(out.end(), e.unknown().begin(), e.unknown().end());
        });
    return out;
}

std::vector<core::Node> layout_nodes(const Layout& layout, double x, double y, core::Color color) {
    const float xf = static_cast<float>(x), yf = static_cast<float>(y);
    std::vector<core::Node> nodes;
    nodes.reserve(layout.draws.size());
    for (const Draw& d : layout.draws) {
        // A draw's own colour wins over the label's colour.
        const core::Color c = d.color.value_or(color);
        const float ox = xf + d.dx, oy = yf + d.dy;
        const auto moved = [&](const core::Path& path) {
            core::Path p = path;
            for (core::PathSegment& seg : p)
                for (core::Point* pt : {&seg.c1, &seg.c2, &seg.p})
                    if (seg.kind != core::SegmentKind::Close) *pt = {pt->x + ox, pt->y + oy};
            return p;
        };
        if (const auto* g = std::get_if<GlyphsShape>(&d.shape)) {
            // Glyph runs become text nodes placed at the draw's offset.
            core::TextNode node;
            node.runs = {g->run};
            node.x = ox;
            node.y = oy;
            node.color = c;
            nodes.emplace_back(std::move(node));
        } else if (const auto* fill = std::get_if<FillShape>(&d.shape)) {
            core::PathNode node;
            node.path = moved(fill->path);
            node.fill = c;
            nodes.emplace_back(std::move(node));
        } else if (const auto* stroke = std::get_if<StrokeShape>(&d.shape)) {
            core::PathNode node;
            node.path = moved(stroke->path);
            core::Stroke s;
            s.width = stroke->width;
            s.color = c;
            // Strokes use round caps and joins.
            s.cap = core::CapStyle::Round;
            s.join = core::JoinStyle::Round;
            node.stroke = s;
            nodes.emplace_back(std::move(node));
        }
    }
    return nodes;
}

}  // namespace math
