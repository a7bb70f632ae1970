"""W13: math labels. Layout of about 240 typical plot labels (axis labels, subscripts, units,
Greek, function names, styled letters) against matplotlib's mathtext parser on the same labels;
the same labels drawn on one page to PNG against a matplotlib figure of the same texts; and the
3x3 text figure of W5 with ten math labels added."""
import importlib.util
import io
import pathlib

import _vantrelo_core as vt
from peers import Workload

ROOT = pathlib.Path(__file__).resolve().parents[1]


def _labels():
    spec = importlib.util.spec_from_file_location("math_examples", ROOT / "examples" / "math_labels.py")
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod.LABELS


LABELS = _labels()
# Four sizes over the labels: every (label, size) pair is distinct, far more than the 50 entries
# of matplotlib's parse cache, so neither side answers from a cache.
PAIRS = [(label, 8.0 + (i % 4)) for i, label in enumerate(LABELS)]


def ours_layout():
    s = vt.Scene(100, 100)
    for label, size in PAIRS:
        s.measure_math(label, size)


def peer_layout():
    from matplotlib.font_manager import FontProperties
    from matplotlib.mathtext import MathTextParser
    parser = MathTextParser("path")
    props = {size: FontProperties(size=size) for size in (8.0, 9.0, 10.0, 11.0)}
    for label, size in PAIRS:
        parser.parse(label, 72, props[size])


PAGE_W, PAGE_H, COLS, ROW = 1000.0, 1600.0, 4, 26.0
ROWS = (len(LABELS) + COLS - 1) // COLS


def page_items():
    for i, (label, size) in enumerate(PAIRS):
        c, r = divmod(i, ROWS)
        yield 8 + c * PAGE_W / COLS, 22 + r * ROW, label, size


def ours_page():
    s = vt.Scene(PAGE_W, PAGE_H)
    for x, y, label, size in page_items():
        s.add_math(x, y, label, size)
    return s.to_png(dpi=100)


def peer_page():
    from matplotlib.figure import Figure
    fig = Figure(figsize=(PAGE_W / 72, PAGE_H / 72), dpi=100)
    for x, y, label, size in page_items():
        fig.text(x / PAGE_W, 1 - y / PAGE_H, label, fontsize=size, va="baseline")
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=100)
    return buf.getvalue()


import workloads_text as text_grid  # noqa: E402  (the W5 figure)

MATH_TEXTS = [
    (frame[0] + 4, frame[1] + 14, label, 10)
    for frame, label in zip(
        text_grid.FRAMES + text_grid.FRAMES[:1],
        [r"$T_{\mathrm{eff}}$ [K]", r"$10^{-3}$", r"$\mu \pm \sigma$", r"$\lambda$ [nm]",
         r"$\Delta t$ [ms]", r"$E_{\mathrm{kin}}$ [J]", r"$\sqrt{x^2+y^2}$",
         r"$\frac{dN}{dE}$", r"$\sum_i x_i^2$", r"$\alpha = 0.05$"])
]


def ours_grid():
    s = vt.Scene(text_grid.W, text_grid.H)
    for x, y, w, h in text_grid.FRAMES:
        s.add_path([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], stroke_color=(0, 0, 0, 255),
                   stroke_width=0.8, close=True)
    for x, y, text, size in text_grid.TEXTS:
        s.add_text(x, y, text, size)
    for x, y, text, size in MATH_TEXTS:
        s.add_math(x, y, text, size)
    return s.to_png(dpi=text_grid.DPI)


def peer_grid():
    from matplotlib.figure import Figure
    from matplotlib.patches import Rectangle
    W, H = text_grid.W, text_grid.H
    fig = Figure(figsize=(W / 72, H / 72), dpi=text_grid.DPI)
    for x, y, w, h in text_grid.FRAMES:
        fig.add_artist(Rectangle((x / W, 1 - (y + h) / H), w / W, h / H, fill=False,
                                 linewidth=0.8, transform=fig.transFigure))
    for x, y, text, size in text_grid.TEXTS + MATH_TEXTS:
        fig.text(x / W, 1 - y / H, text, fontsize=size, va="baseline")
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=text_grid.DPI)
    return buf.getvalue()


def setup():
    vt.set_sans_serif(["DejaVu Sans", "Liberation Sans"])  # the family matplotlib draws with
    vt.set_mathtext_fontset("sans")


WORKLOADS = [
    Workload("W13a math layout 234 labels", ours_layout, peer_layout, target=50.0, setup=setup,
             note=f"{len(PAIRS)} label/size pairs; peer: MathTextParser('path').parse"),
    Workload("W13b math labels page to PNG", ours_page, peer_page, target=5.0, setup=setup,
             note=f"{len(PAIRS)} labels at 100 dpi"),
    Workload("W13c text grid 3x3 + 10 math to PNG", ours_grid, peer_grid, target=5.0,
             setup=setup, note=f"{len(text_grid.TEXTS) + len(MATH_TEXTS)} labels"),
]
