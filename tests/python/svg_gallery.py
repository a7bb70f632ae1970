"""A handful of scenes that exercise what SVG and PNG must draw alike, and the means to render
their SVG in headless Chromium and with rsvg-convert next to our PNG.

Run as a script to print the mean difference of every scene:
    PYTHONPATH=build python3 tests/python/svg_gallery.py [--rsvg]
"""
import io
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

import _vantrelo_core as vt

# Two pixels per point: the PNG at 144 dpi and the SVG drawn at twice its size in points. At one
# pixel per point anti-aliasing alone differs by more than 1 of 255 on pages dense with small
# marker edges.
DPI = 144
BROWSERS = ("chromium-headless-shell", "chromium")


def background(s, w, h):
    s.add_path([(0, 0), (w, 0), (w, h), (0, h)], close=True, fill_color=(255, 255, 255, 255))


def clips_and_transforms():
    s = vt.Scene(240, 160)
    background(s, 240, 160)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(10, 10, 110, 140))
    s.add_path([(0, 0), (240, 160)], stroke_color=(200, 30, 30, 255), stroke_width=6)
    s.begin_group(math.cos(0.4), math.sin(0.4), -math.sin(0.4), math.cos(0.4), 60, 30)
    s.begin_group(1.5, 0, 0, 0.8, 0, 0, clip_circle=(20, 40, 35))
    s.add_path([(0, 0), (60, 0), (60, 80), (0, 80)], close=True, fill_color=(30, 160, 60, 255),
               stroke_color=(0, 0, 0, 255), stroke_width=2)
    s.end_group()
    s.end_group()
    s.end_group()
    s.begin_group(0.5, 0, 0.3, 0.5, 130, 20)
    s.add_path([(0, 0), (180, 0), (180, 200), (0, 200)], close=True,
               fill_color=(70, 90, 200, 255))
    s.add_path([(20, 20), (160, 20), (160, 180), (20, 180), (20, 20), (60, 60), (120, 60),
                (120, 140), (60, 140), (60, 60)], close=True, fill_color=(250, 200, 40, 255),
               fill_rule="evenodd")
    s.end_group()
    return s


def opacity_groups():
    s = vt.Scene(240, 160)
    background(s, 240, 160)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    s.add_path([(20, 20), (120, 20), (120, 120), (20, 120)], close=True,
               fill_color=(0, 0, 255, 255))
    s.add_path([(70, 50), (170, 50), (170, 150), (70, 150)], close=True,
               fill_color=(255, 0, 0, 255))
    s.end_group()
    s.add_path([(140, 10), (230, 10), (230, 100), (140, 100)], close=True,
               fill_color=(30, 160, 60, 120), stroke_color=(0, 0, 0, 90), stroke_width=8)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.3)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.6)
    s.add_path([(10, 130), (230, 130)], stroke_color=(0, 0, 0, 255), stroke_width=12)
    s.end_group()
    s.end_group()
    return s


def images():
    s = vt.Scene(240, 160)
    background(s, 240, 160)
    px = bytearray()
    for row in range(20):
        for col in range(30):
            px += bytes([col * 8, row * 12, 120, 128 if row < 10 and col < 15 else 255])
    s.add_image(bytes(px), 30, 20, 10, 10, 120, 80)  # enlarged 4x
    s.add_image(bytes(px), 30, 20, 140, 10, 30, 20)  # one image pixel per device pixel
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(20, 100, 200, 50))
    s.add_image(bytes(px), 30, 20, 0, 95, 240, 60, flip_y=True)
    s.end_group()
    return s


def dashes():
    s = vt.Scene(240, 160)
    background(s, 240, 160)
    cases = [
        ([6, 3], "butt"),
        ([10, 4, 2, 4], "butt"),
        ([6, 3], "round"),
        ([6, 3, 2], "butt"),  # odd: drawn solid
        ([6, -3], "butt"),  # negative entry: solid
        ([0, 0], "butt"),  # no length: solid
        ([1, 2, 3, 4, 5, 6, 7], "butt"),  # odd: solid
    ]
    for i, (dash, cap) in enumerate(cases):
        y = 14 + 20 * i
        s.add_path([(12, y), (150, y), (228, y + 10)], stroke_color=(20, 20, 120, 255),
                   stroke_width=3, dash=dash, cap=cap, join="miter")
    return s


def markers():
    s = vt.Scene(300, 330)
    background(s, 300, 330)
    # Per shape, six copies drawn one by one and 64 stamped from tiles. Anchors sit on whole
    # points: at fractions of a pixel, stamps (placed to 1/16 pixel) and Chromium's own placement
    # of copies each add about 0.2 of 255 on a grid of small edged markers this dense.
    for k, m in enumerate(["o", "s", "^", "D", "+", "x"]):
        y = 14 + 42 * k
        s.add_markers_xform([i / 5 for i in range(6)], [0] * 6, 90, 12, 1, y + 8, m, 10.0,
                            (255, 128, 0, 255), edge_color=(0, 0, 0, 255), edge_width=2.0)
        s.add_markers_xform([i % 16 for i in range(64)], [i // 16 for i in range(64)], 11, 125,
                            10, y - 4, m, 4.0, (40, 120, 200, 255), edge_color=(0, 0, 0, 255),
                            edge_width=1.5)
    # Stamped with an edge far wider than the tile margins: a tile sized from the shape alone
    # cuts the edge off square.
    s.add_markers_xform([i % 16 for i in range(64)], [i // 16 for i in range(64)], 17, 12, 16,
                        266, "o", 8.0, (255, 255, 255, 255), edge_color=(160, 0, 60, 255),
                        edge_width=6.0)
    return s


def colored_markers():
    s = vt.Scene(240, 160)
    background(s, 240, 160)
    n = 12
    xs = [i / (n - 1) for i in range(n)]
    # The first colour (the set's common fill) is translucent; the rest are opaque.
    colors = [(200, 40, 40, 80)] + [(40, 60 + 15 * i, 200, 255) for i in range(1, n)]
    s.add_markers_xform_colored(xs, [0.5] * n, 200, 20, 80, 20, "o", 14.0, colors,
                                edge_color=(0, 0, 0, 255), edge_width=1.0)
    s.add_markers_xform_colored(xs, [0.5] * n, 200, 20, 60, 80, "s", 12.0,
                                [(0, 150, 0, 255)] + colors[1:] + [(0, 0, 0, 255)])
    xs = [(i % 16) / 15 for i in range(64)]
    s.add_markers_xform_colored(xs, [(i // 16) / 3 for i in range(64)], 200, 20, 20, 120, "D",
                                8.0, [(255, 0, 0, 60)] + [(20, 20, 20 + 3 * i, 255)
                                                         for i in range(63)])
    return s


def joins():
    s = vt.Scene(240, 260)
    background(s, 240, 260)
    for k, join in enumerate(["miter", "bevel", "round"]):
        x = 10 + 78 * k
        # Legs 30, 16 and 6 degrees apart: past the miter limit of 4 below about 29 degrees.
        for j, (dx, dy) in enumerate([(30, 17), (30, 8.6), (30, 3.2)]):
            y = 14 + 48 * j
            s.add_path([(x, y), (x + 30, y + 12), (x + 30 - dx, y + 12 + dy)],
                       stroke_color=(0, 0, 0, 255), stroke_width=8, join=join)
        s.add_path([(x + 45, 150), (x + 58, 20), (x + 71, 150)], stroke_color=(150, 0, 0, 255),
                   stroke_width=6, join=join)
    # A zigzag of spikes 11 degrees wide.
    s.add_path([(8 + 10 * i, 190 if i % 2 else 240) for i in range(23)],
               stroke_color=(0, 90, 0, 255), stroke_width=5, join="miter")
    return s


def caps():
    s = vt.Scene(240, 160)
    background(s, 240, 160)
    for k, cap in enumerate(["round", "square", "butt"]):
        y = 20 + 45 * k
        s.add_path([(20, y), (20, y)], stroke_color=(0, 0, 0, 255), stroke_width=10, cap=cap)
        s.begin_group(math.cos(0.5), math.sin(0.5), -math.sin(0.5), math.cos(0.5), 75, y)
        s.add_path([(0, 0), (0, 0)], stroke_color=(0, 120, 0, 255), stroke_width=12, cap=cap)
        s.end_group()
        # Dotted lines: dashes of no length.
        s.add_path([(100, y - 8), (230, y + 12)], stroke_color=(150, 0, 0, 255), stroke_width=5,
                   cap=cap, dash=[0, 10])
        s.add_path([(100, y + 6), (150, y + 6), (160, y + 16)], stroke_color=(0, 0, 0, 255),
                   stroke_width=3, cap=cap, dash=[0, 6, 8, 6])
    return s


def text():
    s = vt.Scene(240, 160)
    background(s, 240, 160)
    s.add_text(10, 24, "Axis label: Voltage (mV)", 14)
    s.add_text(10, 50, "0.25  0.50  0.75  1.00", 10)
    s.add_text(10, 80, "Bold title", 18, font="body-bold")
    s.add_text(10, 108, "Italic, grey & <tags>", 12, color=(90, 90, 90, 255),
               font="body-italic")
    s.add_text(10, 140, "Large 28 pt", 28)
    s.add_text(150, 50, "Math: xyz \u2211\u222b", 12, font="math")
    s.add_text(150, 80, "\u2192 \u03c0", 16, color=(160, 0, 0, 255), font="body-bolditalic")
    vt.set_mathtext_fontset("stix")
    try:
        s.add_text(150, 108, "STIX: xyz \u2211", 12, font="math")
    finally:
        vt.set_mathtext_fontset("sans")
    return s


def right_to_left():
    s = vt.Scene(240, 90)
    background(s, 240, 90)
    s.add_text(10, 30, "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", 18)
    s.add_text(10, 70, "Voltage \u05de\u05ea\u05d7 (mV) 42", 16)  # Latin with a Hebrew word
    return s


def arabic():
    s = vt.Scene(240, 90)
    background(s, 240, 90)
    s.add_text(10, 30, "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", 18)
    s.add_text(10, 70, "Voltage \u0645\u0631\u062d\u0628\u0627 (mV)", 16)
    return s


def figure():
    """The SVG example: a small figure with text, clips, dashes, markers and an image."""
    here = pathlib.Path(__file__).resolve().parents[2] / "examples"
    sys.path.insert(0, str(here))
    try:
        import svg as example
    finally:
        sys.path.remove(str(here))
    return example.build()


# name -> (builder, has text)
SCENES = {
    "clips_and_transforms": (clips_and_transforms, False),
    "opacity_groups": (opacity_groups, False),
    "images": (images, False),
    "dashes": (dashes, False),
    "markers": (markers, False),
    "colored_markers": (colored_markers, False),
    "joins": (joins, False),
    "caps": (caps, False),
    "text": (text, True),
    "right_to_left": (right_to_left, True),
    "arabic": (arabic, True),
    "figure": (figure, True),
}


def browser():
    for name in BROWSERS:
        exe = shutil.which(name)
        if exe:
            return exe
    return None


def pixels(png: bytes) -> np.ndarray:
    return np.asarray(Image.open(io.BytesIO(png)).convert("RGB"), dtype=float)


def chromium_render(docs, exe):
    """Every document drawn by headless Chromium as an <img> of its size in points, all in one
    page and one screenshot (starting the browser costs far more than drawing)."""
    sizes = []
    for doc in docs:
        head = doc[:400]
        w = float(head.split('width="', 1)[1].split("pt", 1)[0])
        h = float(head.split('height="', 1)[1].split("pt", 1)[0])
        sizes.append((round(w * DPI / 72), round(h * DPI / 72)))
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        tags, top = [], 0
        for i, (doc, (w, h)) in enumerate(zip(docs, sizes)):
            (tmp / f"{i}.svg").write_text(doc, encoding="utf-8")
            tags.append(f'<img src="{i}.svg" width="{w}" height="{h}" style="top:{top}px">')
            top += h
        width = max(w for w, _ in sizes)
        (tmp / "page.html").write_text(
            "<!DOCTYPE html><html><head><style>html,body{margin:0;padding:0;overflow:hidden}"
            "img{position:absolute;left:0;display:block}</style></head><body>"
            + "".join(tags) + "</body></html>", encoding="utf-8")
        shot = tmp / "shot.png"
        cmd = [exe, "--headless", "--disable-gpu", "--hide-scrollbars",
               "--force-device-scale-factor=1", "--default-background-color=ffffffff",
               f"--window-size={width},{top}", f"--screenshot={shot}",
               (tmp / "page.html").as_uri()]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            cmd.insert(1, "--no-sandbox")
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
        if not shot.exists():
            raise RuntimeError(f"{exe} made no screenshot (exit {r.returncode}): {r.stderr[-2000:]}")
        page = np.asarray(Image.open(shot).convert("RGB"), dtype=float)
    out, top = [], 0
    for w, h in sizes:
        out.append(page[top:top + h, :w])
        top += h
    return out


def rsvg_render(doc):
    r = subprocess.run(["rsvg-convert", "-d", str(DPI), "-p", str(DPI), "-b", "white"],
                       input=doc.encode(), capture_output=True, timeout=60)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode())
    return pixels(r.stdout)


def mean_difference(a, b):
    """Mean over pixels of the largest channel difference, in units of 1/255."""
    assert a.shape == b.shape, (a.shape, b.shape)
    return float(np.abs(a - b).max(axis=2).mean())


def render_all(names=None):
    """(name, our PNG pixels, SVG document) for each scene."""
    out = []
    for name in names or SCENES:
        s = SCENES[name][0]()
        out.append((name, pixels(s.to_png(dpi=DPI)), s.to_svg(dpi=DPI)))
    return out


def main():
    exe = browser()
    scenes = render_all([a for a in sys.argv[1:] if not a.startswith("--")] or None)
    shots = chromium_render([doc for _, _, doc in scenes], exe) if exe else [None] * len(scenes)
    use_rsvg = "--rsvg" in sys.argv and shutil.which("rsvg-convert")
    for (name, ours, doc), shot in zip(scenes, shots):
        line = f"{name:22s}"
        if shot is not None:
            line += f" chromium {mean_difference(ours, shot):6.3f}"
        if use_rsvg and not SCENES[name][1]:
            line += f"  rsvg {mean_difference(ours, rsvg_render(doc)):6.3f}"
        print(line)
        if os.environ.get("GALLERY_OUT"):
            d = pathlib.Path(os.environ["GALLERY_OUT"])
            d.mkdir(parents=True, exist_ok=True)
            Image.fromarray(ours.astype(np.uint8)).save(d / f"{name}.png")
            if shot is not None:
                Image.fromarray(shot.astype(np.uint8)).save(d / f"{name}.chromium.png")
            (d / f"{name}.svg").write_text(doc, encoding="utf-8")


if __name__ == "__main__":
    main()
