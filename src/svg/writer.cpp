// The document walk: one pass over the scene appending to a body and a defs buffer.
#include <algorithm>
#include <cmath>
#include <variant>

#include "core/numfmt.h"
#include "core/raster_size.h"
#include "raster/raster.h"
#include "svg/svg.h"

namespace svg {

namespace {

constexpr std::string_view SVG_NS = "http://www.w3.org/2000/svg";
constexpr std::string_view XLINK_NS = "http://www.w3.org/1999/xlink";

void append_color(std::string& out, core::Color c) {
    static constexpr char HEX[] = "0123456789abcdef";
    const char s[7] = {'#',          HEX[c.r >> 4], HEX[c.r & 15], HEX[c.g >> 4],
                       HEX[c.g & 15], HEX[c.b >> 4], HEX[c.b & 15]};
    out.append(s, 7);
}

void append_alpha(std::string& out, uint8_t a) { core::append_fixed3(out, a / 255.0); }

void append_path_data(std::string& out, std::span<const core::PathSegment> segments) {
    const size_t start = out.size();
    const auto pt = [&](core::Point p) {
        core::append_fixed3(out, p.x);
        out += ' ';
        core::append_fixed3(out, p.y);
        out += ' ';
    };
    for (const core::PathSegment& s : segments) {
        switch (s.kind) {
            case core::SegmentKind::Move: out += 'M'; pt(s.p); break;
            case core::SegmentKind::Line: out += 'L'; pt(s.p); break;
            case core::SegmentKind::Quad:
                out += 'Q';
                pt(s.c1);
                pt(s.p);
                break;
            case core::SegmentKind::Cubic:
                out += 'C';
                pt(s.c1);
                pt(s.c2);
                pt(s.p);
                break;
            case core::SegmentKind::Close: out += "Z "; break;
        }
    }
    if (out.size() > start) out.pop_back();  // every piece ends with exactly one space
}

std::string make_id(std::string_view prefix, uint64_t n) {
    std::string id(prefix);
    id += std::to_string(n);
    return id;
}

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// outer(inner(p)).
Affine compose(const Affine& o, const core::Affine& g) {
    return {o.a * g.a + o.c * g.b,       o.b * g.a + o.d * g.b,
            o.a * g.c + o.c * g.d,       o.b * g.c + o.d * g.d,
            o.a * g.e + o.c * g.f + o.e, o.b * g.e + o.d * g.f + o.f};
}

bool is_identity(const core::Affine& t) {
    return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.e == 0 && t.f == 0;
}

struct SvgWriter {
    std::string body;
    std::string defs;
    const FontTable& fonts;
    uint64_t clip_counter = 0;
    uint64_t marker_counter = 0;
    double dpi = 200;
    Affine current;

    SvgWriter(const FontTable& f, double d) : fonts(f), dpi(d) {}

    void render_node(const core::Node& node) {
        std::visit([this](const auto& n) { write(n); }, node);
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
        if (stroke->color.a != 255) {
            body += " stroke-opacity=\"";
            append_alpha(body, stroke->color.a);
            body += '"';
        }
        if (stroke->cap == core::CapStyle::Round) body += " stroke-linecap=\"round\"";
        if (stroke->cap == core::CapStyle::Square) body += " stroke-linecap=\"square\"";
        if (stroke->join == core::JoinStyle::Round) body += " stroke-linejoin=\"round\"";
        if (stroke->join == core::JoinStyle::Bevel) body += " stroke-linejoin=\"bevel\"";
        if (with_dash && stroke->dash) {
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
        const Affine saved = current;
        current = compose(current, g.transform);
        for (const core::Node& child : g.children) render_node(child);
        current = saved;
        body += "</g>\n";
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
        if (p.fill && p.fill->a != 255) {
            body += " fill-opacity=\"";
            append_alpha(body, p.fill->a);
            body += '"';
        }
        if (p.fill_rule == core::FillRule::EvenOdd) body += " fill-rule=\"evenodd\"";
        stroke_fragment(p.stroke, true);
        body += "/>\n";
    }

    void write(const core::TextNode& t) {
        for (const core::GlyphRun& run : t.runs) {
            if (run.glyphs.empty()) continue;
            body += "<text x=\"";
            for (const core::PositionedGlyph& g : run.glyphs) {
                core::append_fixed3(body, t.x + double(g.x));
                body += ' ';
            }
            body.back() = '"';
            body += " y=\"";
            for (const core::PositionedGlyph& g : run.glyphs) {
                core::append_fixed3(body, t.y + double(g.y));
                body += ' ';
            }
            body.back() = '"';
            body += " font-family=\"'VantreloFont";
            // collect_fonts saw every run, so the entry exists.
            body += std::to_string(std::max<int64_t>(fonts.find(run.font.bytes.get()), 0));
            body += "', sans-serif\" font-size=\"";
            core::append_shortest(body, run.size);
            body += "\" fill=\"";
            append_color(body, t.color);
            body += '"';
            if (t.color.a != 255) {
                body += " opacity=\"";
                append_alpha(body, t.color.a);
                body += '"';
            }
            body += " xml:space=\"preserve\">";
            append_escaped_text(body, run.text);
            body += "</text>\n";
        }
    }

    void write(const core::ImageNode& im) {
        const core::ImageData& src = im.image;
        // PNG needs at least one pixel each way; such an image has nothing to show.
        if (src.width == 0 || src.height == 0) return;
        const double x = std::fmin(im.x0, im.x1), y = std::fmin(im.y0, im.y1);
        const double w = std::fmax(im.x0, im.x1) - x, h = std::fmax(im.y0, im.y1) - y;
        const double dw = std::hypot(current.a * w, current.b * w);
        const double dh = std::hypot(current.c * h, current.d * h);
        const core::PixelSize target = core::embedded_raster_size(src.width, src.height, dw, dh, dpi);
        std::optional<core::ImageData> resampled;
        const core::ImageData* pixels = &src;
        if (target != core::PixelSize{src.width, src.height}) {
            resampled = src.resampled_to(target.width, target.height);
            // Only a buffer whose length does not match its grid fails here: nothing to show.
            if (!resampled) return;
            pixels = &*resampled;
        }
        if (!pixels->rgba) return;
        auto png = raster::encode_png(*pixels->rgba, pixels->width, pixels->height, std::nullopt);
        if (!png) return;  // the same mismatched buffer, kept at its own size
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
            if (m.fill->a != 255) {
                body += " fill-opacity=\"";
                append_alpha(body, m.fill->a);
                body += '"';
            }
        } else {
            body += " fill=\"none\"";
        }
        if (m.fill_rule == core::FillRule::EvenOdd) body += " fill-rule=\"evenodd\"";
        stroke_fragment(m.stroke, false);
        body += ">\n";
        std::string use = "<use xlink:href=\"#";
        use += id;
        use += "\" x=\"";
        const size_t count = m.colors ? std::min(m.colors->size(), m.positions.size())
                                      : m.positions.size();
        for (size_t i = 0; i < count; ++i) {
            body += use;
            core::append_fixed3(body, m.positions[i].x);
            body += "\" y=\"";
            core::append_fixed3(body, m.positions[i].y);
            body += '"';
            if (m.colors) {
                const core::Color c = (*m.colors)[i];
                body += " fill=\"";
                append_color(body, c);
                body += '"';
                if (c.a != 255) {
                    body += " fill-opacity=\"";
                    append_alpha(body, c.a);
                    body += '"';
                }
            }
            body += "/>\n";
        }
        body += "</g>\n";
    }
};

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
    for (const core::Node& node : scene.nodes) w.render_node(node);

    std::string doc;
    doc.reserve(w.body.size() + w.defs.size() + fonts.css.size() + 512);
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
    doc += w.body;
    doc += "</svg>\n";
    return doc;
}

}  // namespace svg
