#include <algorithm>
#include <cmath>

#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_image_accessors.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>

#include "raster/agg_bridge_p.h"

namespace raster {

namespace {

// Stroke outlines of extreme geometry can overflow to inf or NaN, which the rasterizer's
// fixed-point conversion must never see; such vertices are dropped.
template <class VS>
class FiniteOnly {
   public:
    explicit FiniteOnly(VS& src) : src_(src) {}
    void rewind(unsigned id) { src_.rewind(id); }
    unsigned vertex(double* x, double* y) {
        for (;;) {
            const unsigned cmd = src_.vertex(x, y);
            if (!agg::is_vertex(cmd) || (std::isfinite(*x) && std::isfinite(*y))) return cmd;
        }
    }

   private:
    VS& src_;
};

// Drops line-to vertices that, with both neighbours, lie entirely above or entirely below the
// canvas rows. The edges replacing them stay on the same side, and a row's coverage depends
// only on the edges crossing it, so the canvas rows come out exactly as without culling while
// a band skips the cells of everything outside it.
template <class VS>
class BandCull {
   public:
    BandCull(VS& src, double lo, double hi) : src_(src), lo_(lo), hi_(hi) {}
    void rewind(unsigned id) {
        src_.rewind(id);
        has_cur_ = has_prev_ = false;
    }
    unsigned vertex(double* x, double* y) {
        for (;;) {
            if (!has_cur_) {
                cur_ = pull();
                has_cur_ = true;
            }
            if (agg::is_stop(cur_.cmd)) return emit(cur_, x, y);
            if (!agg::is_vertex(cur_.cmd)) {
                has_cur_ = has_prev_ = false;
                return emit(cur_, x, y);
            }
            const V next = pull();
            bool keep = true;
            if (has_prev_ && agg::is_line_to(cur_.cmd) && agg::is_line_to(next.cmd)) {
                keep = !((prev_.y < lo_ && cur_.y < lo_ && next.y < lo_) ||
                         (prev_.y > hi_ && cur_.y > hi_ && next.y > hi_));
            }
            const V out = cur_;
            prev_ = cur_;
            has_prev_ = true;
            cur_ = next;
            if (keep) return emit(out, x, y);
        }
    }

   private:
    struct V {
        double x = 0, y = 0;
        unsigned cmd = agg::path_cmd_stop;
    };
    V pull() {
        V v;
        v.cmd = src_.vertex(&v.x, &v.y);
        return v;
    }
    static unsigned emit(const V& v, double* x, double* y) {
        *x = v.x;
        *y = v.y;
        return v.cmd;
    }
    VS& src_;
    double lo_, hi_;
    V prev_, cur_;
    bool has_prev_ = false, has_cur_ = false;
};

// Feeds a device-space vertex source to the canvas rasterizer: non-finite vertices dropped,
// geometry outside the canvas rows culled.
template <class VS>
void add_to_rasterizer(Canvas& canvas, VS& vs, core::FillRule rule) {
    FiniteOnly<VS> safe(vs);
    BandCull<FiniteOnly<VS>> culled(safe, -1.0, double(canvas.height) + 1.0);
    canvas.ras.reset();
    canvas.ras.filling_rule(rule == core::FillRule::EvenOdd ? agg::fill_even_odd
                                                            : agg::fill_non_zero);
    canvas.ras.add_path(culled);
}

template <class VS>
void render(Canvas& canvas, VS& vs, core::FillRule rule, const agg::rgba8& premul,
            const Mask* mask) {
    add_to_rasterizer(canvas, vs, rule);
    if (mask) {
        agg::rendering_buffer mbuf(const_cast<uint8_t*>(mask->coverage.data()), mask->width,
                                   mask->height, int(mask->width));
        agg::alpha_mask_gray8 am(mbuf);
        MaskedPixFmt pf(canvas.pixf, am);
        MaskedRenBase rb(pf);
        agg::render_scanlines_aa_solid(canvas.ras, canvas.sl, rb, premul);
    } else {
        RenBase rb(canvas.pixf);
        agg::render_scanlines_aa_solid(canvas.ras, canvas.sl, rb, premul);
    }
}

agg::rgba8 premultiplied(core::Color c) {
    agg::rgba8 v(c.r, c.g, c.b, c.a);
    v.premultiply();
    return v;
}

// Past this many dashes the stroke is drawn solid: a dash pattern over a path a million times
// longer than the page would otherwise generate millions of tiny polygons. At that density the
// dashes are far below a pixel apart on anything visible, so solid is what the eye sees.
constexpr double MAX_DASHES = 200000;

// On/off pairs usable as a dash pattern: an even count (at least two), all non-negative, with a
// finite positive sum. Anything else strokes solid.
bool usable_dash(const std::vector<float>& d) {
    if (d.size() < 2 || d.size() % 2 != 0) return false;
    double sum = 0;
    for (float v : d) {
        if (!(v >= 0)) return false;
        sum += v;
    }
    return std::isfinite(sum) && sum > 0;
}

struct Vertex {
    double x, y;
};

// Splits every subpath of `path` (closing segments included) into the "on" stretches of the
// pattern, restarting the pattern at each subpath. Returns nothing when the pattern would
// exceed MAX_DASHES.
std::optional<agg::path_storage> dash_path(agg::path_storage& path,
                                           const std::vector<float>& dash) {
    std::vector<std::vector<Vertex>> subpaths;
    path.rewind(0);
    double x, y;
    for (unsigned cmd; !agg::is_stop(cmd = path.vertex(&x, &y));) {
        if (agg::is_move_to(cmd)) {
            subpaths.push_back({{x, y}});
        } else if (agg::is_vertex(cmd)) {
            if (subpaths.empty()) subpaths.push_back({{0, 0}});
            subpaths.back().push_back({x, y});
        } else if (agg::is_close(cmd) && !subpaths.empty() && subpaths.back().size() > 1) {
            subpaths.back().push_back(subpaths.back().front());
        }
    }
    double period = 0;
    for (float v : dash) period += v;
    double total = 0;
    for (const auto& sp : subpaths)
        for (size_t i = 1; i < sp.size(); ++i)
            total += std::hypot(sp[i].x - sp[i - 1].x, sp[i].y - sp[i - 1].y);
    if (!(total / period * double(dash.size() / 2) <= MAX_DASHES)) return std::nullopt;

    agg::path_storage out;
    for (const auto& sp : subpaths) {
        size_t idx = 0;
        double left = dash[0];  // length remaining in the current dash entry
        bool drawing = false;
        for (size_t i = 1; i < sp.size(); ++i) {
            Vertex a = sp[i - 1];
            const Vertex b = sp[i];
            double seg = std::hypot(b.x - a.x, b.y - a.y);
            while (seg > 0) {
                const bool on = idx % 2 == 0;
                const double step = std::min(left, seg);
                const double t = step / seg;
                const Vertex m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
                if (on) {
                    if (!drawing) out.move_to(a.x, a.y);
                    out.line_to(m.x, m.y);
                    drawing = true;
                }
                a = m;
                seg -= step;
                left -= step;
                if (left <= 0) {
                    idx = (idx + 1) % dash.size();
                    left = dash[idx];
                    drawing = false;
                }
            }
        }
    }
    return out;
}

template <class VS>
void stroke_source(Canvas& canvas, VS& src, const agg::trans_affine& mtx,
                   const core::Stroke& stroke, float width, const Mask* mask) {
    agg::conv_stroke<VS> st(src);
    st.width(width);
    st.miter_limit(4.0);
    switch (stroke.cap) {
        case core::CapStyle::Butt:
            st.line_cap(agg::butt_cap);
            break;
        case core::CapStyle::Round:
            st.line_cap(agg::round_cap);
            break;
        case core::CapStyle::Square:
            st.line_cap(agg::square_cap);
            break;
    }
    switch (stroke.join) {
        case core::JoinStyle::Miter:
            st.line_join(agg::miter_join);
            break;
        case core::JoinStyle::Round:
            st.line_join(agg::round_join);
            break;
        case core::JoinStyle::Bevel:
            st.line_join(agg::bevel_join);
            break;
    }
    // Round joins and caps are approximated at the device scale, but never with more steps
    // than a pen 1e5 px wide needs, so an absurd width cannot make millions of arc points.
    const double scale = mtx.scale();
    const double half = 0.5 * width;
    st.approximation_scale(std::max(1e-6, std::min(scale, 1e5 / half)));
    agg::trans_affine tm = mtx;
    agg::conv_transform<agg::conv_stroke<VS>> tr(st, tm);
    render(canvas, tr, core::FillRule::NonZero, premultiplied(stroke.color), mask);
}

}  // namespace

void fill_path(Canvas& canvas, agg::path_storage& path, const agg::trans_affine& mtx,
               core::FillRule rule, core::Color color, const Mask* mask) {
    agg::trans_affine tm = mtx;
    agg::conv_transform<agg::path_storage> tr(path, tm);
    render(canvas, tr, rule, premultiplied(color), mask);
}

void stroke_path(Canvas& canvas, agg::path_storage& path, const agg::trans_affine& mtx,
                 const core::Stroke& stroke, const Mask* mask) {
    const float width = float(stroke.width);
    if (!(width > 0) || !std::isfinite(width)) return;
    if (stroke.dash && usable_dash(*stroke.dash)) {
        if (auto dashed = dash_path(path, *stroke.dash)) {
            stroke_source(canvas, *dashed, mtx, stroke, width, mask);
            return;
        }
    }
    stroke_source(canvas, path, mtx, stroke, width, mask);
}

Mask rasterize_clip(Canvas& canvas, agg::path_storage& path, const agg::trans_affine& mtx,
                    core::FillRule rule) {
    Mask m{std::vector<uint8_t>(size_t(canvas.width) * canvas.height, 0), canvas.width,
           canvas.height};
    agg::rendering_buffer mbuf(m.coverage.data(), m.width, m.height, int(m.width));
    agg::pixfmt_gray8 pf(mbuf);
    agg::renderer_base<agg::pixfmt_gray8> rb(pf);
    agg::trans_affine tm = mtx;
    agg::conv_transform<agg::path_storage> tr(path, tm);
    add_to_rasterizer(canvas, tr, rule);
    agg::render_scanlines_aa_solid(canvas.ras, canvas.sl, rb, agg::gray8(255));
    return m;
}

void draw_pixels(Canvas& canvas, const uint8_t* px, uint32_t pw, uint32_t ph,
                 const agg::trans_affine& mtx, const Mask* mask) {
    if (pw == 0 || ph == 0) return;
    agg::trans_affine inv = mtx;
    const double det = mtx.determinant();
    if (!std::isfinite(det) || det == 0) return;
    inv.invert();
    if (!inv.is_valid()) return;
    agg::rendering_buffer ibuf(const_cast<uint8_t*>(px), pw, ph, int(pw) * 4);
    PixFmt ipf(ibuf);
    using Accessor = agg::image_accessor_clone<PixFmt>;
    using Interp = agg::span_interpolator_linear<>;
    using SpanGen = agg::span_image_filter_rgba_nn<Accessor, Interp>;
    Accessor acc(ipf);
    Interp interp(inv);
    SpanGen sg(acc, interp);
    agg::span_allocator<agg::rgba8> sa;

    agg::path_storage rect;
    rect.move_to(0, 0);
    rect.line_to(pw, 0);
    rect.line_to(pw, ph);
    rect.line_to(0, ph);
    rect.close_polygon();
    agg::trans_affine tm = mtx;
    agg::conv_transform<agg::path_storage> tr(rect, tm);
    add_to_rasterizer(canvas, tr, core::FillRule::NonZero);
    if (mask) {
        agg::rendering_buffer mbuf(const_cast<uint8_t*>(mask->coverage.data()), mask->width,
                                   mask->height, int(mask->width));
        agg::alpha_mask_gray8 am(mbuf);
        MaskedPixFmt pf(canvas.pixf, am);
        MaskedRenBase rb(pf);
        agg::render_scanlines_aa(canvas.ras, canvas.sl, rb, sa, sg);
    } else {
        RenBase rb(canvas.pixf);
        agg::render_scanlines_aa(canvas.ras, canvas.sl, rb, sa, sg);
    }
}

}  // namespace raster
