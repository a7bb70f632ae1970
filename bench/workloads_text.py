"""W5: text-heavy figure. A 3x3 grid of axes with titles, axis labels and 288 tick labels, drawn
with add_text and rendered to PNG at 100 dpi, against matplotlib drawing the same strings at the
same places (Figure.text on an Agg canvas). Also short-label add_text throughput against
matplotlib's text layout of the same labels."""
import io

import _vantrelo_core as vt
from peers import Workload

W = H = 648.0  # points: a 9 x 9 inch figure
DPI = 100.0
GRID = 3
CELL = W / GRID


def tick_values(lo, hi, n):
    nice = getattr(vt, "nice_ticks", None)
    if nice is not None:
        return [(value, label) for value, label in nice(lo, hi, n)]
    step = (hi - lo) / (n - 2)
    return [(lo + i * step, f"{lo + i * step:g}") for i in range(n - 1)]


def figure_items():
    """(x, y, text, size) in points, y down, plus the axes frames (x, y, w, h)."""
    texts, frames = [], []
    for r in range(GRID):
        for c in range(GRID):
            x0, y0 = c * CELL + 45, r * CELL + 25
            w, h = CELL - 60, CELL - 65
            frames.append((x0, y0, w, h))
            texts.append((x0 + w / 2 - 40, y0 - 6, f"Panel {r * GRID + c + 1}: response", 12))
            texts.append((x0 + w / 2 - 30, y0 + h + 28, "time (s)", 10))
            texts.append((x0 - 42, y0 - 12, "value [a.u.]", 10))
            xt = tick_values(0, 15, 17)[:16]
            yt = tick_values(0, 1.5 * (c + 1), 17)[:16]
            for i, (_, label) in enumerate(xt):
                texts.append((x0 + i * w / 15 - 3, y0 + h + 12, label, 8))
            for i, (_, label) in enumerate(yt):
                texts.append((x0 - 18, y0 + h - i * h / 15 + 3, label, 8))
    return texts, frames


TEXTS, FRAMES = figure_items()


def ours():
    s = vt.Scene(W, H)
    for x, y, w, h in FRAMES:
        s.add_path([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], stroke_color=(0, 0, 0, 255),
                   stroke_width=0.8, close=True)
    for x, y, text, size in TEXTS:
        s.add_text(x, y, text, size)
    return s.to_png(dpi=DPI)


def peer():
    from matplotlib.figure import Figure
    from matplotlib.patches import Rectangle
    fig = Figure(figsize=(W / 72, H / 72), dpi=DPI)
    for x, y, w, h in FRAMES:
        fig.add_artist(Rectangle((x / W, 1 - (y + h) / H), w / W, h / H, fill=False,
                                 linewidth=0.8, transform=fig.transFigure))
    for x, y, text, size in TEXTS:
        fig.text(x / W, 1 - y / H, text, fontsize=size, va="baseline")
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=DPI)
    return buf.getvalue()


LABELS = [f"{v:g}" for v in (i * 0.25 - 40 for i in range(1000))]


def ours_labels():
    s = vt.Scene(100, 100)
    for label in LABELS:
        s.add_text(10.0, 20.0, label, 8.0)


def peer_labels():
    from matplotlib.backends.backend_agg import RendererAgg
    from matplotlib.font_manager import FontProperties
    renderer = RendererAgg(100, 100, 100)
    prop = FontProperties(size=8)
    for label in LABELS:
        renderer.get_text_width_height_descent(label, prop, ismath=False)


def setup():
    vt.set_sans_serif(["DejaVu Sans", "Liberation Sans"])  # the family matplotlib draws with


WORKLOADS = [
    Workload("W5 text grid 3x3 (315 labels) to PNG", ours, peer, target=3.0, setup=setup,
             note=f"{len(TEXTS)} labels"),
    Workload("W5b add_text 1000 short labels", ours_labels, peer_labels, target=1.0,
             setup=setup, note="peer: matplotlib text layout only"),
]
