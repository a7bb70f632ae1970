#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_image_accessors.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>

#include "parallel/parallel.h"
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

agg::rgba8 premultiplied(core::Color c) {
    agg::rgba8 v(c.r, c.g, c.b, c.a);
    v.premultiply();
    return v;
}

// Past this many dashes the stroke is drawn solid: a dash pattern over a path a million times
// longer than the page would otherwise generate millions of tiny polygons. At that density the
// dashes are far below a pixel apart on anything visible, so solid is what the eye sees.
constexpr double MAX_DASHES = 200000;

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

// SVG and PDF viewers stroke a subpath that goes nowhere (a move followed only by lines back to
// its own point, such as a dash of no length) as its caps alone: a dot for round caps, a square
// aligned with the local x axis for square caps. AGG's stroker drops such a subpath, so it is
// given a length far too small to see, along x, and its two caps make the dot or the square.
// Nothing when the path has no such subpath.
std::optional<agg::path_storage> with_zero_length_caps(agg::path_storage& path, double width) {
    struct Span {
        unsigned begin, end;  // vertex indices: the move and one past the last line
        bool zero;
    };
    std::vector<Span> spans;
    bool any = false;
    const unsigned n = path.total_vertices();
    double x0 = 0, y0 = 0;
    for (unsigned i = 0; i < n; ++i) {
        double x, y;
        const unsigned cmd = path.vertex(i, &x, &y);
        if (agg::is_move_to(cmd)) {
            spans.push_back({i, i + 1, true});
            x0 = x;
            y0 = y;
        } else if (agg::is_vertex(cmd) && !spans.empty()) {
            Span& s = spans.back();
            s.end = i + 1;
            if (s.zero && std::hypot(x - x0, y - y0) > agg::vertex_dist_epsilon) s.zero = false;
        } else if (!spans.empty()) {
            spans.back().end = i + 1;  // a close
        }
    }
    for (Span& s : spans) {
        s.zero = s.zero && s.end > s.begin + 1;
        any = any || s.zero;
    }
    if (!any) return std::nullopt;
    agg::path_storage out;
    for (const Span& s : spans) {
        double x, y;
        if (s.zero) {
            path.vertex(s.begin, &x, &y);
            const double len =
                std::max({std::fabs(width) * 1e-6, (std::fabs(x) + std::fabs(y)) * 1e-12, 1e-12});
            out.move_to(x, y);
            out.line_to(x + len, y);
            continue;
        }
        for (unsigned i = s.begin; i < s.end; ++i) {
            const unsigned cmd = path.vertex(i, &x, &y);
            if (agg::is_move_to(cmd))
                out.move_to(x, y);
            else if (agg::is_vertex(cmd))
                out.line_to(x, y);
            else
                out.close_polygon();
        }
    }
    return out;
}

constexpr int64_t SUBPIXEL = agg::poly_subpixel_scale;
// Slanted edges taller than this are split at their grid midpoints (as AGG itself splits very
// wide edges), so a band never walks more than a few rows of an edge it crosses.
constexpr int64_t SPLIT_ROWS = 32;

// floor(v * 256 + 0.5): unlike AGG's iround it commutes with a whole-row shift. Outlines are
// clipped to +-GRID_LIMIT_PX first (clip_to_grid), so the clamp only catches rounding.
constexpr double GRID_LIMIT_PX = 1.5e13;
int64_t to_grid(double v) {
    const double g = std::floor(v * double(SUBPIXEL) + 0.5);
    return int64_t(std::clamp(g, -4.0e15, 4.0e15));
}

bool beyond_grid(const Vertex& v) {
    return !(std::abs(v.x) <= GRID_LIMIT_PX && std::abs(v.y) <= GRID_LIMIT_PX);
}

// The closed outline clipped to the square of side 2 GRID_LIMIT_PX (Sutherland-Hodgman), far
// beyond any canvas (at most 2^22 px). Clamping x and y separately would bend an edge towards
// a far vertex; clipping keeps every edge's course inside the square, so fills and strokes
// cover the canvas exactly as the unclipped outline would.
std::vector<Vertex> clip_to_grid(std::vector<Vertex> poly) {
    const double lim = GRID_LIMIT_PX;
    std::vector<Vertex> next;
    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
        // Signed distance inside the edge's half-plane; >= 0 is kept.
        auto inside = [&](const Vertex& v) {
            const double c = edge < 2 ? v.x : v.y;
            return edge % 2 == 0 ? lim - c : c + lim;
        };
        next.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const Vertex& a = poly[i];
            const Vertex& b = poly[i + 1 == poly.size() ? 0 : i + 1];
            const double da = inside(a), db = inside(b);
            if (da >= 0) next.push_back(a);
            if ((da >= 0) != (db >= 0)) {
                // The crossing lies on the edge exactly, whatever the rounding of t: at 1e30
                // one ulp of the far coordinate is wider than the whole square.
                const double t = da / (da - db);
                const double bound = edge % 2 == 0 ? lim : -lim;
                if (edge < 2)
                    next.push_back({bound, a.y + t * (b.y - a.y)});
                else
                    next.push_back({a.x + t * (b.x - a.x), bound});
            }
        }
        poly.swap(next);
    }
    return poly;
}

std::vector<GridPoint> to_grid_outline(std::vector<Vertex> raw) {
    if (std::any_of(raw.begin(), raw.end(), beyond_grid)) raw = clip_to_grid(std::move(raw));
    std::vector<GridPoint> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) out[i] = {to_grid(raw[i].x), to_grid(raw[i].y)};
    return out;
}

// Pieces wholly above or below the page are left alone: no band ever crosses them, and the
// number of pieces stays bounded by the page height however far an edge reaches.
void split_edge(GridPoint a, GridPoint b, int64_t page_lo, int64_t page_hi,
                std::vector<GridPoint>& out) {
    if (a.x != b.x && std::abs(b.y - a.y) > SPLIT_ROWS * SUBPIXEL &&
        std::max(a.y, b.y) >= page_lo && std::min(a.y, b.y) <= page_hi) {
        const GridPoint m{(a.x + b.x) >> 1, (a.y + b.y) >> 1};
        split_edge(a, m, page_lo, page_hi, out);
        split_edge(m, b, page_lo, page_hi, out);
        return;
    }
    out.push_back(b);
}

// Page rows beyond which edges are no longer split (see split_edge).
struct PageRange {
    int64_t lo, hi;
    explicit PageRange(double page_height)
        : lo(-SUBPIXEL), hi((int64_t(std::min(page_height, 1e12)) + 1) * SUBPIXEL) {}
};

// Appends one closed outline (at least two points) with its edges split.
void add_outline(DevicePath& out, std::vector<Vertex> device, const PageRange& page) {
    if (device.size() < 2) return;
    const std::vector<GridPoint> raw = to_grid_outline(std::move(device));
    if (raw.size() < 2) return;
    DevicePath::Subpath sp;
    sp.begin = uint32_t(out.pts.size());
    out.pts.push_back(raw[0]);
    for (size_t j = 0; j < raw.size(); ++j)
        split_edge(raw[j], raw[j + 1 == raw.size() ? 0 : j + 1], page.lo, page.hi, out.pts);
    out.pts.pop_back();  // the closing edge ends where the outline began
    sp.end = uint32_t(out.pts.size());
    sp.y_min = sp.y_max = raw[0].y;
    for (size_t j = sp.begin; j < sp.end; ++j) {
        sp.y_min = std::min(sp.y_min, out.pts[j].y);
        sp.y_max = std::max(sp.y_max, out.pts[j].y);
    }
    out.y_min = std::min(out.y_min, double(sp.y_min) / SUBPIXEL);
    out.y_max = std::max(out.y_max, double(sp.y_max) / SUBPIXEL);
    out.subpaths.push_back(sp);
}

// add_outline for an outline made of consecutive pieces, each piece's edges split on the pool.
void add_outline_pieces(DevicePath& out, std::vector<std::vector<Vertex>> device,
                        const PageRange& page) {
    std::erase_if(device, [](const auto& piece) { return piece.empty(); });
    size_t total = 0;
    bool far = false;
    for (const auto& piece : device) {
        total += piece.size();
        far = far || std::any_of(piece.begin(), piece.end(), beyond_grid);
    }
    if (total < 2) return;
    if (far) {  // clipping needs the whole outline at once
        std::vector<Vertex> all;
        all.reserve(total);
        for (const auto& piece : device) all.insert(all.end(), piece.begin(), piece.end());
        add_outline(out, std::move(all), page);
        return;
    }
    std::vector<std::vector<GridPoint>> pieces(device.size());
    parallel::for_each_index(device.size(), [&](size_t i) {
        pieces[i] = to_grid_outline(std::move(device[i]));
    });
    const GridPoint first = pieces.front().front();
    // Split piece i: the edges leaving its points, the last one into the next piece (or back
    // to the first point); the first point itself is not repeated.
    std::vector<std::vector<GridPoint>> split(pieces.size());
    parallel::for_each_index(pieces.size(), [&](size_t i) {
        const auto& src = pieces[i];
        auto& dst = split[i];
        dst.reserve(src.size() + src.size() / 8);
        for (size_t j = 0; j < src.size(); ++j) {
            const GridPoint next = j + 1 < src.size()      ? src[j + 1]
                                   : i + 1 < pieces.size() ? pieces[i + 1].front()
                                                           : first;
            split_edge(src[j], next, page.lo, page.hi, dst);
        }
    });
    split.back().pop_back();  // the closing edge ends where the outline began
    DevicePath::Subpath sp;
    sp.begin = uint32_t(out.pts.size());
    size_t n = 1;
    for (const auto& piece : split) n += piece.size();
    out.pts.reserve(out.pts.size() + n);
    out.pts.push_back(first);
    sp.y_min = sp.y_max = first.y;
    for (const auto& piece : split) {
        out.pts.insert(out.pts.end(), piece.begin(), piece.end());
        for (const GridPoint& q : piece) {
            sp.y_min = std::min(sp.y_min, q.y);
            sp.y_max = std::max(sp.y_max, q.y);
        }
    }
    sp.end = uint32_t(out.pts.size());
    out.y_min = std::min(out.y_min, double(sp.y_min) / SUBPIXEL);
    out.y_max = std::max(out.y_max, double(sp.y_max) / SUBPIXEL);
    out.subpaths.push_back(sp);
}

void index_blocks(DevicePath& out) {
    if (out.pts.size() < 4 * DevicePath::BLOCK) return;
    out.blocks.reserve(out.pts.size() / DevicePath::BLOCK + 1);
    for (size_t b = 0; b < out.pts.size(); b += DevicePath::BLOCK) {
        DevicePath::Block blk{out.pts[b].y, out.pts[b].y};
        for (size_t j = b + 1; j < std::min(b + DevicePath::BLOCK, out.pts.size()); ++j) {
            blk.y_min = std::min(blk.y_min, out.pts[j].y);
            blk.y_max = std::max(blk.y_max, out.pts[j].y);
        }
        out.blocks.push_back(blk);
    }
}

template <class VS>
DevicePath record(VS& vs, double page_height) {
    DevicePath out;
    const PageRange page(page_height);
    std::vector<Vertex> raw;
    FiniteOnly<VS> safe(vs);
    safe.rewind(0);
    double x, y;
    for (unsigned cmd; !agg::is_stop(cmd = safe.vertex(&x, &y));) {
        if (agg::is_move_to(cmd)) {
            add_outline(out, std::move(raw), page);
            raw.clear();
        }
        if (agg::is_vertex(cmd)) raw.push_back({x, y});
    }
    add_outline(out, std::move(raw), page);
    index_blocks(out);
    return out;
}

using Stroker = agg::math_stroke<agg::pod_bvector<agg::point_d, 6>>;

// Polylines at least this long are stroked on the pool.
constexpr unsigned PARALLEL_STROKE_VERTICES = 4096;

// The outline conv_stroke makes of one long open polyline (a move followed by line segments
// only), with its caps and joins computed on the pool: the source is cleaned up by the same
// vertex sequence, and caps and joins are taken in the stroker's order (start cap, joins
// forward, end cap, joins backward), so the vertices are the same. Nothing when the path is
// not such a polyline.
std::optional<DevicePath> stroke_polyline_parallel(agg::path_storage& path,
                                                   const agg::trans_affine& mtx,
                                                   const Stroker& stroker, double page_height) {
    const unsigned n_in = path.total_vertices();
    if (n_in < PARALLEL_STROKE_VERTICES) return std::nullopt;
    double x, y;
    agg::vertex_sequence<agg::vertex_dist, 6> seq;
    for (unsigned i = 0; i < n_in; ++i) {
        const unsigned cmd = path.vertex(i, &x, &y);
        if (i == 0 ? !agg::is_move_to(cmd) : !agg::is_line_to(cmd)) return std::nullopt;
        if (i == 0)
            seq.modify_last(agg::vertex_dist(x, y));
        else
            seq.add(agg::vertex_dist(x, y));
    }
    seq.close(false);
    DevicePath out;
    const size_t n = seq.size();
    if (n < 2) return out;
    std::vector<agg::vertex_dist> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = seq[i];
    // Piece k: 0 start cap, 1 .. n-2 forward joins, n-1 end cap, n .. 2n-3 backward joins
    // at vertices n-2 down to 1.
    const size_t pieces = 2 * n - 2;
    const size_t chunk = 2048;
    const size_t chunks = (pieces + chunk - 1) / chunk;
    std::vector<std::vector<Vertex>> parts(chunks);
    parallel::for_each_index(chunks, [&](size_t c) {
        Stroker st = stroker;
        agg::pod_bvector<agg::point_d, 6> pts;
        std::vector<Vertex>& part = parts[c];
        part.reserve(8 * chunk);
        const size_t k1 = std::min(pieces, (c + 1) * chunk);
        for (size_t k = c * chunk; k < k1; ++k) {
            if (k == 0) {
                st.calc_cap(pts, v[0], v[1], v[0].dist);
            } else if (k < n - 1) {
                st.calc_join(pts, v[k - 1], v[k], v[k + 1], v[k - 1].dist, v[k].dist);
            } else if (k == n - 1) {
                st.calc_cap(pts, v[n - 1], v[n - 2], v[n - 2].dist);
            } else {
                const size_t i = 2 * n - 2 - k;
                st.calc_join(pts, v[i + 1], v[i], v[i - 1], v[i].dist, v[i - 1].dist);
            }
            for (unsigned j = 0; j < pts.size(); ++j) {
                double px = pts[j].x, py = pts[j].y;
                mtx.transform(&px, &py);
                if (std::isfinite(px) && std::isfinite(py)) part.push_back({px, py});
            }
        }
    });
    add_outline_pieces(out, std::move(parts), PageRange(page_height));
    index_blocks(out);
    return out;
}

// Rows outside [0, height) never see a vertex of this path (or are never touched by it).
bool misses_canvas(const Canvas& canvas, const DevicePath& p) {
    return p.empty() || p.y_max - canvas.origin_y < -1.0 ||
           p.y_min - canvas.origin_y > double(canvas.height) + 1.0;
}

// Hands device geometry to the rasterizer, shifted to the canvas rows and trimmed to them.
//
// The coverage of a row depends only on the edges that cross it, so anything may happen to
// geometry outside [lo, hi] as long as every edge keeps its exact course inside. Subpaths that
// miss the rows are skipped. A vertex is moved onto the nearest of the lines y = lo and y = hi
// (whole pixel rows), except where it ends a slanted edge that reaches into the rows: moving it
// would change that edge's slope. Vertical edges stay exact when cut. Runs of moved vertices on
// one line are dropped (their edges are horizontal on a row boundary and cover nothing). A band
// thus pays for little more than its own rows, and its pixels equal those of a single-band
// render bit for bit.
void add_to_rasterizer(Canvas& canvas, const DevicePath& p, core::FillRule rule) {
    canvas.ras.reset();
    canvas.ras.filling_rule(rule == core::FillRule::EvenOdd ? agg::fill_even_odd
                                                            : agg::fill_non_zero);
    const int64_t shift = int64_t(canvas.origin_y) * SUBPIXEL;
    const int64_t lo = -SUBPIXEL + shift, hi = (int64_t(canvas.height) + 1) * SUBPIXEL + shift;
    constexpr size_t BLOCK = DevicePath::BLOCK;
    for (const auto& sp : p.subpaths) {
        if (sp.y_max < lo || sp.y_min > hi) continue;
        const GridPoint* pts = p.pts.data() + sp.begin;
        const size_t m = sp.end - sp.begin;
        // Whether the edge from vertex j to the next reaches into the rows with a slope.
        auto slanted_in = [&](size_t j) {
            const size_t k = j + 1 == m ? 0 : j + 1;
            const int64_t ya = pts[j].y, yb = pts[k].y;
            return pts[j].x != pts[k].x && std::max(ya, yb) >= lo && std::min(ya, yb) <= hi;
        };
        // -1 moved onto lo, +1 moved onto hi, 0 kept.
        auto side_of = [&](size_t j) -> int {
            if (slanted_in(j) || slanted_in(j == 0 ? m - 1 : j - 1)) return 0;
            return pts[j].y < lo ? -1 : (pts[j].y > hi ? 1 : 0);
        };
        bool started = false;
        int prev = 0, cur = side_of(0), next = m > 1 ? side_of(1) : 0;
        for (size_t j = 0; j < m;) {
            const bool inner = j > 0 && j + 1 < m;
            if (!(cur != 0 && inner && prev == cur && next == cur)) {
                const int64_t y = (cur < 0 ? lo : (cur > 0 ? hi : pts[j].y)) - shift;
                const double xd = double(pts[j].x) / SUBPIXEL, yd = double(y) / SUBPIXEL;
                if (!started)
                    canvas.ras.move_to_d(xd, yd);
                else
                    canvas.ras.line_to_d(xd, yd);
                started = true;
            }
            // Inside a stretch of blocks wholly beyond one line, all but the first and last
            // vertex are moved onto it and their edges stay outside, so all but the first two
            // and the last two are dropped.
            const size_t g = sp.begin + j + 1;  // global index of the next vertex
            if (!p.blocks.empty() && g % BLOCK == 2 && g >= sp.begin + 2 &&
                g - 2 + BLOCK <= sp.end) {
                auto beyond = [&](size_t b) {
                    const DevicePath::Block& blk = p.blocks[b];
                    return blk.y_max < lo ? -1 : (blk.y_min > hi ? 1 : 0);
                };
                size_t b = (g - 2) / BLOCK;
                const int s = beyond(b);
                if (s != 0) {
                    while ((b + 2) * BLOCK <= sp.end && beyond(b + 1) == s) ++b;
                    j = (b + 1) * BLOCK - 2 - sp.begin;  // the stretch's second-to-last vertex
                    prev = s;
                    cur = side_of(j);
                    next = j + 1 < m ? side_of(j + 1) : 0;
                    continue;
                }
            }
            ++j;
            prev = cur;
            cur = next;
            next = j + 1 < m ? side_of(j + 1) : 0;
        }
    }
}

// agg::render_scanlines restricted to the canvas rows: edges kept for their part inside the
// band also leave cells above and below it, which need no sweeping.
template <class Ren>
void render_rows(Canvas& canvas, Ren& ren) {
    if (!canvas.ras.rewind_scanlines()) return;
    const int first = std::max(canvas.ras.min_y(), 0);
    if (first >= int(canvas.height) || !canvas.ras.navigate_scanline(first)) return;
    canvas.sl.reset(canvas.ras.min_x(), canvas.ras.max_x());
    ren.prepare();
    while (canvas.ras.sweep_scanline(canvas.sl)) {
        if (canvas.sl.y() >= int(canvas.height)) break;
        ren.render(canvas.sl);
    }
}

template <class RenBaseT>
void render_solid(Canvas& canvas, RenBaseT& rb, const agg::rgba8& premul) {
    agg::renderer_scanline_aa_solid<RenBaseT> ren(rb);
    ren.color(premul);
    render_rows(canvas, ren);
}

// The y offset of a band applied to span interpolation: pixel rows are band rows, the image
// transform is in page rows.
template <class Inner>
class ShiftedInterpolator : public Inner {
   public:
    ShiftedInterpolator(typename Inner::trans_type& t, double dy) : Inner(t), dy_(dy) {}
    void begin(double x, double y, unsigned len) { Inner::begin(x, y + dy_, len); }

   private:
    double dy_;
};

// Open subpaths with vertices far off the page, cut to the stretches inside a box around it
// (device px: the page, widened by `reach`, the farthest a pen, cap or miter reaches from
// its path, and by 2^20). Offsetting a pen along an edge 1e20 px long, or intersecting two such
// offsets at a join, loses every digit that places it on the page; the cut ends lie beyond
// anything visible, so their caps do not show. Nothing when no vertex is that far.
std::optional<agg::path_storage> without_far_stretches(agg::path_storage& path,
                                                       const agg::trans_affine& mtx, double reach,
                                                       double page_height) {
    const double m = reach + (1 << 20);
    const double x0 = -m, x1 = MAX_TARGET_EXTENT + m, y0 = -m, y1 = page_height + m;
    auto far = [&](double x, double y) {
        mtx.transform(&x, &y);
        return !(x >= x0 && x <= x1 && y >= y0 && y <= y1);
    };
    // Liang-Barsky: the parameters t0 <= t1 of the part of a .. b inside the box, if any.
    auto inside_params = [&](Vertex a, Vertex b) -> std::optional<std::pair<double, double>> {
        double ax = a.x, ay = a.y, bx = b.x, by = b.y;
        mtx.transform(&ax, &ay);
        mtx.transform(&bx, &by);
        const double dx = bx - ax, dy = by - ay;
        if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
        double t0 = 0, t1 = 1;
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0) return std::nullopt;
            } else if (p[k] < 0) {
                t0 = std::max(t0, q[k] / p[k]);
            } else {
                t1 = std::min(t1, q[k] / p[k]);
            }
        }
        if (t0 > t1) return std::nullopt;
        return std::pair{t0, t1};
    };
    struct Sub {
        std::vector<Vertex> pts;
        bool closed = false;
    };
    std::vector<Sub> subs;
    bool any_far = false;
    path.rewind(0);
    double x, y;
    for (unsigned cmd; !agg::is_stop(cmd = path.vertex(&x, &y));) {
        if (agg::is_move_to(cmd) || (agg::is_vertex(cmd) && subs.empty())) subs.emplace_back();
        if (agg::is_vertex(cmd)) {
            subs.back().pts.push_back({x, y});
            any_far = any_far || far(x, y);
        } else if (agg::is_close(cmd) && !subs.empty()) {
            subs.back().closed = true;
        }
    }
    if (!any_far) return std::nullopt;
    agg::path_storage out;
    for (Sub& sub : subs) {
        if (sub.closed && sub.pts.size() >= 2) {
            // Opened at a far vertex, if any: the join there cannot show, so the outline is the
            // same as the closed one's wherever it is visible.
            const auto at = std::find_if(sub.pts.begin(), sub.pts.end(),
                                         [&](const Vertex& v) { return far(v.x, v.y); });
            if (at != sub.pts.end()) {
                std::rotate(sub.pts.begin(), at, sub.pts.end());
                sub.pts.push_back(sub.pts.front());
                sub.closed = false;
            }
        }
        if (sub.closed || sub.pts.size() < 2) {
            for (size_t i = 0; i < sub.pts.size(); ++i)
                i == 0 ? out.move_to(sub.pts[i].x, sub.pts[i].y)
                       : out.line_to(sub.pts[i].x, sub.pts[i].y);
            if (sub.closed) out.close_polygon();
            continue;
        }
        bool open = false;  // the last point emitted ends where the next segment starts
        for (size_t i = 1; i < sub.pts.size(); ++i) {
            const Vertex a = sub.pts[i - 1], b = sub.pts[i];
            // The part inside the box as a .. b parameters t0 .. t1, and as b .. a parameters
            // u0 .. u1: a cut point is placed from the nearer end (a + t0 (b - a) or
            // b + u0 (a - b)), since from a far end 1 - t is lost to rounding.
            const auto t = inside_params(a, b);
            const auto u = inside_params(b, a);
            if (!t || !u) {
                open = false;
                continue;
            }
            const auto [t0, t1] = *t;
            const auto [u0, u1] = *u;
            auto along = [](const Vertex& p, const Vertex& q, double k) {
                return k == 0 ? p : Vertex{p.x + k * (q.x - p.x), p.y + k * (q.y - p.y)};
            };
            const Vertex s = t0 <= 0.5 ? along(a, b, t0) : along(b, a, u1);
            const Vertex e = u0 <= 0.5 ? along(b, a, u0) : along(a, b, t1);
            if (!open || t0 > 0) out.move_to(s.x, s.y);
            out.line_to(e.x, e.y);
            open = u0 == 0;
        }
    }
    return out;
}

// Arc points all round joins and caps of one outline may add up to, about.
constexpr double OUTLINE_BUDGET = 1 << 22;

// Width, caps, joins, miter limit and arc precision, on conv_stroke or the bare stroker.
template <class S>
void configure(S& st, const core::Stroke& stroke, float width, const agg::trans_affine& mtx,
               size_t vertices) {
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
            // Past the limit a miter becomes a bevel, as SVG and PDF viewers draw it; AGG's
            // plain miter_join would cut the point off at the limit instead.
            st.line_join(agg::miter_join_revert);
            break;
        case core::JoinStyle::Round:
            st.line_join(agg::round_join);
            break;
        case core::JoinStyle::Bevel:
            st.line_join(agg::bevel_join);
            break;
    }
    // Round joins and caps are approximated at the device scale, but never with more steps
    // than a pen 1e5 px wide needs, nor (on long paths) than OUTLINE_BUDGET shared out over the
    // joins allows, so an absurd width cannot make millions of arc points. The pen is clamped
    // (device_stroke), so neither bound reaches 0.
    const double scale = mtx.scale();
    const double half = 0.5 * width;
    const double joins = std::max(1.0, double(vertices));
    const double steps = std::max(8.0, OUTLINE_BUDGET / joins);  // arc points per half turn
    const double by_budget = 0.125 / (half * (1 / std::cos(std::numbers::pi / (2 * steps)) - 1));
    st.approximation_scale(std::min({scale, 1e5 / half, by_budget}));
}

template <class VS>
DevicePath stroke_outline(VS& src, const agg::trans_affine& mtx, const core::Stroke& stroke,
                          float width, double page_height) {
    agg::conv_stroke<VS> st(src);
    configure(st, stroke, width, mtx, src.total_vertices());
    agg::trans_affine tm = mtx;
    agg::conv_transform<agg::conv_stroke<VS>> tr(st, tm);
    return record(tr, page_height);
}

}  // namespace

DevicePath device_fill(agg::path_storage& path, const agg::trans_affine& mtx, double page_height) {
    agg::trans_affine tm = mtx;
    agg::conv_transform<agg::path_storage> tr(path, tm);
    return record(tr, page_height);
}

DevicePath device_stroke(agg::path_storage& path, const agg::trans_affine& mtx,
                         const core::Stroke& stroke, double page_height) {
    float width = float(stroke.width);
    const double scale = mtx.scale();
    if (!(width > 0) || !std::isfinite(width) || !(scale > 0) || !std::isfinite(scale)) return {};
    // A pen this wide covers any target the rasterizer can address (2^22 px) from any vertex
    // near it, so wider pens are drawn at this width: their offsets stay far from overflow and
    // their arcs from degenerate steps.
    constexpr double MAX_PEN_PX = 1 << 24;
    if (double(width) * scale > MAX_PEN_PX) width = float(MAX_PEN_PX / scale);
    // Dashes first (their phase runs from the true start of each subpath), then the far
    // stretches are cut.
    const double reach = 4.0 * double(width) * scale;
    const bool capped = stroke.cap != core::CapStyle::Butt;
    if (stroke.dash && core::dash_is_usable(*stroke.dash)) {
        if (auto dashed = dash_path(path, *stroke.dash)) {
            auto near = without_far_stretches(*dashed, mtx, reach, page_height);
            agg::path_storage& src = near ? *near : *dashed;
            if (capped)
                if (auto dots = with_zero_length_caps(src, width))
                    return stroke_outline(*dots, mtx, stroke, width, page_height);
            return stroke_outline(src, mtx, stroke, width, page_height);
        }
    }
    auto near = without_far_stretches(path, mtx, reach, page_height);
    agg::path_storage& src = near ? *near : path;
    if (capped)
        if (auto dots = with_zero_length_caps(src, width))
            return stroke_outline(*dots, mtx, stroke, width, page_height);
    Stroker st;
    configure(st, stroke, width, mtx, src.total_vertices());
    if (auto outline = stroke_polyline_parallel(src, mtx, st, page_height))
        return std::move(*outline);
    return stroke_outline(src, mtx, stroke, width, page_height);
}

void fill_device(Canvas& canvas, const DevicePath& path, core::FillRule rule, core::Color color,
                 const Mask* mask) {
    if (misses_canvas(canvas, path) || color.a == 0) return;
    add_to_rasterizer(canvas, path, rule);
    const agg::rgba8 premul = premultiplied(color);
    if (mask) {
        agg::rendering_buffer mbuf(const_cast<uint8_t*>(mask->coverage.data()), mask->width,
                                   mask->height, int(mask->width));
        agg::alpha_mask_gray8 am(mbuf);
        MaskedPixFmt pf(canvas.pixf, am);
        MaskedRenBase rb(pf);
        render_solid(canvas, rb, premul);
    } else {
        RenBase rb(canvas.pixf);
        render_solid(canvas, rb, premul);
    }
}

Mask rasterize_clip(Canvas& canvas, const DevicePath& path, core::FillRule rule) {
    Mask m{std::vector<uint8_t>(size_t(canvas.width) * canvas.height, 0), canvas.width,
           canvas.height};
    if (misses_canvas(canvas, path)) return m;
    agg::rendering_buffer mbuf(m.coverage.data(), m.width, m.height, int(m.width));
    agg::pixfmt_gray8 pf(mbuf);
    agg::renderer_base<agg::pixfmt_gray8> rb(pf);
    add_to_rasterizer(canvas, path, rule);
    agg::renderer_scanline_aa_solid<agg::renderer_base<agg::pixfmt_gray8>> ren(rb);
    ren.color(agg::gray8(255));
    render_rows(canvas, ren);
    return m;
}

bool all_opaque(const uint8_t* rgba, size_t count) {
    uint32_t alpha = 0;
    const uint8_t alpha_byte[4] = {0, 0, 0, 255};
    std::memcpy(&alpha, alpha_byte, 4);
    // AND of whole pixels in blocks that vectorize, leaving at the first block that fails.
    for (size_t i = 0; i < count;) {
        const size_t end = std::min(count, i + 1024);
        uint32_t acc = alpha;
        for (; i < end; ++i) {
            uint32_t v;
            std::memcpy(&v, rgba + 4 * i, 4);
            acc &= v;
        }
        if (acc != alpha) return false;
    }
    return true;
}

namespace {
void draw_pixels_from(Canvas& canvas, const uint8_t* px, uint32_t pw, uint32_t ph,
                      uint32_t stride_px, const agg::trans_affine& mtx, const Mask* mask);
}  // namespace

void draw_pixels(Canvas& canvas, const uint8_t* px, uint32_t pw, uint32_t ph,
                 const agg::trans_affine& mtx, const Mask* mask) {
    if (pw == 0 || ph == 0) return;
    const double det = mtx.determinant();
    if (!std::isfinite(det) || det == 0) return;
    agg::trans_affine inv = mtx;
    inv.invert();
    if (!inv.is_valid()) return;

    // Pixels placed 1:1 at whole-pixel offsets: what the rasterizer would draw (full coverage,
    // each pixel sampled at its own centre), blended row by row without the span machinery.
    if (!mask && mtx.sx == 1 && mtx.sy == 1 && mtx.shx == 0 && mtx.shy == 0 &&
        mtx.tx == std::floor(mtx.tx) && mtx.ty == std::floor(mtx.ty) &&
        std::abs(mtx.tx) < MAX_TARGET_EXTENT && std::abs(mtx.ty) < 4294967296.0) {
        agg::rendering_buffer ibuf(const_cast<uint8_t*>(px), pw, ph, int(pw) * 4);
        PixFmt ipf(ibuf);
        const int64_t x0 = int64_t(mtx.tx), y0 = int64_t(mtx.ty - canvas.origin_y);
        const int64_t xa = std::max<int64_t>(x0, 0), xb = std::min<int64_t>(x0 + pw, canvas.width);
        const int64_t ya = std::max<int64_t>(y0, 0), yb = std::min<int64_t>(y0 + ph, canvas.height);
        for (int64_t y = ya; y < yb && xa < xb; ++y) {
            // Opaque pixels at full cover replace what is there: a row copy, same bytes.
            const uint8_t* src = px + (size_t(y - y0) * pw + size_t(xa - x0)) * 4;
            if (all_opaque(src, size_t(xb - xa)))
                canvas.pixf.copy_from(ibuf, int(xa), int(y), int(xa - x0), int(y - y0),
                                      unsigned(xb - xa));
            else
                canvas.pixf.blend_from(ipf, int(xa), int(y), int(xa - x0), int(y - y0),
                                       unsigned(xb - xa), agg::cover_full);
        }
        return;
    }

    // Only the source pixels on the page are handed on: the span interpolator works in 1/256 px
    // ints, which a source wider than 2^23 px would overflow. Resampling keeps the source at
    // most about one pixel per device pixel, so the crop is about page-sized. It is the same
    // for every band (sampling stays bit-identical), except on pages too tall for a single
    // band, where it is the band's rows.
    {
        double sx0 = INFINITY, sy0 = INFINITY, sx1 = -INFINITY, sy1 = -INFINITY;
        const bool tall = canvas.page_height > MAX_TARGET_EXTENT;
        const double cw = canvas.width, top = tall ? canvas.origin_y : 0.0;
        const double bottom = tall ? top + canvas.height : canvas.page_height;
        for (const auto& [cx, cy] : {std::pair{0.0, top}, {cw, top}, {0.0, bottom}, {cw, bottom}}) {
            double x = cx, y = cy;
            inv.transform(&x, &y);
            sx0 = std::min(sx0, x), sx1 = std::max(sx1, x);
            sy0 = std::min(sy0, y), sy1 = std::max(sy1, y);
        }
        const double x0 = std::clamp(std::floor(sx0) - 1, 0.0, double(pw));
        const double x1 = std::clamp(std::ceil(sx1) + 1, 0.0, double(pw));
        const double y0 = std::clamp(std::floor(sy0) - 1, 0.0, double(ph));
        const double y1 = std::clamp(std::ceil(sy1) + 1, 0.0, double(ph));
        if (!(x0 < x1 && y0 < y1)) return;
        if (x1 - x0 < pw || y1 - y0 < ph) {
            agg::trans_affine shifted = agg::trans_affine_translation(x0, y0);
            shifted *= mtx;
            draw_pixels_from(canvas, px + (size_t(y0) * pw + size_t(x0)) * 4, uint32_t(x1 - x0),
                             uint32_t(y1 - y0), pw, shifted, mask);
            return;
        }
    }
    draw_pixels_from(canvas, px, pw, ph, pw, mtx, mask);
}

namespace {

// draw_pixels' general case over pixels `stride_px` apart from row to row.
void draw_pixels_from(Canvas& canvas, const uint8_t* px, uint32_t pw, uint32_t ph,
                      uint32_t stride_px, const agg::trans_affine& mtx, const Mask* mask) {
    agg::trans_affine inv = mtx;
    inv.invert();
    agg::path_storage rect;
    rect.move_to(0, 0);
    rect.line_to(pw, 0);
    rect.line_to(pw, ph);
    rect.line_to(0, ph);
    rect.close_polygon();
    const DevicePath outline = device_fill(rect, mtx, canvas.page_height);
    if (misses_canvas(canvas, outline)) return;
    add_to_rasterizer(canvas, outline, core::FillRule::NonZero);

    agg::rendering_buffer ibuf(const_cast<uint8_t*>(px), pw, ph, int(stride_px) * 4);
    PixFmt ipf(ibuf);
    using Accessor = agg::image_accessor_clone<PixFmt>;
    using Interp = ShiftedInterpolator<agg::span_interpolator_linear<>>;
    using SpanGen = agg::span_image_filter_rgba_nn<Accessor, Interp>;
    Accessor acc(ipf);
    Interp interp(inv, canvas.origin_y);
    SpanGen sg(acc, interp);
    agg::span_allocator<agg::rgba8> sa;
    if (mask) {
        agg::rendering_buffer mbuf(const_cast<uint8_t*>(mask->coverage.data()), mask->width,
                                   mask->height, int(mask->width));
        agg::alpha_mask_gray8 am(mbuf);
        MaskedPixFmt pf(canvas.pixf, am);
        MaskedRenBase rb(pf);
        agg::renderer_scanline_aa<MaskedRenBase, decltype(sa), SpanGen> ren(rb, sa, sg);
        render_rows(canvas, ren);
    } else {
        RenBase rb(canvas.pixf);
        agg::renderer_scanline_aa<RenBase, decltype(sa), SpanGen> ren(rb, sa, sg);
        render_rows(canvas, ren);
    }
}

}  // namespace

}  // namespace raster
