// The scene renderer: one page, nodes mapped onto the surface in paint order, then fonts,
// the structure tree and the metadata.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/numfmt.h"
#include "base/xml.h"
#include "core/font_table.h"
#include "core/raster_size.h"
#include "core/walk.h"
#include "pdf/fonts_p.h"
#include "pdf/pdf.h"
#include "pdf/surface_p.h"
#include "text/text.h"

namespace pdf {

namespace {

bool finite(const core::Affine& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.e) && std::isfinite(t.f);
}

double alpha_of(uint8_t a) {
    return std::min(a / 255.0, 1.0);
}

std::array<uint8_t, 3> rgb_of(core::Color c) {
    return {c.r, c.g, c.b};
}

// A font as the document draws it: made on first use, embedded at the end with every glyph's
// text known.
struct FontSlot {
    core::FontData font;
    std::vector<uint16_t> glyphs;  // every id the scene draws from it
    std::optional<FontMetrics> metrics;
    bool embeddable = false;  // otherwise its glyphs are drawn as outlines
    uint32_t object = 0;      // the Type0 font, reserved on first use
    std::string resource;
    std::unordered_map<uint16_t, std::string> unicode;  // ToUnicode
    std::optional<text::OutlineFace> outlines;
};

struct PdfRenderer {
    Document& doc;
    Surface& surface;
    double dpi;
    core::FontTable table;
    std::vector<FontSlot> fonts;
    core::Affine current;  // enclosing transforms, used only to size embedded rasters
    struct GroupFrame {
        int pushes;
        bool skipped;
        core::Affine saved;
    };
    std::vector<GroupFrame> groups;
    int skip_depth = 0;  // inside a group whose transform is not finite: nothing can be placed

    PdfRenderer(Document& d, Surface& s, double r, std::span<const core::Node> nodes)
        : doc(d), surface(s), dpi(r), table(core::collect_fonts(nodes)) {
        for (const core::FontEntry& e : table.entries) {
            FontSlot slot;
            slot.font = e.font;
            slot.glyphs = e.glyphs;
            fonts.push_back(std::move(slot));
        }
    }

    void visit(const core::Node& node) {
        if (const auto* g = std::get_if<core::Group>(&node)) return open(*g);
        if (skip_depth > 0) return;
        std::visit(
            [this](const auto& n) {
                using T = std::decay_t<decltype(n)>;
                if constexpr (!std::is_same_v<T, core::Group>) draw(n);
            },
            static_cast<const core::Node::variant&>(node));
    }

    // Decimals for coordinates drawn in the current space.
    int decimals() const {
        return decimals_for_scale(
            std::max(std::hypot(current.a, current.b), std::hypot(current.c, current.d)));
    }

    void open(const core::Group& g) {
        if (skip_depth > 0 || !finite(g.transform)) {
            ++skip_depth;
            groups.push_back({0, true, current});
            return;
        }
        const core::Affine outer = current;
        int pushes = 0;
        if (!core::is_identity(g.transform)) {
            surface.push_transform(g.transform);
            ++pushes;
        }
        current = core::compose(outer, g.transform);
        if (g.clip) {
            // A clip that yields no path is left out: the children draw unclipped.
            if (auto clip = to_pdf_path(g.clip->path, decimals())) {
                surface.push_clip(*clip, g.clip->fill_rule);
                ++pushes;
            }
        }
        if (g.opacity >= 0 && g.opacity < 1.0f) {
            surface.push_opacity_layer(g.opacity);
            ++pushes;
        }
        groups.push_back({pushes, false, outer});
    }

    void close(const core::Group&) {
        const GroupFrame f = groups.back();
        groups.pop_back();
        if (f.skipped) {
            --skip_depth;
            return;
        }
        for (int i = 0; i < f.pushes; ++i) surface.pop();
        current = f.saved;
    }

    void draw(const core::PathNode& p) {
        const bool square = p.stroke && p.stroke->cap == core::CapStyle::Square;
        const auto path = to_pdf_path(p.path, decimals(), square);
        if (!path) return;
        const auto stroke = p.stroke ? to_pdf_stroke(*p.stroke) : std::nullopt;
        if (p.fill) surface.set_fill(rgb_of(*p.fill), alpha_of(p.fill->a));
        if (stroke) surface.set_stroke(*stroke);
        surface.draw_path(*path, p.fill.has_value(), p.fill_rule, stroke.has_value());
    }

    void draw(const core::ImageNode& im) {
        const auto raster = core::prepare_embedded_raster(im, current, dpi);
        if (!raster) return;
        const float x = float(raster->x), y = float(raster->y);
        const float w = float(raster->w), h = float(raster->h);
        if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h) && std::isfinite(x) &&
              std::isfinite(y) && std::isfinite(y + h)))
            return;
        const uint32_t image = image_object(raster->pixels);
        const std::string name = surface.xobject_resource(image);
        // The unit square's top edge (the first row) at y: y runs down the page.
        std::string& o = surface.ops();
        o += "q ";
        append_float(o, w);
        o += " 0 0 ";
        append_float(o, -h);
        o += ' ';
        append_float(o, x);
        o += ' ';
        append_float(o, y + h);
        o += " cm/";
        o += name;
        o += " Do Q\n";
    }

    // 8-bit RGB samples, the alpha channel as a soft mask when any pixel is not opaque.
    uint32_t image_object(const core::ImageData& px) {
        const size_t n = size_t(px.width) * px.height;
        const core::Bytes& rgba = *px.rgba;
        core::Bytes rgb(n * 3), alpha(n);
        bool opaque = true;
        for (size_t i = 0; i < n; ++i) {
            rgb[3 * i] = rgba[4 * i];
            rgb[3 * i + 1] = rgba[4 * i + 1];
            rgb[3 * i + 2] = rgba[4 * i + 2];
            alpha[i] = rgba[4 * i + 3];
            opaque = opaque && alpha[i] == 255;
        }
        const std::string size =
            "/Width " + std::to_string(px.width) + "/Height " + std::to_string(px.height);
        std::string dict = "/Type/XObject/Subtype/Image" + size +
                           "/ColorSpace/DeviceRGB/BitsPerComponent 8";
        if (!opaque) {
            const uint32_t mask = doc.add_stream(
                "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceGray/BitsPerComponent 8",
                alpha, true);
            dict += "/SMask ";
            append_ref(dict, mask);
        }
        return doc.add_stream(std::move(dict), rgb, true);
    }

    void draw(const core::MarkersNode& m) {
        if (m.positions.empty()) return;
        const int dec = decimals();
        const auto path = to_pdf_path(m.marker, dec);
        if (!path) return;
        const auto stroke = m.stroke ? to_pdf_stroke(*m.stroke) : std::nullopt;
        const bool coloured = m.colors.has_value();
        if (!coloured && !m.fill && !stroke) return;  // draws nothing
        // The shape once; with per-copy colours it leaves the fill to the caller, which sets
        // each copy's colour before drawing it.
        surface.begin_form();
        if (!coloured && m.fill) surface.set_fill(rgb_of(*m.fill), alpha_of(m.fill->a));
        if (stroke) surface.set_stroke(*stroke);
        surface.draw_path(*path, coloured || m.fill.has_value(), m.fill_rule, stroke.has_value());
        core::Bounds box = path->bounds;
        // Miter joins reach at most half the miter limit (4) times the width past the outline.
        const double reach = stroke ? 2.0 * stroke->width + 1 : 1;
        box.x0 -= reach, box.y0 -= reach, box.x1 += reach, box.y1 += reach;
        const std::string name = surface.end_form(box);
        // Copies past the end of the colour list are not filled: they draw only the stroke, from
        // a form of their own, or nothing at all without a stroke.
        const size_t n_colours = coloured ? m.colors->size() : m.positions.size();
        std::string bare;
        if (coloured && stroke && n_colours < m.positions.size()) {
            surface.begin_form();
            surface.set_stroke(*stroke);
            surface.draw_path(*path, false, m.fill_rule, true);
            bare = surface.end_form(box);
        }

        // Copies as translations relative to the previous copy, in whole units of the last
        // decimal written, so the steps add up exactly to each position as rounded.
        const size_t count = bare.empty() ? std::min(n_colours, m.positions.size())
                                          : m.positions.size();
        surface.save();
        const double unit = std::pow(10.0, dec);
        int64_t px = 0, py = 0;
        std::string& o = surface.ops();
        const std::string tail = " cm/" + name + " Do\n";
        const std::string bare_tail = " cm/" + bare + " Do\n";
        for (size_t i = 0; i < count; ++i) {
            const core::Point p = m.positions[i];
            // Past 2^53 units the steps would no longer be exact.
            const double qx_ = std::round(double(float(p.x)) * unit);
            const double qy_ = std::round(double(float(p.y)) * unit);
            if (!(std::fabs(qx_) < 4e15 && std::fabs(qy_) < 4e15)) continue;
            const int64_t qx = int64_t(qx_), qy = int64_t(qy_);
            const bool filled = i < n_colours;
            if (coloured && filled) {
                const core::Color c = (*m.colors)[i];
                surface.set_fill(rgb_of(c), alpha_of(c.a));
            }
            o += "1 0 0 1 ";
            append_fixed(o, double(qx - px) / unit, dec);
            o += ' ';
            append_fixed(o, double(qy - py) / unit, dec);
            o += filled ? tail : bare_tail;
            px = qx, py = qy;
        }
        surface.restore();
    }

    FontSlot& slot_for(const core::GlyphRun& run) {
        const int64_t k = table.find(run.font.bytes.get());
        FontSlot& slot = fonts[size_t(std::max<int64_t>(k, 0))];
        if (!slot.metrics) {
            slot.metrics = font_metrics(slot.font);
            slot.embeddable = slot.metrics && slot.metrics->embeddable;
            if (!slot.metrics) slot.metrics = FontMetrics{};
            if (slot.embeddable) {
                slot.object = doc.reserve();
                slot.resource = surface.font_resource(slot.object);
            }
        }
        return slot;
    }

    void draw(const core::TextNode& t) {
        if (!std::isfinite(t.x) || !std::isfinite(t.y)) return;
        bool fill_set = false;
        for (const core::GlyphRun& run : t.runs) {
            if (run.glyphs.empty() || table.find(run.font.bytes.get()) < 0) continue;
            if (!(run.size > 0) || !std::isfinite(run.size)) continue;
            if (!fill_set) {
                surface.set_fill(rgb_of(t.color), alpha_of(t.color.a));
                fill_set = true;
            }
            FontSlot& slot = slot_for(run);
            if (slot.embeddable)
                draw_run(t, run, slot);
            else
                draw_run_outlines(t, run, slot);
        }
    }

    // Where copied text must come from a span's ActualText rather than from the glyphs' own
    // ToUnicode entries: glyph runs [first, last) and the text they stand for. A right-to-left
    // run keeps its glyphs in visual order, each mapped to its own characters, as extractors
    // expect: they restore the logical order from the positions (a span holding the whole run's
    // logical text is read back reversed by poppler).
    struct Piece {
        size_t first, last;
        std::optional<std::string> actual_text;
    };

    std::vector<Piece> pieces(const core::GlyphRun& run, FontSlot& slot) {
        std::vector<Piece> out;
        const size_t n = run.glyphs.size();
        const bool rtl = core::is_right_to_left(run);
        for (size_t i = 0; i < n;) {
            const core::PositionedGlyph& g = run.glyphs[i];
            size_t j = i + 1;
            while (j < n && run.glyphs[j].cluster == g.cluster &&
                   run.glyphs[j].cluster_end == g.cluster_end && g.cluster_end > g.cluster)
                ++j;
            const std::string_view text = core::glyph_text(run, g);
            bool direct = false;
            // One glyph for its text, mapped (or mappable) to exactly that text: it copies
            // through ToUnicode. .notdef never maps: it stands for whatever a face lacked.
            if (j == i + 1 && !text.empty() && g.glyph_id != 0) {
                auto [it, fresh] = slot.unicode.try_emplace(g.glyph_id, text);
                direct = fresh || it->second == text;
            }
            if (direct) {
                if (!out.empty() && !out.back().actual_text)
                    out.back().last = j;
                else
                    out.push_back({i, j, std::nullopt});
            } else if (!out.empty() && out.back().actual_text) {
                // Adjacent spans join; their texts in logical order, which runs against the
                // glyphs in a right-to-left run.
                out.back().last = j;
                std::string& joined = *out.back().actual_text;
                if (rtl)
                    joined.insert(0, text);
                else
                    joined += text;
            } else {
                out.push_back({i, j, std::string(text)});
            }
            i = j;
        }
        return out;
    }

    void draw_run(const core::TextNode& t, const core::GlyphRun& run, FontSlot& slot) {
        const double size = run.size;
        const int dec = decimals();
        std::string& o = surface.ops();
        o += "BT/";
        o += slot.resource;
        o += ' ';
        append_float(o, run.size);
        o += " Tf\n";
        bool placed = false, in_array = false, in_string = false;
        std::vector<core::Point> notdefs;
        double pen = 0, line_y = 0;  // run-relative, where the next glyph would go unadjusted
        const auto end_string = [&] {
            if (in_string) o += '>';
            in_string = false;
        };
        const auto end_array = [&] {
            end_string();
            if (in_array) o += "]TJ\n";
            in_array = false;
        };
        for (const Piece& piece : pieces(run, slot)) {
            if (piece.actual_text) {
                end_array();
                o += "/Span<</ActualText ";
                append_text_string(o, *piece.actual_text);
                o += ">>BDC\n";
            }
            for (size_t i = piece.first; i < piece.last; ++i) {
                const core::PositionedGlyph& g = run.glyphs[i];
                const double gx = g.x, gy = g.y;
                if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(t.x + gx) ||
                    !std::isfinite(t.y + gy))
                    continue;
                if (!placed || gy != line_y) {
                    end_array();
                    // The text space is flipped back upright inside the page's y-down space.
                    o += "1 0 0 -1 ";
                    append_fixed(o, t.x + gx, dec);
                    o += ' ';
                    append_fixed(o, t.y + gy, dec);
                    o += " Tm\n";
                    placed = true;
                    pen = gx;
                    line_y = gy;
                }
                // .notdef: viewers leave it out, the other outputs draw its box. The glyph stays
                // in the text, invisible (render mode 3), so its span still reads as the text it
                // stood for, and the box is drawn as an outline after the text object.
                const bool notdef = g.glyph_id == 0;
                if (notdef) {
                    end_array();
                    o += "3 Tr\n";
                    notdefs.push_back({t.x + gx, t.y + gy});
                }
                if (!in_array) {
                    o += '[';
                    in_array = true;
                }
                // TJ numbers move the next glyph left by thousandths of the font size.
                const double adjust = (pen - gx) * 1000.0 / size;
                if (std::fabs(adjust) >= 0.0005) {
                    end_string();
                    append_num(o, adjust);
                }
                if (!in_string) {
                    o += '<';
                    in_string = true;
                }
                static constexpr char HEX[] = "0123456789ABCDEF";
                for (int shift = 12; shift >= 0; shift -= 4) o += HEX[(g.glyph_id >> shift) & 15];
                pen = gx + slot.metrics->advance(g.glyph_id) * size / 1000.0;
                if (notdef) {
                    end_array();
                    o += "0 Tr\n";
                }
            }
            if (piece.actual_text) {
                end_array();
                o += "EMC\n";
            }
        }
        end_array();
        o += "ET\n";
        for (const core::Point p : notdefs) draw_outline(slot, run.size, p, 0);
    }

    // One glyph as a filled outline at p (page-local), in the current fill.
    void draw_outline(FontSlot& slot, float size, core::Point p, uint16_t gid) {
        if (!slot.outlines) slot.outlines = text::open_outline_face(slot.font);
        const double k = double(size) / slot.outlines->units_per_em;
        const auto path = to_pdf_path(text::glyph_outline(*slot.outlines, gid),
                                      decimals_for_scale(k) + decimals() - 2);
        if (!path) return;
        surface.push_transform({k, 0, 0, -k, p.x, p.y});
        surface.draw_path(*path, true, core::FillRule::NonZero, false);
        surface.pop();
    }

    // A face the document cannot embed: its glyphs become filled outlines, the run's text an
    // ActualText span around them so it still copies.
    void draw_run_outlines(const core::TextNode& t, const core::GlyphRun& run, FontSlot& slot) {
        std::string& o = surface.ops();
        o += "/Span<</ActualText ";
        append_text_string(o, run.text);
        o += ">>BDC\n";
        for (const core::PositionedGlyph& g : run.glyphs) {
            const double x = t.x + g.x, y = t.y + g.y;
            if (std::isfinite(x) && std::isfinite(y)) draw_outline(slot, run.size, {x, y}, g.glyph_id);
        }
        o += "EMC\n";
    }

    Result<void> embed_fonts() {
        for (FontSlot& slot : fonts) {
            if (!slot.embeddable) continue;
            if (!embed_font(doc, slot.object, slot.font, *slot.metrics, slot.glyphs, slot.unicode))
                return std::unexpected(Error::value("cannot subset the font " +
                                                    std::to_string(&slot - fonts.data())));
        }
        return {};
    }
};

}  // namespace

namespace {

std::string size_message(double w, double h) {
    std::string m = "figure size must be positive, got ";
    core::append_shortest(m, w);
    m += " x ";
    core::append_shortest(m, h);
    m += " pt";
    return m;
}

// XMP packet: title (when given), language, producer, and the PDF/UA identifier, which only a
// titled document can claim.
std::string xmp(const std::optional<std::string>& title) {
    std::string x =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
        "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n"
        "<dc:format>application/pdf</dc:format>\n";
    if (title) {
        x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
        base::append_xml_text(x, *title);
        x += "</rdf:li></rdf:Alt></dc:title>\n";
    }
    x += "<dc:language><rdf:Bag><rdf:li>en</rdf:li></rdf:Bag></dc:language>\n"
         "<pdf:Producer>vantrelo</pdf:Producer>\n";
    if (title) x += "<pdfuaid:part>1</pdfuaid:part>\n";
    x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
    return x;
}

}  // namespace

Result<core::Bytes> write_pdf(const core::Scene& scene, const PdfOptions& options) {
    const float w = static_cast<float>(scene.width), h = static_cast<float>(scene.height);
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)))
        return std::unexpected(Error::value(size_message(scene.width, scene.height)));
    const double dpi = std::isfinite(options.dpi) && options.dpi > 0 ? options.dpi : 200.0;

    Document doc;
    const uint32_t catalog = doc.reserve();
    const uint32_t pages = doc.reserve();
    Surface surface(doc, w, h);
    // Everything drawn is one marked-content sequence, the figure's only content.
    if (options.tagged) surface.ops() += "/Figure<</MCID 0>>BDC\n";
    // The page stream's length, roughly: growing a large one by doubling copies it again and
    // again (reserved but untouched pages cost nothing).
    size_t estimate = 4096;
    core::walk(
        scene.nodes,
        [&](const core::Node& n) {
            if (const auto* p = std::get_if<core::PathNode>(&n)) estimate += 20 * p->path.size();
            if (const auto* m = std::get_if<core::MarkersNode>(&n))
                estimate += 28 * m->positions.size();
        },
        [](const core::Group&) {});
    surface.ops().reserve(estimate);
    PdfRenderer r(doc, surface, dpi, scene.nodes);
    core::walk(
        scene.nodes, [&](const core::Node& n) { r.visit(n); },
        [&](const core::Group& g) { r.close(g); });
    if (options.tagged) surface.ops() += "EMC\n";
    if (auto ok = r.embed_fonts(); !ok)
        return std::unexpected(Error::value("PDF serialization failed: " + ok.error().message));

    std::string page_extra;
    uint32_t struct_root = 0, figure = 0;
    if (options.tagged) {
        struct_root = doc.reserve();
        figure = doc.reserve();
        page_extra = "/StructParents 0/Tabs/S";
    }
    const uint32_t page = surface.finish(pages, page_extra);
    std::string kids = "<</Type/Pages/Kids[";
    append_ref(kids, page);
    kids += "]/Count 1>>";
    doc.set(pages, std::move(kids));

    std::string cat = "<</Type/Catalog/Pages ";
    append_ref(cat, pages);
    uint32_t info = 0;
    if (options.tagged) {
        const std::string alt = options.alt.value_or("figure");
        std::string fig = "<</Type/StructElem/S/Figure/P ";
        append_ref(fig, struct_root);
        fig += "/Pg ";
        append_ref(fig, page);
        fig += "/K 0/Alt ";
        append_text_string(fig, alt);
        // The figure's box in default user space: the whole page.
        fig += "/A<</O/Layout/BBox[0 0 ";
        append_float(fig, w);
        fig += ' ';
        append_float(fig, h);
        fig += "]>>>>";
        doc.set(figure, std::move(fig));
        std::string root = "<</Type/StructTreeRoot/K ";
        append_ref(root, figure);
        root += "/ParentTree<</Nums[0[";
        append_ref(root, figure);
        root += "]]>>/ParentTreeNextKey 1>>";
        doc.set(struct_root, std::move(root));

        const std::string meta = xmp(options.title);
        const uint32_t metadata =
            doc.add_stream("/Type/Metadata/Subtype/XML",
                           {reinterpret_cast<const uint8_t*>(meta.data()), meta.size()}, false);
        std::string inf = "<</Producer";
        append_text_string(inf, "vantrelo");
        if (options.title) {
            inf += "/Title";
            append_text_string(inf, *options.title);
        }
        inf += ">>";
        info = doc.add(std::move(inf));

        cat += "/MarkInfo<</Marked true>>/StructTreeRoot ";
        append_ref(cat, struct_root);
        cat += "/Lang";
        append_text_string(cat, "en");
        cat += "/Metadata ";
        append_ref(cat, metadata);
        if (options.title) cat += "/ViewerPreferences<</DisplayDocTitle true>>";
    }
    cat += ">>";
    doc.set(catalog, std::move(cat));
    return doc.finish(catalog, info);
}

}  // namespace pdf
