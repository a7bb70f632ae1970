// Geometry every renderer shares: affine composition and the bounds of a path's points.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/scene.h"

namespace core {

// outer(inner(p)): the transform of a child drawn inside a group drawn under `outer`.
Affine compose(const Affine& outer, const Affine& inner);

// Exactly (1, 0, 0, 1, 0, 0); a NaN entry counts as different.
bool is_identity(const Affine& t);

// Smallest box holding the points added; empty until one is (NaN coordinates are passed over by
// the min/max, so a box of finite points stays finite).
struct Bounds {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(Point p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    bool finite() const {
        return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    }
};

// Bounds of every end and control point of the path (which hold its curves).
Bounds path_bounds(const Path& path);

// The same with each point mapped by `m` first.
Bounds path_bounds(const Path& path, const Affine& m);

}  // namespace core
