#include <algorithm>
#include <cmath>

#include "raster/agg_bridge_p.h"

namespace raster {

namespace {

// Flattening tolerance in device pixels, and a cap on the segments of one curve: a curve whose
// control points lie 1e30 px away must not turn into billions of segments. Visible curves stay
// far below the cap.
constexpr double CURVE_TOLERANCE_PX = 0.125;
constexpr double MAX_CURVE_SEGMENTS = 2048;


struct Pt {
    double x, y;
};

// A point beyond the float range is pulled towards the origin along its own direction until it
// fits, instead of becoming infinite and dropping the whole path. Its edges keep their course
// (to within 1e-30 of a radian) when their other end is anywhere near the page, and the stroker
// squares no coordinate beyond 1e77. Device outlines are clipped in double precision later.
Pt narrow(const core::Point& p) {
    constexpr double FIT = 3.0e38;
    const double m = std::max(std::abs(p.x), std::abs(p.y));
    const double k = m > FIT ? FIT / m : 1.0;  // NaN stays NaN and is refused
    return {double(float(p.x * k)), double(float(p.y * k))};
}

// Segments for a Bezier whose largest second difference is `dd` device pixels (Wang's bound:
// n^2 >= degree (degree - 1) dd / (8 tol)).
size_t segments_for(double dd, double degree) {
    const double n = std::ceil(std::sqrt(degree * (degree - 1) * dd / (8 * CURVE_TOLERANCE_PX)));
    if (!(n >= 1)) return 1;
    return size_t(std::min(n, MAX_CURVE_SEGMENTS));
}

double device_len(const agg::trans_affine& m, double dx, double dy) {
    return std::hypot(m.sx * dx + m.shx * dy, m.shy * dx + m.sy * dy);
}

}  // namespace

namespace {

double quad_dd(const agg::trans_affine& m, Pt p0, Pt c, Pt p) {
    return device_len(m, p0.x - 2 * c.x + p.x, p0.y - 2 * c.y + p.y);
}

double cubic_dd(const agg::trans_affine& m, Pt p0, Pt c1, Pt c2, Pt p) {
    return std::max(device_len(m, p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                    device_len(m, c1.x - 2 * c2.x + p.x, c1.y - 2 * c2.y + p.y));
}

// The share of its segments each curve keeps under `budget`. The start points
// are approximate (a Close is not followed back), which is all a share needs.
double curve_share(const core::Path& segs, const agg::trans_affine& mtx, size_t budget) {
    double total = 0;
    Pt cur{0, 0};
    for (const core::PathSegment& s : segs) {
        const Pt p = narrow(s.p);
        if (s.kind == core::SegmentKind::Quad)
            total += double(segments_for(quad_dd(mtx, cur, narrow(s.c1), p), 2));
        else if (s.kind == core::SegmentKind::Cubic)
            total += double(segments_for(cubic_dd(mtx, cur, narrow(s.c1), narrow(s.c2), p), 3));
        if (s.kind != core::SegmentKind::Close) cur = p;
    }
    return total > double(budget) ? double(budget) / total : 1.0;
}

}  // namespace

std::optional<agg::path_storage> convert_path(const core::Path& segs,
                                              const agg::trans_affine& mtx, size_t budget) {
    agg::path_storage out;
    const double share = curve_share(segs, mtx, budget);
    size_t drawable = 0;
    bool finite = true;
    bool has_pending = false;  // a Move not yet followed by a drawing segment
    Pt pending{0, 0};
    Pt start{0, 0}, cur{0, 0};
    bool emitted_any = false;
    bool last_was_close = false;

    auto check = [&](Pt p) {
        double x = p.x, y = p.y;
        mtx.transform(&x, &y);
        if (!std::isfinite(x) || !std::isfinite(y)) finite = false;
    };
    // A drawing segment after a Close (or at the very start) opens a subpath at the start
    // point of the closed one, or at (0, 0).
    auto begin_draw = [&] {
        if (has_pending) {
            out.move_to(pending.x, pending.y);
            start = cur = pending;
            has_pending = false;
        } else if (!emitted_any || last_was_close) {
            out.move_to(start.x, start.y);
            check(start);
            cur = start;
        }
        emitted_any = true;
        last_was_close = false;
    };

    // Under a share below 1, a curve whose share is under one segment is passed over (its end
    // joins the next curve's) until the shares add up to one: the chord then spans several
    // curves, each far below the budget's resolution.
    double carry = 0;
    auto pieces = [&](size_t want, size_t index) -> size_t {
        if (share >= 1) return want;
        carry += double(want) * share;
        const bool more = index + 1 < segs.size() &&
                          (segs[index + 1].kind == core::SegmentKind::Quad ||
                           segs[index + 1].kind == core::SegmentKind::Cubic);
        if (carry < 1 && more) return 0;
        const size_t n = std::max<size_t>(1, size_t(carry));
        carry = 0;
        return n;
    };
    for (size_t index = 0; index < segs.size(); ++index) {
        const core::PathSegment& s = segs[index];
        switch (s.kind) {
            case core::SegmentKind::Move: {
                const Pt p = narrow(s.p);
                check(p);
                pending = p;
                has_pending = true;
                cur = p;
                break;
            }
            case core::SegmentKind::Line: {
                const Pt p = narrow(s.p);
                check(p);
                begin_draw();
                out.line_to(p.x, p.y);
                cur = p;
                ++drawable;
                break;
            }
            case core::SegmentKind::Quad: {
                const Pt c = narrow(s.c1), p = narrow(s.p);
                check(c);
                check(p);
                begin_draw();
                const Pt p0 = cur;
                const size_t n = pieces(segments_for(quad_dd(mtx, p0, c, p), 2), index);
                for (size_t i = 1; i < n; ++i) {
                    const double t = double(i) / n, u = 1 - t;
                    out.line_to(u * u * p0.x + 2 * u * t * c.x + t * t * p.x,
                                u * u * p0.y + 2 * u * t * c.y + t * t * p.y);
                }
                if (n > 0) out.line_to(p.x, p.y);
                cur = p;
                ++drawable;
                break;
            }
            case core::SegmentKind::Cubic: {
                const Pt c1 = narrow(s.c1), c2 = narrow(s.c2), p = narrow(s.p);
                check(c1);
                check(c2);
                check(p);
                begin_draw();
                const Pt p0 = cur;
                const size_t n = pieces(segments_for(cubic_dd(mtx, p0, c1, c2, p), 3), index);
                for (size_t i = 1; i < n; ++i) {
                    const double t = double(i) / n, u = 1 - t;
                    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t,
                                 w3 = t * t * t;
                    out.line_to(w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p.x,
                                w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p.y);
                }
                if (n > 0) out.line_to(p.x, p.y);
                cur = p;
                ++drawable;
                break;
            }
            case core::SegmentKind::Close:
                // Dropped on an empty path and after another Close. After a bare Move it closes
                // an empty subpath: nothing to draw, but later segments start from the Move.
                if (has_pending) {
                    if (!emitted_any) break;
                    start = cur = pending;
                    has_pending = false;
                    last_was_close = true;
                    break;
                }
                if (!emitted_any || last_was_close) break;
                out.close_polygon();
                cur = start;
                last_was_close = true;
                has_pending = false;
                break;
        }
        if (!finite) return std::nullopt;
    }
    if (drawable == 0) return std::nullopt;
    return out;
}

}  // namespace raster
