"""One loop of scene builds and exports of every kind, for the leak check (scripts/check-leaks):
run under valgrind with two iteration counts, the lost bytes must not grow with the count.

    python3 leak_workload.py ITERATIONS
"""
import math
import sys

import _vantrelo_core as vt


def one_round(i: int) -> None:
    s = vt.Scene(120, 90)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(5, 5, 110, 80), opacity=0.8)
    xs = [k / 200 for k in range(200)]
    ys = [0.5 + 0.4 * math.sin(6 * x + i) for x in xs]
    s.add_line_xform(xs, ys, 110, 5, -80, 85, (31, 119, 180, 255), 1.2, dash=[3.0, 1.0])
    s.add_markers_xform(xs[::10], ys[::10], 110, 5, -80, 85, "o", 4.0, (255, 127, 14, 255))
    s.add_markers_xform(xs * 2, ys * 2, 110, 5, -80, 85, "^", 3.0, (0, 128, 0, 255))
    s.add_markers_xform_colored(xs[:5], ys[:5], 110, 5, -80, 85, "s", 5.0,
                                [(10 * k, 0, 0, 255) for k in range(5)])
    s.end_group()
    lut = bytes(vt.colormap_rgba_lut(vt.colormap_table("viridis"), 1.0))
    s.add_colormapped_image([math.cos(k) for k in range(48)], 8, 6, -1.0, 1.0, lut, True,
                            10, 50, 40, 30)
    s.add_image(bytes(range(64)), 4, 4, 60, 50, 20, 20)
    s.add_text(8, 16, f"round {i} ÅΩ", 8.0)
    s.to_png(dpi=72.0)
    s.to_png(dpi=100.0, transparent=True)
    s.to_svg(dpi=72.0)
    s.to_pdf(tagged=True, title="leaks", dpi=72.0)
    vt.scenes_to_gif([s, s], 1.0, 10)
    vt.scenes_to_apng([s, s], 72.0, 1, 10)
    vt.histogram(ys, 16)
    vt.gaussian_kde(ys, xs[:50], 0.0)
    vt.contour_lines([math.sin(k / 5) for k in range(100)], 10, 10, [0.0, 0.5])
    vt.nice_ticks(0.0, 1.0 + i, 7)


if __name__ == "__main__":
    for i in range(int(sys.argv[1])):
        one_round(i)
