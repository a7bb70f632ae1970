// Content streams: graphics-state bookkeeping, so each setting is written only when it changes.
#include <cmath>

#include "pdf/surface_p.h"

namespace pdf {

namespace {

void append_rgb(std::string& out, std::array<uint8_t, 3> c) {
    for (int k = 0; k < 3; ++k) {
        append_num(out, c[k] / 255.0);
        out += ' ';
    }
}

// The default user space's page rectangle seen from a space `ctm` maps into it.
core::Bounds page_in(const core::Affine& m, double w, double h) {
    // The determinant of the linear part; when it is zero or not finite the matrix has no inverse
    // and empty bounds come back, which append_box writes as a zero box. For the page's flip
    // {1,0,0,-1,0,h}, det is -1 and the inverse is the same flip, so the page gives [0 0 w h].
    const double det = m.a * m.d - m.b * m.c;
    core::Bounds b;
    if (!(std::isfinite(det) && det != 0)) return b;
    const core::Affine inv{m.d / det,
                           -m.b / det,
                           -m.c / det,
                           m.a / det,
                           (m.c * m.f - m.d * m.e) / det,
                           (m.b * m.e - m.a * m.f) / det};
    // All four corners are mapped because a rotation or skew can put the extremes at any corner;
    // the result is the bounding box of the mapped quad.
    for (const core::Point p : {core::Point{0, 0}, {w, 0}, {0, h}, {w, h}})
        b.add({inv.a * p.x + inv.c * p.y + inv.e, inv.b * p.x + inv.d * p.y + inv.f});
    return b;
}

// Writes a PDF rectangle as [x0 y0 x1 y1]; empty or non-finite bounds become a zero rectangle.
void append_box(std::string& out, const core::Bounds& b) {
    out += '[';
    if (b.empty() || !b.finite()) {
        out += "0 0 0 0]";
        return;
    }
    for (double v : {b.x0, b.y0, b.x1, b.y1}) {
        append_num(out, v);
        out += ' ';
    }
    // Turns the space after the last number into the closing bracket.
    out.back() = ']';
}

}  // namespace

// The resources object id is reserved up front so forms made while drawing can reference it before
// finish writes its dictionary.
Surface::Surface(Document& doc, float width, float height)
    : doc_(doc), width_(width), height_(height), resources_id_(doc.reserve()) {
    // PDF's initial graphics state (PDF 32000-1, 8.4): black paint, opaque, width 1, butt caps,
    // miter joins with limit 10, solid lines.
    KnownState initial;
    initial.fill = initial.stroke = std::array<uint8_t, 3>{0, 0, 0};
    initial.fill_alpha = initial.stroke_alpha = 1.0;
    initial.width = 1.0f;
    initial.cap = initial.join = 0;
    initial.dash = "[]0";
    // The tracked matrix flips y to put the origin at the top left; the same matrix is written as
    // the first cm, so ctm_ and the stream agree. With height 792, point (0,0) lands at (0,792).
    ctm_ = {1, 0, 0, -1, 0, height};
    // The page stream is the front of streams_; its state stack starts from the known initial
    // state, so a first black fill writes nothing.
    streams_.push_back({"", {initial}, ctm_});
    std::string& o = ops();
    o += "1 0 0 -1 0 ";
    append_float(o, height);
    o += " cm\n";
    // Miters past 4 times the width bevel, as the raster and SVG viewers draw them; set once for
    // the page, it holds in every form drawn on it.
    o += "4 M\n";
}

// Pushes a copy of the current known state to match q; calls must pair with restore.
void Surface::save() {
    ops() += "q\n";
    streams_.back().states.push_back(state());
}

// Popping makes the outer state current again, so settings changed inside the q/Q pair are
// forgotten and written anew when next needed.
void Surface::restore() {
    ops() += "Q\n";
    streams_.back().states.pop_back();
}

// Writes q and cm together and records a Saved frame holding the old matrix, so pop undoes both at
// once.
void Surface::push_transform(const core::Affine& t) {
    std::string& o = ops();
    o += "q ";
    for (double v : {t.a, t.b, t.c, t.d, t.e, t.f}) {
        append_float(o, static_cast<float>(v));
        o += ' ';
    }
    o += "cm\n";
    streams_.back().states.push_back(state());
    frames_.push_back({Frame::Saved, 1, ctm_});
    // The tracked matrix is composed from the float-rounded values, the same ones written to the
    // stream.
    ctm_ = core::compose(ctm_, {float(t.a), float(t.b), float(t.c), float(t.d), float(t.e),
                                float(t.f)});
}

// The clip sits inside its own q so that pop's Q removes it; n ends the path without painting it.
void Surface::push_clip(const PdfPath& path, core::FillRule rule) {
    std::string& o = ops();
    o += "q\n";
    o += path.ops;
    o += rule == core::FillRule::EvenOdd ? "W* n\n" : "W n\n";
    streams_.back().states.push_back(state());
    frames_.push_back({Frame::Saved, 1, ctm_});
}

// The layer draws into its own stream, whose state is default-constructed rather than copied from
// the enclosing stream, so settings inside are not assumed from outside.
void Surface::push_opacity_layer(float opacity) {
    frames_.push_back({Frame::Layer, opacity, ctm_});
    streams_.push_back({"", {KnownState{}}, ctm_});
}

// Undoes the latest push and restores its matrix. A Saved frame just writes Q; a Layer frame turns
// its stream into a transparency-group form and draws it with the layer's opacity.
void Surface::pop() {
    const Frame f = frames_.back();
    frames_.pop_back();
    ctm_ = f.ctm;
    if (f.kind == Frame::Saved) {
        restore();
        return;
    }
    Stream layer = std::move(streams_.back());
    streams_.pop_back();
    // A layer with no operators draws nothing and adds no objects.
    if (layer.ops.empty()) return;
    // The form's box is the page rectangle seen from the layer's space, so anything visible on the
    // page falls inside it.
    const core::Bounds box = page_in(layer.ctm, width_, height_);
    const std::string name = form_object(std::move(layer), box, true);
    // The group's alpha constant applies to the group as a whole: inside, it starts at 1
    // (PDF 32000-1, 11.6.6), so the children are not faded twice.
    const std::string gs = gstate_resource(f.opacity, f.opacity);
    // The q/Q wrapper keeps the layer's alpha from leaking into the enclosing stream, whose known
    // state is not updated here.
    std::string& o = ops();
    o += "q/";
    o += gs;
    o += " gs/";
    o += name;
    o += " Do Q\n";
}

// Writes rg only when the color differs from the tracked one, then handles opacity.
void Surface::set_fill(std::array<uint8_t, 3> rgb, double opacity) {
    KnownState& s = state();
    if (s.fill != rgb) {
        append_rgb(ops(), rgb);
        ops() += "rg\n";
        s.fill = rgb;
    }
    set_fill_opacity(opacity);
}

// The resource sets only /ca, so the stroke alpha is left as it was. Values are compared exactly.
void Surface::set_fill_opacity(double opacity) {
    KnownState& s = state();
    if (s.fill_alpha == opacity) return;
    const std::string gs = gstate_resource(opacity, std::nullopt);
    ops() += '/';
    ops() += gs;
    ops() += " gs\n";
    s.fill_alpha = opacity;
}

// Colour, alpha, width, cap, join and dash are each compared with the tracked state, and only
// those that differ are written.
void Surface::set_stroke(const PdfStroke& st) {
    KnownState& s = state();
    std::string& o = ops();
    if (s.stroke != st.rgb) {
        append_rgb(o, st.rgb);
        o += "RG\n";
        s.stroke = st.rgb;
    }
    if (s.stroke_alpha != st.opacity) {
        const std::string gs = gstate_resource(std::nullopt, st.opacity);
        o += '/';
        o += gs;
        o += " gs\n";
        s.stroke_alpha = st.opacity;
    }
    if (s.width != st.width) {
        // Every digit: a thin positive width must never read as 0, PDF's one-pixel hairline.
        append_float(o, st.width);
        o += " w\n";
        s.width = st.width;
    }
    if (s.cap != st.cap) {
        // Cap and join are written as one digit, so their values are taken to be below 10.
        o += char('0' + st.cap);
        o += " J\n";
        s.cap = st.cap;
    }
    if (s.join != st.join) {
        o += char('0' + st.join);
        o += " j\n";
        s.join = st.join;
    }
    // The dash is built as text and compared with the tracked text: lengths separated by spaces,
    // then a zero phase. No dash gives "[]0", the same as the initial state.
    std::string dash = "[";
    if (st.dash) {
        for (float v : *st.dash) {
            append_num(dash, v);
            dash += ' ';
        }
        // Drops the trailing space; an empty list leaves "[" alone, which still ends as "[]0".
        if (dash.back() == ' ') dash.pop_back();
    }
    dash += "]0";
    if (s.dash != dash) {
        o += dash;
        o += " d\n";
        s.dash = std::move(dash);
    }
}

// Picks the painting operator: B or B* fills and strokes, f or f* fills, S strokes, and n ends the
// path unpainted.
void Surface::draw_path(const PdfPath& path, bool fill, core::FillRule rule, bool stroke) {
    std::string& o = ops();
    o += path.ops;
    const bool even_odd = rule == core::FillRule::EvenOdd;
    if (fill && stroke)
        o += even_odd ? "B*\n" : "B\n";
    else if (fill)
        o += even_odd ? "f*\n" : "f\n";
    else if (stroke)
        o += "S\n";
    else
        o += "n\n";
}

// Operators go to the new stream until the matching end_form call.
void Surface::begin_form() {
    streams_.push_back({"", {KnownState{}}, ctm_});
}

// Returns the XObject name to use with Do in the enclosing stream.
std::string Surface::end_form(const core::Bounds& bbox) {
    Stream s = std::move(streams_.back());
    streams_.pop_back();
    return form_object(std::move(s), bbox, false);
}

// Every form points at the page's one resource dictionary, so names made by the *_resource methods
// work inside forms as well.
std::string Surface::form_object(Stream&& s, const core::Bounds& bbox, bool group) {
    std::string dict = "/Type/XObject/Subtype/Form/BBox";
    append_box(dict, bbox);
    dict += "/Resources ";
    append_ref(dict, resources_id_);
    // Isolated and non-knockout: the children composite with each other, then onto the page.
    if (group) dict += "/Group<</S/Transparency/I true>>";
    const uint32_t id = doc_.add_stream(
        std::move(dict), {reinterpret_cast<const uint8_t*>(s.ops.data()), s.ops.size()}, true);
    return xobject_resource(id);
}

// Each call makes a new name (F0, F1, ...), even for a font object that is already named.
std::string Surface::font_resource(uint32_t font_object) {
    std::string name(1, 'F');
    name += std::to_string(next_font_++);
    fonts_ += '/';
    fonts_ += name;
    fonts_ += ' ';
    append_ref(fonts_, font_object);
    return name;
}

std::string Surface::xobject_resource(uint32_t object) {
    std::string name(1, 'X');
    name += std::to_string(next_xobject_++);
    xobjects_ += '/';
    xobjects_ += name;
    xobjects_ += ' ';
    append_ref(xobjects_, object);
    return name;
}

// Entries are deduplicated by the (fill, stroke) pair, and an absent side keys as -1, so (0.5,
// none) and (0.5, 0.5) are separate entries. Names count up in creation order from the map size,
// and an absent side is left out of the dictionary so that alpha stays unchanged.
std::string Surface::gstate_resource(std::optional<double> fill_alpha,
                                     std::optional<double> stroke_alpha) {
    const std::pair<double, double> key{fill_alpha.value_or(-1), stroke_alpha.value_or(-1)};
    if (auto it = gstates_.find(key); it != gstates_.end()) return it->second;
    std::string name(1, 'G');
    name += std::to_string(gstates_.size());
    gstate_dicts_ += '/';
    gstate_dicts_ += name;
    gstate_dicts_ += "<<";
    if (fill_alpha) {
        gstate_dicts_ += "/ca ";
        append_num(gstate_dicts_, *fill_alpha);
    }
    if (stroke_alpha) {
        gstate_dicts_ += "/CA ";
        append_num(gstate_dicts_, *stroke_alpha);
    }
    gstate_dicts_ += ">>";
    gstates_.emplace(key, name);
    return name;
}

uint32_t Surface::finish(uint32_t parent, const std::string& page_extra) {
    // The page's operators in streams of at most CONTENT_PIECE bytes, cut at line ends (PDF
    // 32000-1, 7.8.2: a page's content may be split between any two tokens). Each stream then
    // deflates as one piece: a longer one is deflated in pieces whose joints cost a second pass
    // over the compressed bytes, a third of the compression time.
    constexpr size_t CONTENT_PIECE = 240 * 1024;
    const std::string& o = streams_.front().ops;
    std::vector<uint32_t> contents;
    // The loop runs at least once, so an empty page still gets one content stream. A piece ends
    // after the last newline before the limit; if it holds none, the cut falls at the limit
    // itself.
    for (size_t at = 0; at < o.size() || contents.empty();) {
        size_t end = std::min(o.size(), at + CONTENT_PIECE);
        if (end < o.size()) {
            const size_t nl = o.rfind('\n', end - 1);
            if (nl != std::string::npos && nl >= at) end = nl + 1;
        }
        contents.push_back(doc_.add_stream(
            "", {reinterpret_cast<const uint8_t*>(o.data() + at), end - at}, true));
        at = end;
    }
    std::string res = "<<";
    // Only non-empty categories are written; a page with no resources gets "<<>>".
    for (const auto& [key, dict] : {std::pair<const char*, const std::string*>{"/Font<<", &fonts_},
                                    {"/XObject<<", &xobjects_},
                                    {"/ExtGState<<", &gstate_dicts_}}) {
        if (dict->empty()) continue;
        res += key;
        res += *dict;
        res += ">>";
    }
    res += ">>";
    doc_.set(resources_id_, std::move(res));
    std::string page = "<</Type/Page/Parent ";
    append_ref(page, parent);
    page += "/MediaBox[0 0 ";
    append_float(page, width_);
    page += ' ';
    append_float(page, height_);
    page += "]/Resources ";
    append_ref(page, resources_id_);
    page += "/Contents ";
    // A single stream is referenced directly; several are listed in an array.
    if (contents.size() == 1) {
        append_ref(page, contents[0]);
    } else {
        page += '[';
        for (uint32_t c : contents) {
            append_ref(page, c);
            page += ' ';
        }
        page.back() = ']';
    }
    // Blending in RGB, as the raster renderer composites.
    page += "/Group<</S/Transparency/CS/DeviceRGB>>";
    page += page_extra;
    page += ">>";
    return doc_.add(std::move(page));
}

// Converts segments to float PDF operators: consecutive moves collapse to the last, repeated
// closes are dropped, and drawing with no open subpath gets a move. Gives nullopt for fewer than
// two commands or any non-finite coordinate.
std::optional<PdfPath> to_pdf_path(const core::Path& segments, int decimals,
                                   bool square_points) {
    struct Cmd {
        char op;  // m l c h
        float v[6];
    };
    std::vector<Cmd> cmds;
    cmds.reserve(segments.size() + 1);
    float sx = 0, sy = 0, cx = 0, cy = 0;
    const auto f = [](double v) { return static_cast<float>(v); };
    for (const core::PathSegment& s : segments) {
        if (s.kind == core::SegmentKind::Move) {
            const Cmd m{'m', {f(s.p.x), f(s.p.y)}};
            if (!cmds.empty() && cmds.back().op == 'm')
                cmds.back() = m;
            else
                cmds.push_back(m);
            // Keeps the subpath start, to which a later close returns the current point.
            sx = cx = m.v[0], sy = cy = m.v[1];
            continue;
        }
        if (s.kind == core::SegmentKind::Close) {
            if (cmds.empty() || cmds.back().op == 'h') continue;
            cmds.push_back({'h', {}});
            cx = sx, cy = sy;
            continue;
        }
        // Drawing after a Close (or with no Move at all) starts a subpath at the current point.
        if (cmds.empty() || cmds.back().op == 'h') cmds.push_back({'m', {cx, cy}});
        const float px = f(s.p.x), py = f(s.p.y);
        switch (s.kind) {
            case core::SegmentKind::Line:
                cmds.push_back({'l', {px, py}});
                break;
            case core::SegmentKind::Quad: {
                // The quadratic as its exact cubic: controls two thirds of the way to c.
                const float qx = f(s.c1.x), qy = f(s.c1.y);
                cmds.push_back({'c',
                                {cx + 2.0f / 3 * (qx - cx), cy + 2.0f / 3 * (qy - cy),
                                 px + 2.0f / 3 * (qx - px), py + 2.0f / 3 * (qy - py), px, py}});
                break;
            }
            case core::SegmentKind::Cubic:
                cmds.push_back(
                    {'c', {f(s.c1.x), f(s.c1.y), f(s.c2.x), f(s.c2.y), px, py}});
                break;
            default:
                break;
        }
        cx = px, cy = py;
    }
    if (cmds.size() < 2) return std::nullopt;
    // Each subpath runs from its m to the next m. If all of its points round to the start's step,
    // it is replaced by a move plus a line. Example: with 2 decimals the unit is 0.01, and start
    // (1.001,2) with a line to (1.004,2) both round to step 100.
    if (square_points) {
        const double unit = std::pow(10.0, -decimals);
        const auto step = [&](float v) { return std::round(double(v) / unit); };
        std::vector<Cmd> kept;
        kept.reserve(cmds.size());
        for (size_t i = 0; i < cmds.size();) {
            size_t j = i + 1;
            bool drawn = false, still = true;
            for (; j < cmds.size() && cmds[j].op != 'm'; ++j) {
                const int n = cmds[j].op == 'c' ? 6 : cmds[j].op == 'h' ? 0 : 2;
                drawn = drawn || n > 0;
                for (int k = 0; k < n; k += 2)
                    still = still && step(cmds[j].v[k]) == step(cmds[i].v[0]) &&
                            step(cmds[j].v[k + 1]) == step(cmds[i].v[1]);
            }
            if (cmds[i].op == 'm' && drawn && still) {
                kept.push_back(cmds[i]);
                // The new line is one unit long in x, so after rounding it still writes as a
                // segment rather than a point; any close in the subpath is dropped.
                kept.push_back({'l', {float(cmds[i].v[0] + unit), cmds[i].v[1]}});
            } else {
                kept.insert(kept.end(), cmds.begin() + long(i), cmds.begin() + long(j));
            }
            i = j;
        }
        cmds = std::move(kept);
    }
    PdfPath out;
    out.ops.reserve(cmds.size() * 16);
    for (const Cmd& c : cmds) {
        const int n = c.op == 'c' ? 6 : c.op == 'h' ? 0 : 2;
        for (int k = 0; k < n; k += 2) {
            // One non-finite coordinate fails the whole path.
            if (!std::isfinite(c.v[k]) || !std::isfinite(c.v[k + 1])) return std::nullopt;
            // Bounds include control points as well as end points.
            out.bounds.add({c.v[k], c.v[k + 1]});
            append_fixed(out.ops, c.v[k], decimals);
            out.ops += ' ';
            append_fixed(out.ops, c.v[k + 1], decimals);
            out.ops += ' ';
        }
        out.ops += c.op;
        out.ops += '\n';
    }
    return out;
}

std::optional<PdfStroke> to_pdf_stroke(const core::Stroke& stroke) {
    PdfStroke s;
    s.width = static_cast<float>(stroke.width);
    // Zero, negative, NaN or infinite widths give no stroke.
    if (!(s.width > 0) || !std::isfinite(s.width)) return std::nullopt;
    s.rgb = {stroke.color.r, stroke.color.g, stroke.color.b};
    s.opacity = std::min(stroke.color.a / 255.0, 1.0);
    // The enum values are written directly as PDF cap and join codes.
    s.cap = static_cast<uint8_t>(stroke.cap);
    s.join = static_cast<uint8_t>(stroke.join);
    if (stroke.dash && core::dash_is_usable(*stroke.dash)) {
        // The lengths are written to three decimals: a list that would read as all zeros (which
        // readers refuse or loop on) stays solid.
        double written = 0;
        // For example, lengths {0.0004, 0.0003} round to 0 and 0, so the stroke stays solid, while
        // {0.5} sums to 500 and is kept.
        for (float v : *stroke.dash) written += std::round(double(v) * 1000);
        if (written > 0) s.dash = stroke.dash;
    }
    return s;
}

}  // namespace pdf
