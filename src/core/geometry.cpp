/*
 * Composes affine transforms and finds the bounding box of a path by feeding each segment's end
 * and control points to Bounds.
 */
#include "core/geometry.h"

namespace core {

Affine compose(const Affine& o, const Affine& g) {
    // Matrix product with each transform read as [a c e; b d f]; the result's translation is outer
    // applied to inner's translation.
    return {o.a * g.a + o.c * g.b, o.b * g.a + o.d * g.b,       o.a * g.c + o.c * g.d,
            o.b * g.c + o.d * g.d, o.a * g.e + o.c * g.f + o.e, o.b * g.e + o.d * g.f + o.f};
}

bool is_identity(const Affine& t) {
    return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.e == 0 && t.f == 0;
}

namespace {

template <class Add>
void each_point(const Path& path, Add&& add) {
    for (const PathSegment& s : path) {
        switch (s.kind) {
            case SegmentKind::Cubic:
                add(s.c2);
                // A cubic adds c2, c1 and p; a quad adds c1 and p; move and line add only p; close
                // adds nothing.
                [[fallthrough]];
            case SegmentKind::Quad:
                add(s.c1);
                [[fallthrough]];
            case SegmentKind::Move:
            case SegmentKind::Line:
                add(s.p);
                break;
            case SegmentKind::Close:
                break;
        }
    }
}

}  // namespace

Bounds path_bounds(const Path& path) {
    Bounds b;
    each_point(path, [&](Point p) { b.add(p); });
    return b;
}

Bounds path_bounds(const Path& path, const Affine& m) {
    Bounds b;
    each_point(path, [&](Point p) {
        // Maps p as (a x + c y + e, b x + d y + f), the convention compose uses.
        b.add({m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f});
    });
    return b;
}

}  // namespace core
