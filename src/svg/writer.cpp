// The document walk: one pass over the scene appending to a body and a defs buffer.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <variant>

#include "base/numfmt.h"
#include "base/utf8.h"
#include "codec/codec.h"
#include "core/geometry.h"
#include "core/raster_size.h"
#include "core/walk.h"
#include "svg/svg.h"
#include "svg/text_p.h"
#include "text/text.h"

namespace svg {

namespace {

constexpr std::string_view SVG_NS = "http://www.w3.org/2000/svg";
constexpr std::string_view XLINK_NS = "http://www.w3.org/1999/xlink";

char* write_color(char* p, core::Color c) {
    static constexpr char HEX[] = "0123456789abcdef";
    *p++ = '#';
    for (const uint8_t v : {c.r, c.g, c.b}) {
        *p++ = HEX[v >> 4];
        *p++ = HEX[v & 15];
    }
    return p;
}

void append_color(std::string& out, core::Color c) {
    char s[7];
    out.append(s, write_color(s, c));
}

void append_alpha(std::string& out, uint8_t a) {
    core::append_fixed3(out, a / 255.0);
}

// ` name="a/255"` for a translucent colour; opaque is every opacity attribute's default.
void append_opacity(std::string& out, std::string_view name, uint8_t a) {
    if (a == 255) return;
    out += ' ';
    out += name;
    out += "=\"";
    append_alpha(out, a);
    out += '"';
}

void append_path_data(std::string& out, std::span<const core::PathSegment> segments) {
    const size_t start = out.size();
    // Each segment is written straight into the buffer: room for its letter and up to six
    // numbers with their separators is claimed first, the unused tail is given back.
    constexpr size_t ROOM = 2 + 6 * (core::FIXED3_MAX_CHARS + 1);
    for (const core::PathSegment& s : segments) {
        const size_t n = out.size();
        out.resize_and_overwrite(n + ROOM, [&](char* buf, size_t) {
            char* p = buf + n;
            const auto pt = [&](core::Point q) {
                p = core::write_fixed3(p, q.x);
                *p++ = ' ';
                p = core::write_fixed3(p, q.y);
                *p++ = ' ';
            };
            switch (s.kind) {
                case core::SegmentKind::Move:
                    *p++ = 'M';
                    pt(s.p);
                    break;
                case core::SegmentKind::Line:
                    *p++ = 'L';
                    pt(s.p);
                    break;
                case core::SegmentKind::Quad:
                    *p++ = 'Q';
                    pt(s.c1);
                    pt(s.p);
                    break;
                case core::SegmentKind::Cubic:
                    *p++ = 'C';
                    pt(s.c1);
                    pt(s.c2);
                    pt(s.p);
                    break;
                case core::SegmentKind::Close:
                    *p++ = 'Z';
                    *p++ = ' ';
                    break;
            }
            return size_t(p - buf);
        });
    }
    if (out.size() > start) out.pop_back();  // every piece ends with exactly one space
}

std::string make_id(std::string_view prefix, uint64_t n) {
    std::string id(prefix);
    id += std::to_string(n);
    return id;
}

using core::compose;
using core::is_identity;
using core::walk;

struct SvgWriter {
    std::string body;
    std::string defs;
    const FontTable& fonts;
    uint64_t clip_counter = 0;
    uint64_t marker_counter = 0;
    double dpi = 200;
    core::Affine current;             // enclosing transforms, used only to size embedded rasters
    std::vector<core::Affine> saved;  // transforms of the groups being written, outermost first

    // Glyphs drawn by outline: faces opened on first use (by font entry), and the number of
    // each (entry, glyph id)'s definition ("g<n>"), or NO_OUTLINE for a blank glyph.
    static constexpr uint64_t NO_OUTLINE = ~uint64_t{0};
    std::vector<std::optional<text::OutlineFace>> outline_faces;
    std::unordered_map<uint64_t, uint64_t> glyph_ids;
    uint64_t glyph_counter = 0;

    SvgWriter(const FontTable& f, double d) : fonts(f), dpi(d) {}

    // Appends one node; a group is opened here and closed by close_group once the walk has
    // written its children.
    void render_node(const core::Node& node) {
        std::visit([this](const auto& n) { write(n); }, node);
    }

    void close_group(const core::Group&) {
        current = saved.back();
        saved.pop_back();
        body += "</g>\n";
    }

    void stroke_fragment(const std::optional<core::Stroke>& stroke, bool with_dash) {
        if (!stroke) {
            body += " stroke=\"none\"";
            return;
        }
        body += " stroke=\"";
        append_color(body, stroke->color);
        body += "\" stroke-width=\"";
        core::append_fixed3(body, stroke->width);
        body += '"';
        append_opacity(body, "stroke-opacity", stroke->color.a);
        if (stroke->cap == core::CapStyle::Round) body += " stroke-linecap=\"round\"";
        if (stroke->cap == core::CapStyle::Square) body += " stroke-linecap=\"square\"";
        if (stroke->join == core::JoinStyle::Round) body += " stroke-linejoin=\"round\"";
        if (stroke->join == core::JoinStyle::Bevel) body += " stroke-linejoin=\"bevel\"";
        // A list the raster strokes solid is not written: viewers would repeat an odd list
        // twice over and draw what the PNG does not.
        if (with_dash && stroke->dash && core::dash_is_usable(*stroke->dash)) {
            body += " stroke-dasharray=\"";
            for (size_t i = 0; i < stroke->dash->size(); ++i) {
                if (i > 0) body += ',';
                core::append_fixed3(body, (*stroke->dash)[i]);
            }
            body += '"';
        }
    }

    void write(const core::Group& g) {
        body += "<g";
        if (!is_identity(g.transform)) {
            const core::Affine& t = g.transform;
            body += " transform=\"matrix(";
            for (double v : {t.a, t.b, t.c, t.d, t.e, t.f}) {
                core::append_fixed3(body, v);
                body += ',';
            }
            body.back() = ')';
            body += '"';
        }
        if (g.opacity < 1.0f) {
            body += " opacity=\"";
            core::append_fixed3(body, g.opacity);
            body += '"';
        }
        if (g.clip) {
            const std::string id = make_id("clip", clip_counter++);
            defs += "<clipPath id=\"";
            defs += id;
            defs += "\" clipPathUnits=\"userSpaceOnUse\"><path d=\"";
            append_path_data(defs, g.clip->path);
            defs += '"';
            if (g.clip->fill_rule == core::FillRule::EvenOdd) defs += " clip-rule=\"evenodd\"";
            defs += "/></clipPath>\n";
            body += " clip-path=\"url(#";
            body += id;
            body += ")\"";
        }
        body += ">\n";
        saved.push_back(current);
        current = compose(current, g.transform);
    }

    void write(const core::PathNode& p) {
        body += "<path d=\"";
        append_path_data(body, p.path);
        body += "\" fill=\"";
        if (p.fill)
            append_color(body, *p.fill);
        else
            body += "none";
        body += '"';
        if (p.fill) append_opacity(body, "fill-opacity", p.fill->a);
        if (p.fill_rule == core::FillRule::EvenOdd) body += " fill-rule=\"evenodd\"";
        stroke_fragment(p.stroke, true);
        body += "/>\n";
    }

    void write(const core::TextNode& t) {
        for (const core::GlyphRun& run : t.runs) {
            if (run.glyphs.empty()) continue;
            std::vector<bool> outline;
            const std::vector<CharPlace> chars = place_characters(run, outline);
            if (!chars.empty()) write_text_element(t, run, chars);
            for (size_t i = 0; i < run.glyphs.size(); ++i)
                if (outline[i]) write_glyph_outline(t, run, run.glyphs[i]);
        }
    }

    // The run's text with one position per character, so the viewer lays it out again exactly
    // where the glyphs are, whichever way the run goes.
    void write_text_element(const core::TextNode& t, const core::GlyphRun& run,
                            const std::vector<CharPlace>& chars) {
        const TextFlow flow = text_flow(run, chars);
        if (flow == TextFlow::PerCharacter) {
            body += "<text x=\"";
            for (const CharPlace& c : chars) {
                core::append_fixed3(body, t.x + double(c.x));
                body += ' ';
            }
            body.back() = '"';
            body += " y=\"";
            for (const CharPlace& c : chars) {
                core::append_fixed3(body, t.y + double(c.y));
                body += ' ';
            }
            body.back() = '"';
        } else {
            // One chunk from the run's start (its right end when it runs right to left), laid
            // out by the viewer in the shaper's direction with no reordering of its own.
            const core::PositionedGlyph& first = run.glyphs.front();
            const core::PositionedGlyph& last = run.glyphs.back();
            const bool rtl = flow == TextFlow::RightToLeft;
            body += "<text x=\"";
            core::append_fixed3(body, t.x + (rtl ? double(last.x) + last.advance : double(first.x)));
            body += "\" y=\"";
            core::append_fixed3(body, t.y + double(first.y));
            body += rtl ? "\" direction=\"rtl\"" : "\" direction=\"ltr\"";
            body += " unicode-bidi=\"bidi-override\"";
        }
        body += " font-family=\"'VantreloFont";
        // collect_fonts saw every run, so the entry exists.
        body += std::to_string(std::max<int64_t>(fonts.find(run.font.bytes.get()), 0));
        body += "', sans-serif\" font-size=\"";
        core::append_shortest(body, run.size);
        body += "\" fill=\"";
        append_color(body, t.color);
        body += '"';
        append_opacity(body, "opacity", t.color.a);
        body += " xml:space=\"preserve\">";
        // Characters drawn by outlines stay in the text, invisible, so the text still selects
        // and copies as its source.
        size_t c = 0, offset = 0;
        const std::string_view text = run.text;
        base::Utf8Iter it(text);
        while (c < chars.size()) {
            const bool hidden = chars[c].hidden;
            const size_t begin = offset;
            while (c < chars.size() && chars[c].hidden == hidden) {
                offset += it.length();
                it.next();
                ++c;
            }
            if (hidden) body += "<tspan fill-opacity=\"0\">";
            append_escaped_text(body, text.substr(begin, offset - begin));
            if (hidden) body += "</tspan>";
        }
        body += "</text>\n";
    }

    // A glyph the viewer would not draw from the text: its outline, defined once per face and
    // glyph, placed like the raster renderer places it.
    void write_glyph_outline(const core::TextNode& t, const core::GlyphRun& run,
                             const core::PositionedGlyph& g) {
        const int64_t font = std::max<int64_t>(fonts.find(run.font.bytes.get()), 0);
        if (size_t(font) >= outline_faces.size()) outline_faces.resize(size_t(font) + 1);
        auto& face = outline_faces[size_t(font)];
        if (!face) face = text::open_outline_face(run.font);
        const uint64_t key = uint64_t(font) << 16 | g.glyph_id;
        auto [slot, fresh] = glyph_ids.try_emplace(key, glyph_ids.size());
        if (fresh) {
            const core::Path path = text::glyph_outline(*face, g.glyph_id);
            if (path.empty()) {
                slot->second = NO_OUTLINE;
            } else {
                slot->second = glyph_counter++;
                defs += "<path id=\"g";
                defs += std::to_string(slot->second);
                defs += "\" d=\"";
                append_path_data(defs, path);
                defs += "\"/>\n";
            }
        }
        if (slot->second == NO_OUTLINE) return;
        body += "<use xlink:href=\"#g";
        body += std::to_string(slot->second);
        body += "\" transform=\"translate(";
        core::append_fixed3(body, t.x + double(g.x));
        body += ' ';
        core::append_fixed3(body, t.y + double(g.y));
        // Font units to points: the scale needs every digit (20 pt over 2048 units is 0.009765625).
        const double k = double(run.size) / face->units_per_em;
        body += ") scale(";
        core::append_shortest(body, k);
        body += ' ';
        core::append_shortest(body, -k);
        body += ")\" fill=\"";
        append_color(body, t.color);
        body += '"';
        append_opacity(body, "fill-opacity", t.color.a);
        body += "/>\n";
    }

    void write(const core::ImageNode& im) {
        const auto raster = core::prepare_embedded_raster(im, current, dpi);
        if (!raster) return;
        const core::ImageData& px = raster->pixels;
        auto png = codec::encode_png(*px.rgba, px.width, px.height, std::nullopt);
        if (!png) return;
        const double x = raster->x, y = raster->y, w = raster->w, h = raster->h;
        body += "<image x=\"";
        core::append_fixed3(body, x);
        body += "\" y=\"";
        core::append_fixed3(body, y);
        body += "\" width=\"";
        core::append_fixed3(body, w);
        body += "\" height=\"";
        core::append_fixed3(body, h);
        body += "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,";
        append_base64(body, *png);
        body += "\"/>\n";
    }

    void write(const core::MarkersNode& m) {
        if (m.positions.empty()) return;
        const std::string id = make_id("m", marker_counter++);
        defs += "<path id=\"";
        defs += id;
        defs += "\" d=\"";
        append_path_data(defs, m.marker);
        defs += "\"/>\n";
        body += "<g";
        if (m.fill) {
            body += " fill=\"";
            append_color(body, *m.fill);
            body += '"';
            // With per-copy colours every copy writes its own fill; an opacity on the group
            // would be inherited by the opaque copies, which write none.
            if (!m.colors) append_opacity(body, "fill-opacity", m.fill->a);
        } else {
            body += " fill=\"none\"";
        }
        if (m.fill_rule == core::FillRule::EvenOdd) body += " fill-rule=\"evenodd\"";
        stroke_fragment(m.stroke, false);
        body += ">\n";
        std::string use = "<use xlink:href=\"#";
        use += id;
        use += "\" x=\"";
        const size_t count = m.positions.size();
        // One short line per copy, written straight into the buffer (room for the two numbers,
        // an optional colour and opacity, and the fixed text).
        const size_t room = use.size() + 2 * core::FIXED3_MAX_CHARS + 64;
        for (size_t i = 0; i < count; ++i) {
            const size_t n = body.size();
            body.resize_and_overwrite(n + room, [&](char* buf, size_t) {
                char* p = std::copy(use.begin(), use.end(), buf + n);
                p = core::write_fixed3(p, m.positions[i].x);
                p = std::copy_n("\" y=\"", 5, p);
                p = core::write_fixed3(p, m.positions[i].y);
                *p++ = '"';
                if (m.colors && i >= m.colors->size()) {
                    // Past the end of the colour list a copy is drawn unfilled (stroke only).
                    p = std::copy_n(" fill=\"none\"", 12, p);
                } else if (m.colors) {
                    const core::Color c = (*m.colors)[i];
                    p = std::copy_n(" fill=\"", 7, p);
                    p = write_color(p, c);
                    *p++ = '"';
                    if (c.a != 255) {
                        p = std::copy_n(" fill-opacity=\"", 15, p);
                        p = core::write_fixed3(p, c.a / 255.0);
                        *p++ = '"';
                    }
                }
                return size_t(std::copy_n("/>\n", 3, p) - buf);
            });
        }
        body += "</g>\n";
    }
};

// A generous guess at the body's length, so that a large document is not copied again and again
// while its buffer grows. Untouched reserved pages cost nothing.
size_t estimate_body(std::span<const core::Node> nodes) {
    size_t n = 0;
    const auto node_size = [](const auto& k) -> size_t {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, core::PathNode>) {
            return 160 + 20 * k.path.size();
        } else if constexpr (std::is_same_v<K, core::MarkersNode>) {
            return 160 + (k.colors ? 64 : 40) * k.positions.size();
        } else if constexpr (std::is_same_v<K, core::TextNode>) {
            size_t t = 0;
            for (const auto& r : k.runs) t += 160 + 20 * r.glyphs.size() + r.text.size();
            return t;
        } else if constexpr (std::is_same_v<K, core::Group>) {
            return 120;
        } else {
            return 200;  // images grow the buffer themselves
        }
    };
    walk(
        nodes, [&](const core::Node& node) { n += std::visit(node_size, node); },
        [](const core::Group&) {});
    return n;
}

}  // namespace

std::string path_data(std::span<const core::PathSegment> segments) {
    std::string out;
    append_path_data(out, segments);
    return out;
}

std::string write_svg(const core::Scene& scene, double dpi) {
    FontTable fonts;
    collect_fonts(scene.nodes, fonts);
    SvgWriter w{fonts, dpi};
    w.body.reserve(estimate_body(scene.nodes));
    walk(
        scene.nodes, [&](const core::Node& node) { w.render_node(node); },
        [&](const core::Group& g) { w.close_group(g); });

    std::string doc;
    doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"";
    doc += SVG_NS;
    doc += "\" xmlns:xlink=\"";
    doc += XLINK_NS;
    doc += "\" width=\"";
    core::append_shortest(doc, scene.width);
    doc += "pt\" height=\"";
    core::append_shortest(doc, scene.height);
    doc += "pt\" viewBox=\"0 0 ";
    core::append_shortest(doc, scene.width);
    doc += ' ';
    core::append_shortest(doc, scene.height);
    doc += "\">\n";
    if (!fonts.css.empty() || !w.defs.empty()) {
        doc += "<defs>";
        if (!fonts.css.empty()) {
            doc += "<style>\n";
            doc += fonts.css;
            doc += "</style>";
        }
        doc += w.defs;
        doc += "</defs>\n";
    }
    // The body is by far the largest part: slide it along in its own buffer rather than copy it.
    std::string out = std::move(w.body);
    out.insert(0, doc);
    out += "</svg>\n";
    return out;
}

}  // namespace svg
