"""W1-W4: data fast paths and marker stamps against matplotlib's Agg backend.

Both sides build a 6.4 x 4.8 in figure with one axes (frame, a few tick marks, the data) and
encode it as PNG at 200 dpi in memory. Data are generated once, deterministically.
"""
import io
import operator

import numpy as np

import _vantrelo_core as vt
from peers import Workload

W_PT, H_PT = 6.4 * 72, 4.8 * 72
# matplotlib's default axes box, as fractions of the figure (left, bottom, width, height).
AX_L, AX_B, AX_W, AX_H = 0.125, 0.11, 0.775, 0.77
DPI = 200.0

DATA = {}


def rng():
    return np.random.default_rng(20261213)


def setup_walk():
    if "walk_y" not in DATA:
        n = 1_000_000
        DATA["walk_x"] = np.arange(n, dtype=np.float64)
        DATA["walk_y"] = np.cumsum(rng().standard_normal(n))


def viridis():
    if "viridis" not in DATA:
        import matplotlib
        cmap = matplotlib.colormaps["viridis"]
        DATA["viridis"] = (cmap(np.linspace(0, 1, 256)) * 255 + 0.5).astype(np.uint8)
    return DATA["viridis"]


def viridis_tuples():
    if "viridis_tuples" not in DATA:
        DATA["viridis_tuples"] = [tuple(c) for c in viridis().tolist()]
    return DATA["viridis_tuples"]


def setup_scatter():
    if "sx" not in DATA:
        r = rng()
        DATA["sx"], DATA["sy"], DATA["sc"] = r.random(100_000), r.random(100_000), r.random(100_000)
    viridis_tuples()


def setup_field():
    if "field" not in DATA:
        yy, xx = np.mgrid[0:2000, 0:2000] / 2000.0
        DATA["field"] = np.sin(9 * xx) * np.cos(7 * yy) + 0.3 * rng().random((2000, 2000))
    viridis()


def axes_scene(xlo, xhi, ylo, yhi):
    """Scene with an axes frame and ticks; returns it with the data-to-axes map."""
    s = vt.Scene(W_PT, H_PT)
    x0, w = AX_L * W_PT, AX_W * W_PT
    y0, h = (1 - AX_B - AX_H) * H_PT, AX_H * H_PT
    ax = w / (xhi - xlo)
    bx = x0 - xlo * ax
    ay = -h / (yhi - ylo)
    by = y0 + h - ylo * ay
    black = (0, 0, 0, 255)
    for i in range(6):
        tx, ty = x0 + w * i / 5, y0 + h * i / 5
        s.add_path([(tx, y0 + h), (tx, y0 + h + 3.5)], stroke_color=black, stroke_width=0.8)
        s.add_path([(x0, ty), (x0 - 3.5, ty)], stroke_color=black, stroke_width=0.8)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, w, h))
    return s, (ax, bx, ay, by), (x0, y0, w, h)


def finish(s, box):
    s.end_group()
    x0, y0, w, h = box
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], close=True,
               stroke_color=(0, 0, 0, 255), stroke_width=0.8, cap="square", join="miter")
    return s.to_png(dpi=DPI)


def margins(lo, hi):
    pad = (hi - lo) * 0.05
    return lo - pad, hi + pad


def ours_w1():
    x, y = DATA["walk_x"], DATA["walk_y"]
    # Limits come from the data inside the timed region, as matplotlib's autoscaling does.
    (xlo, xhi), (ylo, yhi) = vt.paired_range(x, y)
    s, (ax, bx, ay, by), box = axes_scene(*margins(xlo, xhi), *margins(ylo, yhi))
    s.add_line_xform(x, y, ax, bx, ay, by, (31, 119, 180, 255), stroke_width=1.5)
    return finish(s, box)


def ours_scatter(colored):
    x, y = DATA["sx"], DATA["sy"]
    s, (ax, bx, ay, by), box = axes_scene(*margins(0, 1), *margins(0, 1))
    if colored:
        c = DATA["sc"]
        idx = np.rint((c - c.min()) / (c.max() - c.min()) * 255).astype(np.intp)
        colors = operator.itemgetter(*idx.tolist())(viridis_tuples())
        s.add_markers_xform_colored(x, y, ax, bx, ay, by, "o", 6.0, colors)
    else:
        s.add_markers_xform(x, y, ax, bx, ay, by, "o", 6.0, (31, 119, 180, 255))
    return finish(s, box)


def ours_w4():
    f = DATA["field"]
    s, _, box = axes_scene(0, 1, 0, 1)
    lut = viridis().tobytes()
    x0, y0, w, h = box
    # imshow keeps square pixels: a square image centred in the axes box.
    side = min(w, h)
    vmin, vmax = vt.data_range(f.ravel())  # imshow's autoscaled norm
    s.add_colormapped_image(f.ravel(), 2000, 2000, vmin, vmax, lut, True,
                            x0 + (w - side) / 2, y0 + (h - side) / 2, side, side)
    return finish(s, box)


def mpl_figure():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(6.4, 4.8))
    return plt, fig, ax


def mpl_save(plt, fig):
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=DPI)
    plt.close(fig)
    return buf.getvalue()


def peer_w1():
    plt, fig, ax = mpl_figure()
    ax.plot(DATA["walk_x"], DATA["walk_y"], linewidth=1.5)
    return mpl_save(plt, fig)


def peer_scatter(colored):
    plt, fig, ax = mpl_figure()
    if colored:
        ax.scatter(DATA["sx"], DATA["sy"], s=36, c=DATA["sc"], cmap="viridis")
    else:
        ax.scatter(DATA["sx"], DATA["sy"], s=36)
    return mpl_save(plt, fig)


def peer_w4():
    plt, fig, ax = mpl_figure()
    ax.imshow(DATA["field"], cmap="viridis")
    return mpl_save(plt, fig)


WORKLOADS = [
    Workload("W1 line 1e6-point random walk", ours_w1, peer_w1, 6, setup=setup_walk),
    Workload("W2 scatter 1e5 circles", lambda: ours_scatter(False), lambda: peer_scatter(False),
             5, setup=setup_scatter),
    Workload("W3 scatter 1e5 viridis circles", lambda: ours_scatter(True),
             lambda: peer_scatter(True), 20, setup=setup_scatter),
    Workload("W4 2000x2000 field, viridis", ours_w4, peer_w4, 4, setup=setup_field),
]
