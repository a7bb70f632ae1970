"""A page that exercises the raster renderer: clipped groups, dashes, every cap and join,
opacity, a stretched image and a few hundred random paths. Writes raster_page.png."""
import math
import random
import sys

import _vantrelo_core as vt


def build() -> vt.Scene:
    s = vt.Scene(640, 480)
    rng = random.Random(7)
    # A few hundred random translucent paths, clipped to a circle.
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(170, 150, 130))
    for i in range(300):
        pts = [(rng.uniform(30, 310), rng.uniform(10, 290)) for _ in range(rng.randint(2, 5))]
        col = (rng.randrange(256), rng.randrange(256), rng.randrange(256), 160)
        if i % 3 == 0:
            s.add_path(pts, fill_color=col, close=True)
        else:
            s.add_path(pts, stroke_color=col, stroke_width=rng.uniform(0.5, 3))
    s.end_group()

    # Every cap and join on a zig-zag, with the centre line drawn thin on top.
    y = 40
    for cap in ("butt", "round", "square"):
        for j, join in enumerate(("miter", "round", "bevel")):
            x0 = 340 + j * 100
            pts = [(x0, y + 20), (x0 + 25, y), (x0 + 50, y + 20), (x0 + 75, y + 5)]
            s.add_path(pts, stroke_color=(40, 90, 160, 255), stroke_width=9, cap=cap, join=join)
            s.add_path(pts, stroke_color=(255, 255, 255, 255), stroke_width=0.7)
        y += 40

    # Dashes: two patterns and a three-entry list, which strokes solid.
    for k, dash in enumerate(([8, 4], [2, 3, 10, 3], [6, 3, 2])):
        yy = 175 + k * 16
        s.add_path([(340, yy), (620, yy)], stroke_color=(0, 0, 0, 255), stroke_width=2.5,
                   dash=dash, cap="round" if k == 1 else "butt")

    # Opacity group: overlapping discs show one colour where they overlap.
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.45)
    for cx in (390, 430, 470):
        pts = [(cx + 30 * math.cos(t / 20 * math.tau), 270 + 30 * math.sin(t / 20 * math.tau))
               for t in range(20)]
        s.add_path(pts, fill_color=(200, 30, 60, 255), close=True)
    s.end_group()

    # Nested clips under a rotation: only the intersection of the two rectangles is drawn.
    c, sn = math.cos(0.3), math.sin(0.3)
    s.begin_group(c, sn, -sn, c, 560, 250, clip=(-50, -30, 80, 80))
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(-20, -50, 80, 70))
    s.add_path([(-60, -60), (60, -60), (60, 60), (-60, 60)], fill_color=(30, 160, 90, 255),
               close=True)
    s.end_group()
    s.add_path([(-50, -30), (30, -30), (30, 50), (-50, 50)], stroke_color=(0, 0, 0, 255),
               stroke_width=1, close=True)
    s.end_group()

    # A 12 x 8 image stretched 20x (over 8x at any dpi: nearest-neighbour blocks) and 3x
    # (6x at 150 dpi: box-filtered to the device size).
    w, h = 12, 8
    px = bytearray()
    for yy in range(h):
        for xx in range(w):
            px += bytes((xx * 21, yy * 32, 255 - xx * 21, 255 if (xx + yy) % 5 else 90))
    s.add_image(bytes(px), w, h, 40, 310, 240, 160)
    s.add_image(bytes(px), w, h, 300, 340, 36, 24)
    return s


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    scene = build()
    with open(f"{out}/raster_page.png", "wb") as f:
        f.write(scene.to_png(dpi=150))
    with open(f"{out}/raster_page_transparent.png", "wb") as f:
        f.write(scene.to_png(dpi=72, transparent=True))
