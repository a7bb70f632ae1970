"""A typical line plot as a scene: frame, grid, ticks, three long series, a filled band and a
scatter. Shared by the raster workloads."""
import math
import random

import _vantrelo_core as vt


def plot_scene(width=640.0, height=480.0, points=4000):
    s = vt.Scene(width, height)
    x0, y0, x1, y1 = 60.0, 30.0, width - 20.0, height - 50.0
    for i in range(11):  # grid and ticks
        gx = x0 + (x1 - x0) * i / 10
        gy = y0 + (y1 - y0) * i / 10
        s.add_path([(gx, y0), (gx, y1)], stroke_color=(220, 220, 220, 255), stroke_width=0.6)
        s.add_path([(x0, gy), (x1, gy)], stroke_color=(220, 220, 220, 255), stroke_width=0.6)
        s.add_path([(gx, y1), (gx, y1 + 4)], stroke_color=(0, 0, 0, 255), stroke_width=0.8)
        s.add_path([(x0 - 4, gy), (x0, gy)], stroke_color=(0, 0, 0, 255), stroke_width=0.8)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, x1 - x0, y1 - y0))
    colours = [(31, 119, 180, 255), (255, 127, 14, 255), (44, 160, 44, 255)]
    rng = random.Random(3)
    for k, col in enumerate(colours):
        pts = []
        for i in range(points):
            t = i / (points - 1)
            v = math.sin(t * 12 + k) * 0.3 + 0.5 + rng.gauss(0, 0.02)
            pts.append((x0 + (x1 - x0) * t, y1 - (y1 - y0) * v))
        s.add_path(pts, stroke_color=col, stroke_width=1.5)
        if k == 0:
            band = pts + [(x1, y1), (x0, y1)]
            s.add_path(band, fill_color=(31, 119, 180, 50), close=True)
    for _ in range(300):
        cx, cy = rng.uniform(x0, x1), rng.uniform(y0, y1)
        circle = [(cx + 3 * math.cos(a / 12 * math.tau), cy + 3 * math.sin(a / 12 * math.tau))
                  for a in range(12)]
        s.add_path(circle, fill_color=(214, 39, 40, 180), stroke_color=(0, 0, 0, 255),
                   stroke_width=0.5, close=True)
    s.end_group()
    s.add_path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], stroke_color=(0, 0, 0, 255),
               stroke_width=1.0, close=True)
    return s
