"""PDF output against matplotlib's PDF backend: W1 (the 1e6-point random walk) and a scatter of
1e4 circles, each built as a whole figure (axes frame, ticks, the data) and written to bytes in
memory. The note of each row gives both files' sizes and our bytes per marker copy."""
import io

import workloads_data as wd
import workloads_svg as ws
from peers import Workload


def finish_pdf(s, box):
    s.end_group()
    x0, y0, w, h = box
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], close=True,
               stroke_color=(0, 0, 0, 255), stroke_width=0.8, cap="square", join="miter")
    return s.to_pdf(dpi=wd.DPI)


def ours_w1():
    x, y = wd.DATA["walk_x"], wd.DATA["walk_y"]
    s, (ax, bx, ay, by), box = wd.axes_scene(*wd.margins(x.min(), x.max()),
                                             *wd.margins(y.min(), y.max()))
    s.add_line_xform(x, y, ax, bx, ay, by, (31, 119, 180, 255), stroke_width=1.5)
    return finish_pdf(s, box)


def ours_scatter():
    s, (ax, bx, ay, by), box = wd.axes_scene(*wd.margins(0, 1), *wd.margins(0, 1))
    s.add_markers_xform(wd.DATA["sx4"], wd.DATA["sy4"], ax, bx, ay, by, "o", 6.0,
                        (31, 119, 180, 255))
    return finish_pdf(s, box)


def mpl_pdf(draw):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(6.4, 4.8))
    draw(ax)
    buf = io.BytesIO()
    fig.savefig(buf, format="pdf", dpi=wd.DPI)
    plt.close(fig)
    return buf.getvalue()


def peer_w1():
    return mpl_pdf(lambda ax: ax.plot(wd.DATA["walk_x"], wd.DATA["walk_y"], linewidth=1.5))


def peer_scatter():
    return mpl_pdf(lambda ax: ax.scatter(wd.DATA["sx4"], wd.DATA["sy4"], s=36))


def sizes(workload, ours, peer, copies=0):
    def setup():
        ours_bytes, peer_bytes = len(ours()), len(peer())
        workload.note = f"(files: ours {ours_bytes} B, matplotlib {peer_bytes} B"
        if copies:
            # Against the same figure without markers: what the copies themselves cost.
            base = len(finish_pdf(*_empty_axes()))
            workload.note += f"; {(ours_bytes - base) / copies:.2f} B per marker copy"
        workload.note += ")"
    return setup


def _empty_axes():
    s, _, box = wd.axes_scene(*wd.margins(0, 1), *wd.margins(0, 1))
    return s, box


W1 = Workload("PDF W1 line 1e6-point random walk", ours_w1, peer_w1, 10, repeat=11)
SCATTER = Workload("PDF scatter 1e4 circles", ours_scatter, peer_scatter, 10, repeat=11)


def _setup_w1():
    wd.setup_walk()
    sizes(W1, ours_w1, peer_w1)()


def _setup_scatter():
    ws.setup_scatter_1e4()
    sizes(SCATTER, ours_scatter, peer_scatter, copies=10_000)()


W1.setup = _setup_w1
SCATTER.setup = _setup_scatter
WORKLOADS = [W1, SCATTER]
