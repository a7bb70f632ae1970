/*
 * Drops the segments of a long open stroke that cannot reach a band's rows and says how wide the
 * band must be widened for that to be exact. stroke_reach_px gives the margin; cull_stroke_to_rows
 * first rejects paths it cannot cull, then keeps only segments whose device-y extent meets the
 * widened rows.
 */
#include <algorithm>
#include <cmath>

#include "raster/cull_p.h"

namespace raster {

namespace {

// Below this a band strokes the whole path faster than it could be filtered.
constexpr size_t MIN_CULL_SEGMENTS = 256;

}  // namespace

double stroke_reach_px(double width, const core::Affine& t) {
    // Sum of the transform's column lengths, an upper bound on how far a unit pen offset can move
    // in device space; identity and width 2 give 4 * 0.5 * 2 * 2 + 2 = 10 px.
    const double stretch = std::hypot(t.a, t.b) + std::hypot(t.c, t.d);
    return 4.0 * 0.5 * std::fabs(width) * stretch + 2.0;
}

std::optional<core::Path> cull_stroke_to_rows(const core::Path& path, const core::Affine& t,
                                              double rows, double margin) {
    if (path.size() < MIN_CULL_SEGMENTS || !std::isfinite(margin)) return std::nullopt;
    // A path with a non-finite device point draws nothing at all; culling must not let the
    // finite rest through.
    auto finite = [&](core::Point p) {
        return std::isfinite(t.a * p.x + t.c * p.y + t.e) && std::isfinite(t.b * p.x + t.d * p.y + t.f);
    };
    for (const auto& seg : path) {
        if (seg.kind == core::SegmentKind::Close) return std::nullopt;
        if (!finite(seg.p)) return std::nullopt;
        if (seg.kind == core::SegmentKind::Quad || seg.kind == core::SegmentKind::Cubic)
            if (!finite(seg.c1)) return std::nullopt;
        if (seg.kind == core::SegmentKind::Cubic && !finite(seg.c2)) return std::nullopt;
    }
    // The band [0, rows) widened by margin on both sides; a segment counts as inside if any part
    // of its y range touches it.
    const double lo = -margin, hi = rows + margin;
    auto dev_y = [&](core::Point p) { return t.b * p.x + t.d * p.y + t.f; };
    core::Path out;
    core::Point cur{0, 0};
    bool open = false;  // the last kept segment ends at cur
    size_t dropped = 0;
    for (const auto& seg : path) {
        if (seg.kind == core::SegmentKind::Move) {
            cur = seg.p;
            open = false;
            continue;
        }
        double y0 = dev_y(cur), y1 = dev_y(seg.p);
        double ymin = std::min(y0, y1), ymax = std::max(y0, y1);
        // Control points bound the curve's y range, since a Bezier stays within its control hull.
        if (seg.kind == core::SegmentKind::Quad || seg.kind == core::SegmentKind::Cubic) {
            const double c1 = dev_y(seg.c1);
            ymin = std::min(ymin, c1);
            ymax = std::max(ymax, c1);
        }
        if (seg.kind == core::SegmentKind::Cubic) {
            const double c2 = dev_y(seg.c2);
            ymin = std::min(ymin, c2);
            ymax = std::max(ymax, c2);
        }
        if (ymax < lo || ymin > hi) {
            ++dropped;
            open = false;
        } else {
            // Each kept run restarts at the end of the previous segment, so a gap left by dropped
            // segments becomes a fresh Move.
            if (!open) out.push_back(core::PathSegment::move(cur.x, cur.y));
            out.push_back(seg);
            open = true;
        }
        cur = seg.p;
    }
    // With nothing dropped the copy would equal the input.
    if (dropped == 0) return std::nullopt;
    return out;
}

}  // namespace raster
