"""A small plotting layer over _vantrelo_core, driven the way a plotting library drives it: panel
geometry from solve_layout, ticks from nice_ticks, every label measured with measure_text before
the bands that hold it are sized. The gallery (gallery.py) and the Dask example draw with it.

Labels holding $...$ are typeset with add_math and measured with measure_math.
"""
from __future__ import annotations

import dataclasses
import math
import pathlib
from collections.abc import Sequence
from typing import Any

import _vantrelo_core as vt

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GRID = (0, 0, 0, 28)
TAB10 = [(31, 119, 180, 255), (255, 127, 14, 255), (44, 160, 44, 255), (214, 39, 40, 255),
         (148, 103, 189, 255), (140, 86, 75, 255), (227, 119, 194, 255), (127, 127, 127, 255)]
TICK_SIZE = 8.0      # tick label font size, points
LABEL_SIZE = 9.0     # axis labels
TITLE_SIZE = 10.5
TICK_LEN = 3.5
PAD = 3.0
MEASURE = vt.Scene(1, 1)   # a scratch scene for measuring: measuring never changes a scene

Color = tuple[int, int, int, int]


def is_math(text: str) -> bool:
    return "$" in text


def text_width(text: str, size: float, font: str = "body") -> float:
    if is_math(text):
        return MEASURE.measure_math(text, size, font)[0]
    return MEASURE.measure_text(text, size, font)


def text_extent(text: str, size: float, font: str = "body") -> tuple[float, float]:
    """(ascent, descent) of a label: the face's line metrics, grown by what math sticks out."""
    ascent, descent, _ = MEASURE.font_vmetrics(size, font)
    if is_math(text):
        _, m_ascent, m_depth = MEASURE.measure_math(text, size, font)
        ascent, descent = max(ascent, m_ascent), max(descent, m_depth)
    return ascent, descent


def text_height(size: float, text: str = "", font: str = "body") -> float:
    ascent, descent = text_extent(text, size, font)
    return ascent + descent


def draw_text(s: vt.Scene, x: float, y: float, text: str, size: float,
              anchor: str = "left", valign: str = "baseline", color: Color = BLACK,
              font: str = "body") -> None:
    """anchor: left, center or right of the advance; valign: baseline, top or center."""
    w = text_width(text, size, font)
    x -= {"left": 0.0, "center": w / 2, "right": w}[anchor]
    ascent, descent = text_extent(text, size, font)
    if valign == "top":
        y += ascent
    elif valign == "center":
        y += (ascent - descent) / 2
    if is_math(text):
        s.add_math(x, y, text, size, color, font)
    else:
        s.add_text(x, y, text, size, color, font)


@dataclasses.dataclass
class Axis:
    lo: float
    hi: float
    scale: str = "linear"     # "linear" or "log"
    label: str = ""
    labels: Sequence[tuple[float, str]] | None = None    # fixed ticks (categories)

    def forward(self, v: float) -> float:
        return math.log10(v) if self.scale == "log" else v

    def ticks(self) -> list[tuple[float, str]]:
        if self.labels is not None:
            return list(self.labels)
        if self.scale != "log":
            # a true minus sign, as typeset labels have
            return [(v, t.replace("-", "\u2212")) for v, t in vt.nice_ticks(self.lo, self.hi, 6)]
        k0, k1 = math.ceil(math.log10(self.lo) - 1e-9), math.floor(math.log10(self.hi) + 1e-9)
        step = max(1, (k1 - k0 + 5) // 6)
        return [(10.0 ** k, f"$10^{{{k}}}$") for k in range(k0, k1 + 1, step)]

    def minor(self) -> list[float]:
        if self.scale != "log" or self.labels is not None:
            return []
        k0, k1 = math.floor(math.log10(self.lo)), math.ceil(math.log10(self.hi))
        return [m * 10.0 ** k for k in range(k0, k1) for m in range(2, 10)
                if self.lo <= m * 10.0 ** k <= self.hi]


@dataclasses.dataclass
class Colorbar:
    lut: bytes
    vmin: float
    vmax: float
    label: str = ""
    norm: str = "linear"
    width: float = 10.0
    edges: Sequence[float] | None = None     # discrete bands (filled contours)


@dataclasses.dataclass
class Panel:
    x: Axis
    y: Axis
    title: str = ""
    colorbar: Colorbar | None = None
    grid: bool = False
    frame: bool = True        # False: no axes box, ticks or labels (3-D panels, image sheets)


class Axes:
    """One placed panel: maps data to scene points and draws into its plot rectangle."""

    def __init__(self, fig: Figure, panel: Panel, layout: vt.AxesLayout) -> None:
        self.fig, self.panel, self.layout = fig, panel, layout
        r = layout.plot
        self.rect = r
        x, y = panel.x, panel.y
        fx0, fx1, fy0, fy1 = x.forward(x.lo), x.forward(x.hi), y.forward(y.lo), y.forward(y.hi)
        # scene = a * scale(v) + b, the form every *_xform fast path takes
        self.ax = r.w / (fx1 - fx0) if fx1 != fx0 else 1.0
        self.bx = r.x - fx0 * self.ax
        self.ay = -r.h / (fy1 - fy0) if fy1 != fy0 else 1.0
        self.by = r.y1 - fy0 * self.ay

    @property
    def scene(self) -> vt.Scene:
        return self.fig.scene

    def xform(self) -> tuple[float, float, float, float]:
        return self.ax, self.bx, self.ay, self.by

    def px(self, x: float, y: float) -> tuple[float, float]:
        return (self.ax * self.panel.x.forward(x) + self.bx,
                self.ay * self.panel.y.forward(y) + self.by)

    def clip(self) -> None:
        r = self.rect
        self.scene.begin_group(1, 0, 0, 1, 0, 0, clip=(r.x, r.y, r.w, r.h))

    def unclip(self) -> None:
        self.scene.end_group()

    def line(self, xs: Any, ys: Any, color: Color, width: float = 1.5,
             dash: list[float] | None = None, label: str = "") -> None:
        self.clip()
        self.scene.add_line_xform(xs, ys, *self.xform(), color, stroke_width=width, dash=dash,
                                  x_scale=self.panel.x.scale, y_scale=self.panel.y.scale)
        self.unclip()
        if label:
            self.fig.legend_entries.append((label, color, dash))

    def image(self, values: Any, w: int, h: int, cbar: Colorbar) -> None:
        """A w x h field, row 0 at the bottom, over the whole data area."""
        r = self.rect
        self.scene.add_colormapped_image(values, w, h, cbar.vmin, cbar.vmax, cbar.lut, False,
                                         r.x, r.y, r.w, r.h, norm=cbar.norm)


class Figure:
    """Sizes every band from measured text, solves the layout once and draws the axes chrome."""

    def __init__(self, width: float, height: float, panels: Sequence[Panel], nrows: int = 1,
                 ncols: int = 1, suptitle: str = "", legend: Sequence[str] = (),
                 wspace: float = 14.0, hspace: float = 10.0,
                 width_ratios: Sequence[float] | None = None) -> None:
        self.scene = vt.Scene(width, height)
        self.scene.add_path([(0, 0), (width, 0), (width, height), (0, height)], fill_color=WHITE,
                            close=True)
        self.legend_entries: list[tuple[str, Color, list[float] | None]] = []
        self.suptitle = suptitle
        legend_w = 0.0
        if legend:
            legend_w = max(text_width(t, TICK_SIZE) for t in legend) + 34.0
        self.layout = vt.solve_layout(
            width, height, nrows, ncols, [self._bands(p) for p in panels],
            outer_margin=6.0, wspace=wspace, hspace=hspace,
            suptitle_h=text_height(TITLE_SIZE + 2) + 6 if suptitle else 0.0,
            legend_w=legend_w, width_ratios=width_ratios)
        self.axes = [Axes(self, p, a) for p, a in zip(panels, self.layout.axes)]

    @staticmethod
    def _bands(p: Panel) -> tuple[float, float, float, float, float, float, float, float, float]:
        if not p.frame:
            return (text_height(TITLE_SIZE, p.title, "body-bold") + PAD if p.title else 0.0,
                    0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
        tick_h = TICK_LEN + PAD + max(text_height(TICK_SIZE, t) for _, t in p.x.ticks())
        y_tick_w = TICK_LEN + PAD + max(text_width(t, TICK_SIZE) for _, t in p.y.ticks())
        title_h = text_height(TITLE_SIZE, p.title, "body-bold") + 2 * PAD if p.title else PAD
        xlabel_h = text_height(LABEL_SIZE, p.x.label) + PAD if p.x.label else 0.0
        ylabel_w = text_height(LABEL_SIZE, p.y.label) + PAD if p.y.label else 0.0
        cbar_w = right_w = 0.0
        if p.colorbar:
            cb = p.colorbar
            labels = [t for _, t in Figure._cbar_ticks(cb)]
            cbar_w = (cb.width + TICK_LEN + PAD + max(text_width(t, TICK_SIZE) for t in labels)
                      + (text_height(LABEL_SIZE, cb.label) + PAD if cb.label else 0.0))
            right_w = 10.0
        # the last x tick label hangs past the plot's right edge by half its width
        right_w = max(right_w, text_width(p.x.ticks()[-1][1], TICK_SIZE) / 2)
        return (title_h, xlabel_h, ylabel_w, tick_h, y_tick_w, cbar_w, 0.0, 0.0, right_w)

    @staticmethod
    def _cbar_ticks(cb: Colorbar) -> list[tuple[float, str]]:
        if cb.norm == "log":
            return Axis(cb.vmin, cb.vmax, "log").ticks()
        return Axis(cb.vmin, cb.vmax).ticks()

    def finish(self) -> vt.Scene:
        """Draws frames, ticks, labels, titles, colorbars and the legend over the data."""
        s = self.scene
        for a in self.axes:
            p, r = a.panel, a.rect
            if p.title:
                draw_text(s, r.x + r.w / 2, a.layout.title.y + PAD, p.title, TITLE_SIZE,
                          "center", "top", font="body-bold")
            if not p.frame:
                continue
            self._ticks(a)
            s.add_path([(r.x, r.y), (r.x1, r.y), (r.x1, r.y1), (r.x, r.y1)], close=True,
                       stroke_color=BLACK, stroke_width=0.8, join="miter")
            if p.x.label:
                xl = a.layout.xlabel
                draw_text(s, xl.x + xl.w / 2, xl.y + PAD, p.x.label, LABEL_SIZE, "center", "top")
            if p.y.label:
                yl = a.layout.ylabel
                # rotated a quarter turn anticlockwise, its top at the band's left edge
                s.begin_group(0, -1, 1, 0, yl.x + text_extent(p.y.label, LABEL_SIZE)[0],
                              r.y + r.h / 2)
                draw_text(s, 0, 0, p.y.label, LABEL_SIZE, "center")
                s.end_group()
            if p.colorbar:
                self._colorbar(a, p.colorbar)
        if self.legend_entries:
            self._legend()
        if self.suptitle:
            st = self.layout.suptitle
            draw_text(s, st.x + st.w / 2, st.y + 2, self.suptitle, TITLE_SIZE + 2, "center",
                      "top", font="body-bold")
        return s

    def _ticks(self, a: Axes) -> None:
        s, p, r = self.scene, a.panel, a.rect

        def inside(v: float, lo: float, hi: float) -> bool:
            return min(lo, hi) - 1e-9 * abs(hi - lo) <= v <= max(lo, hi) + 1e-9 * abs(hi - lo)

        for v, label in p.x.ticks():
            if not inside(v, p.x.lo, p.x.hi):
                continue
            x, _ = a.px(v, p.y.lo)
            if p.grid:
                s.add_path([(x, r.y), (x, r.y1)], stroke_color=GRID, stroke_width=0.6)
            s.add_path([(x, r.y1), (x, r.y1 + TICK_LEN)], stroke_color=BLACK, stroke_width=0.8)
            draw_text(s, x, r.y1 + TICK_LEN + PAD, label, TICK_SIZE, "center", "top")
        for v in p.x.minor():
            x, _ = a.px(v, p.y.lo)
            s.add_path([(x, r.y1), (x, r.y1 + TICK_LEN * 0.6)], stroke_color=BLACK,
                       stroke_width=0.5)
        for v, label in p.y.ticks():
            if not inside(v, p.y.lo, p.y.hi):
                continue
            _, y = a.px(p.x.lo, v)
            if p.grid:
                s.add_path([(r.x, y), (r.x1, y)], stroke_color=GRID, stroke_width=0.6)
            s.add_path([(r.x - TICK_LEN, y), (r.x, y)], stroke_color=BLACK, stroke_width=0.8)
            draw_text(s, r.x - TICK_LEN - PAD, y, label, TICK_SIZE, "right", "center")
        for v in p.y.minor():
            _, y = a.px(p.x.lo, v)
            s.add_path([(r.x - TICK_LEN * 0.6, y), (r.x, y)], stroke_color=BLACK,
                       stroke_width=0.5)

    def _colorbar(self, a: Axes, cb: Colorbar) -> None:
        s, band, r = self.scene, a.layout.cbar, a.rect
        x0, y0, w, h = band.x, r.y, cb.width, r.h
        fwd = Axis(cb.vmin, cb.vmax, cb.norm if cb.norm == "log" else "linear").forward
        f0, f1 = fwd(cb.vmin), fwd(cb.vmax)

        def ypos(v: float) -> float:
            return y0 + h - (fwd(v) - f0) / (f1 - f0) * h

        if cb.edges is not None:
            lut = cb.lut
            for k in range(len(cb.edges) - 1):
                ya, yb = ypos(cb.edges[k]), ypos(cb.edges[k + 1])
                c = (lut[4 * k], lut[4 * k + 1], lut[4 * k + 2], 255)
                s.add_path([(x0, ya), (x0 + w, ya), (x0 + w, yb), (x0, yb)], fill_color=c,
                           close=True)
        else:
            n = 256
            ramp = [cb.vmin * (cb.vmax / cb.vmin) ** (i / (n - 1)) if cb.norm == "log"
                    else cb.vmin + (cb.vmax - cb.vmin) * i / (n - 1) for i in range(n)]
            s.add_colormapped_image(ramp, 1, n, cb.vmin, cb.vmax, cb.lut, False, x0, y0, w, h,
                                    norm=cb.norm)
        s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], close=True,
                   stroke_color=BLACK, stroke_width=0.8, join="miter")
        widest = 0.0
        for v, label in self._cbar_ticks(cb):
            if not min(cb.vmin, cb.vmax) <= v <= max(cb.vmin, cb.vmax):
                continue
            y = ypos(v)
            s.add_path([(x0 + w, y), (x0 + w + TICK_LEN, y)], stroke_color=BLACK,
                       stroke_width=0.8)
            draw_text(s, x0 + w + TICK_LEN + PAD, y, label, TICK_SIZE, "left", "center")
            widest = max(widest, text_width(label, TICK_SIZE))
        if cb.label:
            s.begin_group(0, -1, 1, 0,
                          x0 + w + TICK_LEN + 2 * PAD + widest
                          + text_extent(cb.label, LABEL_SIZE)[0],
                          y0 + h / 2)
            draw_text(s, 0, 0, cb.label, LABEL_SIZE, "center")
            s.end_group()

    def _legend(self) -> None:
        s, box = self.scene, self.layout.legend
        row = text_height(TICK_SIZE) + 5
        x0, y0 = box.x + 8, box.y + 6
        h = row * len(self.legend_entries) + 6
        s.add_path([(box.x + 2, box.y), (box.x1, box.y), (box.x1, box.y + h),
                    (box.x + 2, box.y + h)], close=True, stroke_color=(0, 0, 0, 90),
                   fill_color=WHITE, stroke_width=0.6)
        for i, (label, color, dash) in enumerate(self.legend_entries):
            y = y0 + row * i + row / 2
            s.add_path([(x0, y), (x0 + 18, y)], stroke_color=color, stroke_width=1.5, dash=dash)
            draw_text(s, x0 + 24, y, label, TICK_SIZE, "left", "center")


def save(scene: vt.Scene, out: str, name: str, dpi: float = 150.0, alt: str = "") -> list[str]:
    """Writes name.png, name.svg and name.pdf into out; with alt, the PDF is tagged (accessible)
    and carries alt as the figure's alternative text."""
    d = pathlib.Path(out)
    d.mkdir(parents=True, exist_ok=True)
    (d / f"{name}.png").write_bytes(scene.to_png(dpi=dpi))
    (d / f"{name}.svg").write_text(scene.to_svg(dpi=dpi), encoding="utf-8")
    (d / f"{name}.pdf").write_bytes(scene.to_pdf(tagged=bool(alt), title=name, alt=alt or None,
                                                 dpi=dpi))
    return [f"{name}.png", f"{name}.svg", f"{name}.pdf"]
