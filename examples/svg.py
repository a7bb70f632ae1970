"""SVG output: a small figure with a line, a dashed band edge, coloured markers, a colour-mapped
image, clipping, group opacity and text, written as SVG (and as PNG beside it to compare)."""
import math
import sys

import _vantrelo_core as vt


def build() -> vt.Scene:
    s = vt.Scene(480, 300)
    s.add_path([(0, 0), (480, 0), (480, 300), (0, 300)], close=True,
               fill_color=(255, 255, 255, 255))
    x0, y0, w, h = 50, 30, 260, 220
    s.add_text(x0, 20, "Damped oscillation & friends <svg>", 13)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, w, h))
    xs = [i / 399 * 4 * math.pi for i in range(400)]
    ys = [math.exp(-t / 6) * math.cos(2 * t) for t in xs]
    ax, bx = w / (4 * math.pi), x0
    ay, by = -h / 2.4, y0 + h / 2
    env = [math.exp(-t / 6) for t in xs]
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.35)
    s.add_band_xform(xs, [-e for e in env], env, ax, bx, ay, by, (255, 127, 14, 255))
    s.end_group()
    s.add_line_xform(xs, ys, ax, bx, ay, by, (31, 119, 180, 255), stroke_width=1.8)
    s.add_line_xform(xs, env, ax, bx, ay, by, (214, 39, 40, 255), stroke_width=1.0,
                     dash=[5.0, 3.0])
    mx = xs[::20]
    s.add_markers_xform_colored(mx, [ys[i] for i in range(0, 400, 20)], ax, bx, ay, by, "D", 7.0,
                                [(40 + 10 * i, 160, 255 - 10 * i, 255) for i in range(len(mx))],
                                edge_color=(0, 0, 0, 255), edge_width=0.6)
    s.end_group()
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], close=True,
               stroke_color=(0, 0, 0, 255), stroke_width=0.8, join="miter")
    for i in range(5):
        tx = x0 + w * i / 4
        s.add_path([(tx, y0 + h), (tx, y0 + h + 4)], stroke_color=(0, 0, 0, 255), stroke_width=0.8)
        s.add_text(tx - 4, y0 + h + 16, f"{i}\u03c0", 10)
    # A 40 x 30 field, colour-mapped, stretched over a panel: embedded at the output dpi.
    field = [math.sin(c / 6) * math.cos(r / 5) for r in range(30) for c in range(40)]
    lut = bytes(v for k in range(256) for v in (k, 64 + k // 2, 255 - k, 255))
    s.add_colormapped_image(field, 40, 30, -1.0, 1.0, lut, True, 330, 30, 130, 100)
    s.add_text(330, 150, "field 40\u00d730 \u2192 pixels at dpi", 10, color=(80, 80, 80, 255))
    return s


if __name__ == "__main__":
    scene = build()
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    with open(f"{out}/svg.svg", "w", encoding="utf-8") as text_file:
        text_file.write(scene.to_svg(dpi=150))
    with open(f"{out}/svg.png", "wb") as png_file:
        png_file.write(scene.to_png(dpi=150))
