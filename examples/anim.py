"""A travelling damped wave as an animated GIF and an animated PNG (one scene per frame)."""
import math
import sys

import _vantrelo_core as vt

BLUE, ORANGE, GREY, BLACK = (31, 119, 180, 255), (255, 127, 14, 255), (176, 176, 176, 255), \
    (0, 0, 0, 255)


def plot_frame(phase: float, width: float = 460.8, height: float = 345.6,
               points: int = 400) -> vt.Scene:
    """One frame of a line plot: axes box, grid, ticks, two curves; tick labels when the
    module can draw text."""
    s = vt.Scene(width, height)
    x0, y0, x1, y1 = 0.125 * width, 0.11 * height, 0.9 * width, 0.88 * height  # axes box
    s.add_path([(0, 0), (width, 0), (width, height), (0, height)], fill_color=(255, 255, 255, 255),
               close=True)
    xs = [4 * math.pi * i / (points - 1) for i in range(points)]

    def to_px(x: float, y: float) -> tuple[float, float]:
        return x0 + (x1 - x0) * x / (4 * math.pi), y1 - (y1 - y0) * (y + 1.2) / 2.4

    for k in range(9):
        gx = x0 + (x1 - x0) * k / 8
        s.add_path([(gx, y0), (gx, y1)], stroke_color=GREY, stroke_width=0.5, dash=[2.0, 2.0])
        s.add_path([(gx, y1), (gx, y1 + 3.5)], stroke_color=BLACK, stroke_width=0.8)
    for k in range(7):
        gy = y0 + (y1 - y0) * k / 6
        s.add_path([(x0, gy), (x1, gy)], stroke_color=GREY, stroke_width=0.5, dash=[2.0, 2.0])
        s.add_path([(x0 - 3.5, gy), (x0, gy)], stroke_color=BLACK, stroke_width=0.8)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, x1 - x0, y1 - y0))
    wave = [to_px(x, math.exp(-0.15 * x) * math.sin(2 * x - phase)) for x in xs]
    s.add_path(wave, stroke_color=BLUE, stroke_width=1.5)
    s.add_path([to_px(x, 0.6 * math.cos(x + phase)) for x in xs], stroke_color=ORANGE,
               stroke_width=1.5)
    s.end_group()
    s.add_path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], stroke_color=BLACK, stroke_width=0.8,
               close=True)
    if hasattr(s, "add_text"):
        for k in range(0, 9, 2):
            s.add_text(x0 + (x1 - x0) * k / 8 - 4, y1 + 14, f"{k // 2}\u03c0", 10.0)
        for k in range(7):
            s.add_text(x0 - 26, y0 + (y1 - y0) * k / 6 + 3.5, f"{1.2 - 0.4 * k:.1f}", 10.0)
    return s


def main(out: str) -> None:
    frames = [plot_frame(2 * math.pi * k / 24, width=288, height=216) for k in range(24)]
    with open(f"{out}/anim.gif", "wb") as f:
        f.write(vt.scenes_to_gif(frames, 1.0, 8))
    with open(f"{out}/anim.png", "wb") as f:
        f.write(vt.scenes_to_apng(frames, 72.0, 1, 12))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "out")
