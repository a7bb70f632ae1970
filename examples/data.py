"""Data fast paths: a 1e6-point random walk, 1e5 markers in every shape, a colour-mapped field."""
import sys

import numpy as np

import _vantrelo_core as vt

RNG = np.random.default_rng(7)
SHAPES = ["o", "s", "D", "^", "v", "+", "x"]
TAB10 = [(31, 119, 180, 255), (255, 127, 14, 255), (44, 160, 44, 255), (214, 39, 40, 255),
         (148, 103, 189, 255), (140, 86, 75, 255), (227, 119, 194, 255)]


def ramp_lut() -> bytes:
    # A blue-to-yellow ramp through teal, enough to read a field by eye.
    t = np.linspace(0, 1, 256)
    rgb = np.stack([t ** 1.5, 0.2 + 0.7 * t, 0.6 - 0.5 * t], axis=1)
    rgba = np.concatenate([rgb, np.ones((256, 1))], axis=1)
    return bytes((rgba * 255 + 0.5).astype(np.uint8).tobytes())


def frame(s: vt.Scene, x0: float, y0: float, w: float, h: float) -> None:
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], close=True,
               stroke_color=(0, 0, 0, 255), stroke_width=0.8)


def build() -> vt.Scene:
    s = vt.Scene(900, 320)
    # 1. Random walk, log-free linear axes, mapped and simplified natively.
    n = 1_000_000
    y = np.cumsum(RNG.standard_normal(n))
    x0, y0, w, h = 20, 20, 270, 280
    ax, ay = w / (n - 1), -h / (y.max() - y.min())
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, w, h))
    s.add_line_xform(np.arange(n, dtype=float), y, ax, x0, ay, y0 + h - y.min() * ay,
                     (31, 119, 180, 255), stroke_width=0.8)
    lo, hi = y - 40, y + 40
    step = slice(None, None, 5000)
    s.add_band_xform(np.arange(n, dtype=float)[step], lo[step], hi[step], ax, x0, ay,
                     y0 + h - y.min() * ay, (31, 119, 180, 50))
    s.end_group()
    frame(s, x0, y0, w, h)
    # 2. 1e5 markers, every shape, the last band with per-point colours and a common edge.
    x0 = 310
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, w, h))
    per = 100_000 // (len(SHAPES) + 1)
    for i, (m, c) in enumerate(zip(SHAPES, TAB10)):
        # Dense in the middle of each row, sparse at its edges, so single shapes show.
        px = RNG.random(per)
        py = i + 0.5 + RNG.standard_t(3, per) * 0.08
        s.add_markers_xform(px, py, w, x0, h / 8, y0, m, 3.5, c)
    px, py = RNG.random(per), 7.5 + RNG.standard_t(3, per) * 0.08
    colors = [(int(255 * v), 60, int(255 * (1 - v)), 255) for v in px]
    s.add_markers_xform_colored(px, py, w, x0, h / 8, y0, "o", 5.0, colors,
                                edge_color=(0, 0, 0, 255), edge_width=0.3)
    s.end_group()
    frame(s, x0, y0, w, h)
    # 3. Colour-mapped field with NaN holes, origin at the bottom.
    x0 = 600
    yy, xx = np.mgrid[0:200, 0:300] / 100.0
    field = np.sin(3 * xx) * np.cos(4 * yy) + yy / 2
    field[80:120, 130:170] = np.nan
    s.add_colormapped_image(field.ravel(), 300, 200, float(np.nanmin(field)),
                            float(np.nanmax(field)), ramp_lut(), False, x0, y0, w + 10, h)
    frame(s, x0, y0, w + 10, h)
    return s


if __name__ == "__main__":
    scene = build()
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    if hasattr(scene, "to_png"):
        with open(f"{out}/data.png", "wb") as f:
            f.write(scene.to_png(dpi=150))
