"""The gallery: complete figures drawn through _plotkit.py, as a plotting library would draw them.

Each figure is written to OUTDIR as PNG, SVG and tagged PDF (its docstring is the alt text):
gallery_lines (log axes, legend), gallery_scatter (colour bar), gallery_heatmap (colour bar),
gallery_hist (histograms beside a hexbin), gallery_contours (filled contours and their lines),
gallery_surface (3-D surface), gallery_cvd (a colormap under colour-vision deficiencies), and
gallery_anim.gif / gallery_anim.png (a short animation; its first frame also as PNG and SVG).

Usage: gallery.py [OUTDIR] [NAME ...]   (NAME: lines, scatter, ..., anim; default all)
       gallery.py --thumbnails DIR         (the README's small PNGs; scripts/thumbnails)
"""
from __future__ import annotations

import math
import pathlib
import sys
from collections.abc import Callable

import numpy as np
import numpy.typing as npt

import _vantrelo_core as vt
from _plotkit import TAB10, Axis, Colorbar, Figure, Panel, draw_text, save, text_width

RNG_SEED = 19680801
Floats = npt.NDArray[np.float64]


def lut(name: str, alpha: float = 1.0) -> bytes:
    table = vt.colormap_table(name)
    assert table is not None, name
    return vt.colormap_rgba_lut(table, alpha)


def lines() -> vt.Scene:
    """Magnitude responses of Butterworth low-pass filters on log-log axes, with a legend."""
    f = np.logspace(-1, 3, 600)
    orders = [1, 2, 4, 8]
    xlabel = r"frequency $f / f_c$"
    ylabel = r"gain $|H(f)| = (1 + (f/f_c)^{2n})^{-1/2}$"
    fig = Figure(460, 300, [Panel(Axis(0.1, 1000.0, "log", xlabel), Axis(1e-8, 3.0, "log", ylabel),
                                  title="Butterworth low-pass filters", grid=True)],
                 legend=[f"order {n}" for n in orders] + ["order 8 asymptote"])
    ax = fig.axes[0]
    for n, color in zip(orders, TAB10):
        ax.line(f, 1.0 / np.sqrt(1.0 + f ** (2 * n)), color, label=f"order {n}")
    ax.line(f[f > 1], f[f > 1] ** -8.0, (90, 90, 90, 255), width=1.0, dash=[4.0, 3.0],
            label="order 8 asymptote")
    return fig.finish()


def scatter() -> vt.Scene:
    """Two thousand points coloured by a third variable, with a colour bar."""
    rng = np.random.default_rng(RNG_SEED)
    n = 2000
    x = rng.standard_normal(n)
    y = 0.6 * x + 0.8 * rng.standard_normal(n)
    z = np.hypot(x, y)
    (x0, x1), (y0, y1) = vt.paired_range(x, y) or ((-1.0, 1.0), (-1.0, 1.0))
    zr = vt.data_range(z) or (0.0, 1.0)
    cb = Colorbar(lut("viridis"), 0.0, zr[1], r"distance $\sqrt{x^2 + y^2}$")
    fig = Figure(420, 320, [Panel(Axis(x0 - 0.3, x1 + 0.3, label="$x$"),
                                  Axis(y0 - 0.3, y1 + 0.3, label="$y$"),
                                  title="Correlated normal samples", colorbar=cb)])
    ax = fig.axes[0]
    colors = vt.map_colors(z, cb.lut, cb.vmin, cb.vmax, "linear")
    ax.clip()
    fig.scene.add_markers_xform_colored(x, y, *ax.xform(), "o", 5.0, colors,
                                        edge_color=(255, 255, 255, 160), edge_width=0.4)
    ax.unclip()
    return fig.finish()


def heatmap() -> vt.Scene:
    """A 2-D field as a colour-mapped image with a diverging colour bar."""
    w, h = 240, 160
    yy, xx = np.mgrid[0:h, 0:w]
    x, y = xx / (w - 1) * 6 - 3, yy / (h - 1) * 4 - 2
    field = np.sin(2 * x) * np.cos(3 * y) * np.exp(-(x * x + y * y) / 6) + 0.15 * x
    vmax = float(np.abs(field).max())
    cb = Colorbar(lut("RdBu_r"), -vmax, vmax, "amplitude")
    fig = Figure(440, 300, [Panel(Axis(-3.0, 3.0, label="$x$"), Axis(-2.0, 2.0, label="$y$"),
                                  title="Interference pattern", colorbar=cb)])
    fig.axes[0].image(field.ravel(), w, h, cb)
    return fig.finish()


def hist() -> vt.Scene:
    """Two histograms of overlapping samples beside a hexbin of a 2-D sample, side by side."""
    rng = np.random.default_rng(RNG_SEED + 1)
    a = rng.normal(0.0, 1.0, 5000)
    b = rng.normal(2.0, 0.6, 3000)
    lo, hi = vt.data_range(np.concatenate([a, b])) or (0.0, 1.0)
    ea, ca = vt.histogram(a, 40, (lo, hi), density=True)
    eb, cb_ = vt.histogram(b, 40, (lo, hi), density=True)
    ytop = max(max(ca), max(cb_)) * 1.08

    px = rng.standard_normal(40000)
    py = 0.5 * px ** 2 + 0.5 * rng.standard_normal(40000)
    gx, gy = (-3.5, 3.5), (-2.0, 6.0)
    cells, sx, sy = vt.hexbin(px, py, 30, gx[0], gx[1], gy[0], gy[1])
    counts = [c for _, _, c in cells if c > 0]
    cbar = Colorbar(lut("cividis"), 1.0, max(counts), "count per cell", norm="log")

    fig = Figure(620, 290, [
        Panel(Axis(lo, hi, label="value"), Axis(0.0, ytop, label="density"),
              title="Histograms, 40 bins", grid=True),
        Panel(Axis(gx[0], gx[1], label="$x$"), Axis(gy[0], gy[1], label="$y$"),
              title="Hexbin, gridsize 30", colorbar=cbar)],
        ncols=2, wspace=24)
    left, right = fig.axes
    s = fig.scene
    left.clip()
    for edges, counts_, color in ((ea, ca, TAB10[0]), (eb, cb_, TAB10[1])):
        fill = (color[0], color[1], color[2], 110)
        for k, c in enumerate(counts_):
            if c <= 0:
                continue
            (x0, y0), (x1, y1) = left.px(edges[k], 0.0), left.px(edges[k + 1], c)
            s.add_path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill_color=fill,
                       stroke_color=color, stroke_width=0.5, close=True)
    left.unclip()
    draw_text(s, left.rect.x + 8, left.rect.y + 14, "N(0, 1)", 8.0, color=TAB10[0])
    draw_text(s, left.rect.x + 8, left.rect.y + 26, "N(2, 0.6)", 8.0, color=TAB10[1])

    colors = vt.map_colors(counts, cbar.lut, cbar.vmin, cbar.vmax, "log")
    # hexagon around a lattice centre, in data units (lattice rows are sy apart, offset by half)
    hexagon = [(0.5, -1 / 6), (0.5, 1 / 6), (0.0, 1 / 3), (-0.5, 1 / 6), (-0.5, -1 / 6),
               (0.0, -1 / 3)]
    right.clip()
    k = 0
    for cx, cy, c in cells:
        if c <= 0:
            continue
        pts = [right.px(cx + u * sx, cy + v * sy) for u, v in hexagon]
        s.add_path(pts, fill_color=colors[k], close=True)
        k += 1
    right.unclip()
    return fig.finish()


def contours() -> vt.Scene:
    """Filled contours of a field with its iso-lines drawn over them, and a banded colour bar."""
    w, h = 120, 90
    xs, ys = np.linspace(-3, 3, w), np.linspace(-2, 2, h)
    X, Y = np.meshgrid(xs, ys)
    Z = (1 - X / 2 + X ** 5 + Y ** 3) * np.exp(-X ** 2 - Y ** 2)
    lo, hi = vt.data_range(Z.ravel()) or (0.0, 1.0)
    edges = [e for e, _ in vt.nice_ticks(lo, hi, 12)]
    if edges[0] > lo:
        edges.insert(0, edges[0] - (edges[1] - edges[0]))
    if edges[-1] < hi:
        edges.append(edges[-1] + (edges[-1] - edges[-2]))
    table = vt.colormap_table("viridis")
    assert table is not None
    nb = len(edges) - 1
    band_lut = bytes(v for k in range(nb) for v in (*table[round(k * 255 / (nb - 1))], 255))
    cb = Colorbar(band_lut, edges[0], edges[-1], "$z$", edges=edges)
    title = r"Filled contours of $(1 - x/2 + x^5 + y^3)\,e^{-x^2 - y^2}$"
    fig = Figure(440, 310, [Panel(Axis(-3.0, 3.0, label="$x$"), Axis(-2.0, 2.0, label="$y$"),
                                  title=title, colorbar=cb)])
    ax = fig.axes[0]
    s, r = fig.scene, ax.rect
    rgba, pw, ph = vt.contourf_image(Z.ravel(), w, h, edges, band_lut, 4)
    s.add_image(rgba, pw, ph, r.x, r.y, r.w, r.h)
    # grid units to data units; contour rows run bottom to top like the image
    gx, gy = (xs[-1] - xs[0]) / (w - 1), (ys[-1] - ys[0]) / (h - 1)
    ax.clip()
    for level, closed, pts in vt.contour_lines(Z.ravel(), w, h, edges[1:-1]):
        dark = edges[level + 1] < 0
        s.add_path([ax.px(xs[0] + x * gx, ys[0] + y * gy) for x, y in pts],
                   stroke_color=(0, 0, 0, 200), stroke_width=0.7, close=closed,
                   dash=[3.0, 2.0] if dark else None)
    ax.unclip()
    return fig.finish()


def surface() -> vt.Scene:
    """A shaded 3-D surface projected with project3d, faces painted back to front."""
    elev, azim = 28.0, -58.0
    n = 41
    g = np.linspace(-3, 3, n)
    X, Y = np.meshgrid(g, g)
    Z = np.sin(np.hypot(X, Y) * 1.4) / (1 + 0.3 * np.hypot(X, Y))
    zmin, zmax = vt.data_range(Z.ravel()) or (0.0, 1.0)
    title = r"$z = \sin(1.4\,r) \,/\, (1 + 0.3\,r)$"
    fig = Figure(420, 360, [Panel(Axis(0, 1), Axis(0, 1), title=title,
                                  frame=False)])
    ax = fig.axes[0]
    s, r = fig.scene, ax.rect
    bx0, bx1, by0, by1 = vt.cube_screen_bbox(elev, azim)
    scale = min(r.w / (bx1 - bx0), r.h / (by1 - by0)) * 0.84   # room for the tick labels
    cam = (elev, azim, -3.0, 6.0, -3.0, 6.0, zmin, zmax - zmin, r.x + r.w / 2, r.y + r.h / 2,
           (bx0 + bx1) / 2, (by0 + by1) / 2, scale)

    # the three back panes of the box, then the surface
    corners = [(x, y, z) for x in (-3.0, 3.0) for y in (-3.0, 3.0) for z in (zmin, zmax)]
    cx, cy, cd = vt.project3d([c[0] for c in corners], [c[1] for c in corners],
                              [c[2] for c in corners], *cam)
    panes = [(0, 1, 3, 2), (4, 5, 7, 6), (0, 1, 5, 4), (2, 3, 7, 6), (0, 2, 6, 4), (1, 3, 7, 5)]
    for face in sorted(panes, key=lambda f: sum(cd[i] for i in f))[:3]:
        s.add_path([(cx[i], cy[i]) for i in face], fill_color=(238, 238, 242, 255),
                   stroke_color=(170, 170, 170, 255), stroke_width=0.6, close=True)

    dx, dy, depth = vt.project3d(X.ravel(), Y.ravel(), Z.ravel(), *cam)
    table = vt.colormap_table("plasma")
    assert table is not None
    faces = []
    for i in range(n - 1):
        for j in range(n - 1):
            idx = [i * n + j, i * n + j + 1, (i + 1) * n + j + 1, (i + 1) * n + j]
            faces.append((sum(depth[k] for k in idx) / 4, idx))
    faces.sort(key=lambda f: f[0])        # far first: larger depth is nearer the viewer
    zf = Z.ravel()
    for _, idx in faces:
        zc = sum(float(zf[k]) for k in idx) / 4
        rgb = table[round((zc - zmin) / (zmax - zmin) * 255)]
        s.add_path([(dx[k], dy[k]) for k in idx], fill_color=(*rgb, 255),
                   stroke_color=(40, 40, 40, 90), stroke_width=0.3, close=True)
    box_axes(s, cam, (-3.0, 3.0), (-3.0, 3.0), (zmin, zmax), ("x", "y", "z"))
    return fig.finish()


def box_axes(s: vt.Scene, cam: tuple[float, ...], xr: tuple[float, float],
             yr: tuple[float, float], zr: tuple[float, float], names: tuple[str, str, str]) -> None:
    """Ticks and labels on the box edges nearest the viewer: x and y along the floor, z up the
    leftmost vertical edge. Tick directions point away from the box centre on screen."""
    def proj(pts: list[tuple[float, float, float]]) -> list[tuple[float, float, float]]:
        px, py, pd = vt.project3d([p[0] for p in pts], [p[1] for p in pts], [p[2] for p in pts],
                                  *cam)
        return list(zip(px, py, pd))

    mid = ((xr[0] + xr[1]) / 2, (yr[0] + yr[1]) / 2, (zr[0] + zr[1]) / 2)
    centre = proj([mid])[0]
    # floor edges: x runs along y = yb, y along x = xb; take the nearer of each pair
    yb = max(yr, key=lambda y: proj([(mid[0], y, zr[0])])[0][2])
    xb = max(xr, key=lambda x: proj([(x, mid[1], zr[0])])[0][2])
    # z on the vertical edge furthest left on screen
    zx, zy = min(((x, y) for x in xr for y in yr), key=lambda c: proj([(c[0], c[1], mid[2])])[0][0])
    axes = [(0, (xr[0], yb, zr[0]), (xr[1], yb, zr[0]), xr),
            (1, (xb, yr[0], zr[0]), (xb, yr[1], zr[0]), yr),
            (2, (zx, zy, zr[0]), (zx, zy, zr[1]), zr)]
    for k, a, b, (lo, hi) in axes:
        edge_mid = proj([((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2)])[0]
        ox, oy = edge_mid[0] - centre[0], edge_mid[1] - centre[1]
        if k == 2:
            ox, oy = -1.0, 0.0
        norm = math.hypot(ox, oy) or 1.0
        ox, oy = ox / norm, oy / norm
        ticks = [(v, t.replace("-", "\u2212")) for v, t in vt.nice_ticks(lo, hi, 5)
                 if lo <= v <= hi]
        pts = []
        for v, _ in ticks:
            p = list(a)
            p[k] = v
            pts.append((p[0], p[1], p[2]))
        for (v, label), (tx, ty, _) in zip(ticks, proj(pts)):
            s.add_path([(tx, ty), (tx + 4 * ox, ty + 4 * oy)], stroke_color=(0, 0, 0, 255),
                       stroke_width=0.7)
            lx, ly = tx + 8 * ox, ty + 8 * oy
            anchor = "right" if ox < -0.3 else "left" if ox > 0.3 else "center"
            draw_text(s, lx, ly, label, 7.5, anchor, "center")
        ex, ey = edge_mid[0] + 26 * ox, edge_mid[1] + 26 * oy
        draw_text(s, ex, ey, names[k], 9.0, "center", "center", font="body-italic")


def cvd() -> vt.Scene:
    """Four colormaps as seen with normal vision and under the three simulated deficiencies."""
    names = ["viridis", "turbo", "coolwarm", "jet"]
    kinds = ["protanopia", "deuteranopia", "tritanopia"]
    head = ["normal vision"] + kinds
    lab = 8.0
    name_w = max(text_width(nm, 9.0, "body-bold") for nm in names) + 10
    strip_w, strip_h, gap = 300.0, 14.0, 3.0
    row_w = max(text_width(k + "  (safety 0.00)", lab) for k in head) + 8
    width = 12 + name_w + row_w + strip_w + 12
    height = 30 + len(names) * (len(head) * (strip_h + gap) + 12) + 6
    fig = Figure(width, height, [Panel(Axis(0, 1), Axis(0, 1), frame=False)],
                 suptitle="Colormaps under colour-vision deficiencies")
    s = fig.scene
    y = fig.layout.axes[0].plot.y + 4
    x_strip = 12 + name_w + row_w
    for nm in names:
        table = vt.colormap_table(nm)
        assert table is not None
        draw_text(s, 12, y + 2, nm, 9.0, valign="top", font="body-bold")
        for kind in head:
            row = table if kind == head[0] else [vt.simulate_cvd(c, kind) for c in table]
            label = kind
            if kind != head[0]:
                label += f"  (safety {vt.cvd_safety_ratio(table, kind):.2f})"
            draw_text(s, 12 + name_w, y + strip_h / 2, label, lab, valign="center")
            rgba = bytes(v for c in row for v in (*c, 255))
            s.add_image(rgba, 256, 1, x_strip, y, strip_w, strip_h)
            y += strip_h + gap
        y += 12
    return fig.finish()


def anim_frame(phase: float) -> vt.Scene:
    x = np.linspace(0.0, 4 * math.pi, 400)
    fig = Figure(320, 220, [Panel(Axis(0.0, 4 * math.pi, label="$x$"), Axis(-1.2, 1.2),
                                  title="A travelling damped wave", grid=True)])
    ax = fig.axes[0]
    ax.line(x, np.exp(-0.15 * x) * np.sin(2 * x - phase), TAB10[0], width=1.8)
    ax.line(x, 0.6 * np.cos(x + phase), TAB10[1], width=1.8)
    return fig.finish()


def anim(out: str) -> list[str]:
    frames = [anim_frame(2 * math.pi * k / 20) for k in range(20)]
    with open(f"{out}/gallery_anim.gif", "wb") as f:
        f.write(vt.scenes_to_gif(frames, 1.5, 8))
    with open(f"{out}/gallery_anim.png", "wb") as f:
        f.write(vt.scenes_to_apng(frames, 108.0, 8, 100))
    save(frames[0], out, "gallery_anim_frame0", alt="First frame of the travelling wave")
    return ["gallery_anim.gif", "gallery_anim.png"]


FIGURES: dict[str, Callable[[], vt.Scene]] = {
    "lines": lines, "scatter": scatter, "heatmap": heatmap, "hist": hist,
    "contours": contours, "surface": surface, "cvd": cvd,
}


THUMB_PX = 400      # width of a README thumbnail in pixels


def thumbnails(out: str) -> None:
    pathlib.Path(out).mkdir(parents=True, exist_ok=True)
    for name, build in FIGURES.items():
        scene = build()
        # the page width in points is the pixel width at 72 dpi (IHDR starts at byte 16)
        width = int.from_bytes(scene.to_png(dpi=72.0)[16:20], "big")
        (pathlib.Path(out) / f"{name}.png").write_bytes(scene.to_png(dpi=THUMB_PX * 72 / width))
    # fewer, smaller frames than the demo's animation keep the README light
    frames = [anim_frame(2 * math.pi * k / 12) for k in range(12)]
    (pathlib.Path(out) / "anim.png").write_bytes(vt.scenes_to_apng(frames, 240 * 72 / 320, 12, 100))
    print("gallery: thumbnails in", out)


def main(argv: list[str]) -> None:
    if argv[1:2] == ["--thumbnails"]:
        thumbnails(argv[2])
        return
    out = argv[1] if len(argv) > 1 else "out"
    wanted = argv[2:] or [*FIGURES, "anim"]
    for name in wanted:
        if name == "anim":
            written = anim(out)
        else:
            build = FIGURES[name]
            alt = (build.__doc__ or name).strip()
            written = save(build(), out, f"gallery_{name}", alt=alt)
        print("gallery:", ", ".join(written))


if __name__ == "__main__":
    main(sys.argv)
