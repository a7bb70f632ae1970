"""Filled contours with their iso-lines, and a 3-D wireframe surface in its projected box
(rendered once PNG output exists)."""
import math
import sys

import _vantrelo_core as vt

BANDS = [(68, 1, 84), (59, 82, 139), (33, 145, 140), (94, 201, 98), (253, 231, 37)]


def field(w: int, h: int) -> list[float]:
    return [math.sin(c / 9.0) * math.cos(r / 7.0) + 0.4 * math.exp(-((c - 50) ** 2 + (r - 20) ** 2) / 60)
            for r in range(h) for c in range(w)]


def contour_panel(s: vt.Scene, x0: float, y0: float, size: float) -> None:
    w, h, up = 80, 60, 6
    values = field(w, h)
    lo, hi = vt.data_range(values) or (0.0, 1.0)
    edges = [lo + (hi - lo) * k / len(BANDS) for k in range(len(BANDS) + 1)]
    lut = bytes(v for rgb in BANDS for v in (*rgb, 255))
    rgba, pw, ph = vt.contourf_image(values, w, h, edges, lut, up)
    sx, sy = size / (w - 1), size * (h - 1) / (w - 1) / (h - 1)
    s.add_image(rgba, pw, ph, x0, y0, size, sy * (h - 1))
    # grid units to scene: data row 0 is at the bottom, as in the image
    for _, closed, pts in vt.contour_lines(values, w, h, edges[1:-1]):
        s.add_path([(x0 + x * sx, y0 + (h - 1 - y) * sy) for x, y in pts],
                   stroke_color=(255, 255, 255, 255), stroke_width=1.0, close=closed)


def surface_panel(s: vt.Scene, x0: float, y0: float, size: float, elev: float = 30.0,
                  azim: float = -60.0) -> None:
    n = 25
    xs, ys, zs = [], [], []
    for i in range(n):
        for j in range(n):
            x, y = -2 + 4 * i / (n - 1), -2 + 4 * j / (n - 1)
            xs.append(x)
            ys.append(y)
            zs.append(math.exp(-(x * x + y * y)) - 0.5 * math.exp(-((x - 1) ** 2 + (y + 1) ** 2) * 2))
    zmin, zmax = vt.data_range(zs) or (0.0, 1.0)
    bx0, bx1, by0, by1 = vt.cube_screen_bbox(elev, azim)
    scale = size / max(bx1 - bx0, by1 - by0)
    frame = (elev, azim, -2.0, 4.0, -2.0, 4.0, zmin, zmax - zmin,
             x0 + size / 2, y0 + size / 2, (bx0 + bx1) / 2, (by0 + by1) / 2, scale)
    dx, dy, _ = vt.project3d(xs, ys, zs, *frame)
    for i in range(n):
        row = [(dx[i * n + j], dy[i * n + j]) for j in range(n)]
        col = [(dx[j * n + i], dy[j * n + i]) for j in range(n)]
        for line in (row, col):
            s.add_path(line, stroke_color=(31, 119, 180, 255), stroke_width=0.8)


def build() -> vt.Scene:
    s = vt.Scene(640, 320)
    contour_panel(s, 10, 40, 300)
    surface_panel(s, 330, 10, 300)
    return s


if __name__ == "__main__":
    scene = build()
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    if hasattr(scene, "to_png"):
        with open(f"{out}/kernels.png", "wb") as f:
            f.write(scene.to_png())
