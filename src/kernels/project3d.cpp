// Orthographic projection for 3-D axes. The camera basis is built once per call; each vertex
// then costs three dot products and a device mapping.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels/kernels.h"

namespace kernels {

namespace {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct Camera {
    Vec3 n;  // towards the viewer
    Vec3 u;  // screen right
    Vec3 v;  // screen up
};

Camera make_camera(double elev_deg, double azim_deg) {
    constexpr double DEG = 3.141592653589793 / 180.0;
    const double e = elev_deg * DEG, a = azim_deg * DEG;
    const Vec3 d{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    const double dl = std::sqrt(dot(d, d));
    Camera cam;
    if (!(dl < 1e-12)) cam.n = {d.x / dl, d.y / dl, d.z / dl};
    // Right = up x n; looking straight down or up that vanishes, so fall back to the x axis.
    Vec3 c{-cam.n.y, cam.n.x, 0.0};
    if (dot(c, c) < 1e-12) c = {1.0, 0.0, 0.0};
    const double cl = std::sqrt(dot(c, c));
    if (!(cl < 1e-12)) cam.u = {c.x / cl, c.y / cl, c.z / cl};
    const Vec3& n = cam.n;
    const Vec3& u = cam.u;
    cam.v = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    return cam;
}

// GCC 12's vectoriser stops with an internal compiler error (vect_transform_reduction) on the
// fmin/fmax reduction below when building for arm64; eight corners gain nothing from vectors.
#if defined(__aarch64__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define SCALAR_REDUCTION __attribute__((optimize("no-tree-loop-vectorize")))
#else
#define SCALAR_REDUCTION
#endif

}  // namespace

SCALAR_REDUCTION ScreenBox cube_screen_bbox(double elev, double azim) {
    const Camera cam = make_camera(elev, azim);
    constexpr double INF = std::numeric_limits<double>::infinity();
    ScreenBox box{INF, -INF, INF, -INF};
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? 0.5 : -0.5, corner & 2 ? 0.5 : -0.5, corner & 4 ? 0.5 : -0.5};
        const double sx = dot(p, cam.u), sy = dot(p, cam.v);
        // fmin/fmax ignore a NaN corner.
        box.min_x = std::fmin(box.min_x, sx);
        box.max_x = std::fmax(box.max_x, sx);
        box.min_y = std::fmin(box.min_y, sy);
        box.max_y = std::fmax(box.max_y, sy);
    }
    return box;
}

Projected project3d(std::span<const double> xs, std::span<const double> ys,
                    std::span<const double> zs, const ProjectParams& p) {
    const Camera cam = make_camera(p.elev, p.azim);
    const size_t n = std::min({xs.size(), ys.size(), zs.size()});
    Projected out;
    out.x.resize(n);
    out.y.resize(n);
    out.depth.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Not filtered: a zero span or a non-finite input gives non-finite outputs.
        const Vec3 q{(xs[i] - p.xmin) / p.xspan - 0.5, (ys[i] - p.ymin) / p.yspan - 0.5,
                     (zs[i] - p.zmin) / p.zspan - 0.5};
        out.x[i] = p.ccx + p.scale * (dot(q, cam.u) - p.scx);
        out.y[i] = p.ccy - p.scale * (dot(q, cam.v) - p.scy);
        out.depth[i] = dot(q, cam.n);
    }
    return out;
}

}  // namespace kernels
