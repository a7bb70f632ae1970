"""SVG output against matplotlib's SVG backend: W1 (the 1e6-point random walk) and a scatter of
1e4 circles, each built as a whole figure (axes frame, ticks, the data) and written to a string in
memory. Data and axes helpers are those of the raster workloads, so both sides draw the same
pictures as W1-W4."""
import io

import workloads_data as wd
from peers import Workload


def setup_scatter_1e4():
    if "sx4" not in wd.DATA:
        r = wd.rng()
        wd.DATA["sx4"], wd.DATA["sy4"] = r.random(10_000), r.random(10_000)


def finish_svg(s, box):
    s.end_group()
    x0, y0, w, h = box
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], close=True,
               stroke_color=(0, 0, 0, 255), stroke_width=0.8, cap="square", join="miter")
    return s.to_svg(dpi=wd.DPI)


def ours_w1():
    x, y = wd.DATA["walk_x"], wd.DATA["walk_y"]
    s, (ax, bx, ay, by), box = wd.axes_scene(*wd.margins(x.min(), x.max()),
                                             *wd.margins(y.min(), y.max()))
    s.add_line_xform(x, y, ax, bx, ay, by, (31, 119, 180, 255), stroke_width=1.5)
    return finish_svg(s, box)


def ours_scatter():
    s, (ax, bx, ay, by), box = wd.axes_scene(*wd.margins(0, 1), *wd.margins(0, 1))
    s.add_markers_xform(wd.DATA["sx4"], wd.DATA["sy4"], ax, bx, ay, by, "o", 6.0,
                        (31, 119, 180, 255))
    return finish_svg(s, box)


def mpl_svg(draw):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(6.4, 4.8))
    draw(ax)
    buf = io.StringIO()
    fig.savefig(buf, format="svg", dpi=wd.DPI)
    plt.close(fig)
    return buf.getvalue()


def peer_w1():
    return mpl_svg(lambda ax: ax.plot(wd.DATA["walk_x"], wd.DATA["walk_y"], linewidth=1.5))


def peer_scatter():
    return mpl_svg(lambda ax: ax.scatter(wd.DATA["sx4"], wd.DATA["sy4"], s=36))


WORKLOADS = [
    Workload("SVG W1 line 1e6-point random walk", ours_w1, peer_w1, 5, setup=wd.setup_walk),
    Workload("SVG scatter 1e4 circles", ours_scatter, peer_scatter, 5, setup=setup_scatter_1e4),
]
