"""Concurrency stress for the module: threads export the same and different scenes (PNG, SVG,
PDF, GIF and APNG) while others mutate scenes that may be in use, change the font settings and run the
kernels. Every output of a frozen scene or a kernel must equal the reference computed before the
threads start; a mutation may fail only with "Already borrowed".

    python3 stress_workload.py [--seconds S] [--threads N]     prints one JSON line of figures

Also imported by the tests (workload scenes for the determinism checks).
"""
import argparse
import json
import math
import random
import threading
import time

import _vantrelo_core as vt

DPI = 72.0


def build_scene(seed: int) -> "vt.Scene":
    """A small figure touching every node kind: text, paths with dashes, markers (stamped and
    copy by copy), a clipped group with opacity, a colour-mapped image and a long simplified
    line that the pool splits into ranges."""
    rnd = random.Random(seed)
    s = vt.Scene(160, 120)
    s.add_path([(0, 0), (160, 0), (160, 120), (0, 120)], fill_color=(250, 250, 250, 255), close=True)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(10, 10, 140, 100), opacity=0.9)
    n = 400
    xs = [i / n for i in range(n)]
    ys = [0.5 + 0.4 * math.sin(7 * x + seed) for x in xs]
    s.add_line_xform(xs, ys, 140, 10, -100, 110, (31, 119, 180, 255), 1.5, dash=[4.0, 2.0])
    mx = [rnd.random() for _ in range(80)]
    my = [rnd.random() for _ in range(80)]
    s.add_markers_xform(mx, my, 140, 10, -100, 110, "o", 5.0, (255, 127, 14, 200),
                        edge_color=(0, 0, 0, 255), edge_width=0.5)
    colors = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), 255) for _ in range(20)]
    s.add_markers_xform_colored(mx[:20], my[:20], 140, 10, -100, 110, "s", 6.0, colors)
    s.end_group()
    values = [math.sin(i * 0.3 + seed) for i in range(12 * 8)]
    lut = bytes(vt.colormap_rgba_lut(vt.colormap_table("viridis"), 1.0))
    s.add_colormapped_image(values, 12, 8, -1.0, 1.0, lut, True, 20, 70, 50, 30)
    s.add_text(12, 20, f"Stress {seed} — ÅΩ∑ 中文 ✓", 9.0)
    # Long enough for the line simplifier to split the work across the pool.
    m = 150_000
    lx = [i / m for i in range(m)]
    ly = [0.5 + 0.3 * math.sin(40 * x) * math.cos(3 * x + seed) for x in lx]
    s.add_line_xform(lx, ly, 140, 10, -100, 110, (44, 160, 44, 255), 0.8, simplify=True)
    return s


def exports(scene) -> dict:
    return {"png": scene.to_png(dpi=DPI), "svg": scene.to_svg(dpi=DPI),
            "pdf": scene.to_pdf(tagged=True, title="stress", dpi=DPI)}


def exports_one(scene, kind):
    if kind == "png":
        return scene.to_png(dpi=DPI)
    if kind == "svg":
        return scene.to_svg(dpi=DPI)
    return scene.to_pdf(tagged=True, title="stress", dpi=DPI)


def kernel_calls():
    rnd = random.Random(7)
    samples = [rnd.gauss(0, 1) for _ in range(20_000)]
    grid = [i / 50 - 4 for i in range(400)]
    field = [math.sin(i % 40 / 6) * math.cos(i // 40 / 5) for i in range(40 * 30)]
    return {
        "histogram": lambda: vt.histogram(samples, 64),
        "kde": lambda: vt.gaussian_kde(samples, grid, 0.0),
        "contours": lambda: vt.contour_lines(field, 40, 30, [-0.5, 0.0, 0.5]),
        "hexbin": lambda: vt.hexbin(samples[:10_000], samples[10_000:], 20, -4, 4, -4, 4),
        "ticks": lambda: vt.nice_ticks(-3.3, 17.9, 9),
    }


def run(seconds: float, threads: int) -> dict:
    frozen = [build_scene(i) for i in range(3)]
    reference = [exports(s) for s in frozen]
    gif_ref = vt.scenes_to_gif(frozen, 1.0, 10)
    apng_ref = vt.scenes_to_apng(frozen, DPI, 1, 10)
    kernels = kernel_calls()
    kernel_ref = {k: f() for k, f in kernels.items()}
    living = [vt.Scene(160, 120) for _ in range(2)]
    fonts_before = (vt.get_sans_serif(), vt.get_mathtext_fontset())

    deadline = time.monotonic() + seconds
    lock = threading.Lock()
    stats = {"calls": {}, "compared": 0, "already_borrowed": 0}
    failures = []

    def note(calls=0, compared=0, borrowed=0):
        role = threading.current_thread().name
        with lock:
            stats["calls"][role] = stats["calls"].get(role, 0) + calls
            stats["compared"] += compared
            stats["already_borrowed"] += borrowed

    def fail(msg):
        with lock:
            failures.append(msg)

    def exporter(rnd):
        i = rnd.randrange(len(frozen))
        kind = rnd.choice(["png", "svg", "pdf", "png", "svg", "pdf", "gif", "apng"])
        if kind == "gif":
            same = vt.scenes_to_gif(frozen, 1.0, 10) == gif_ref
        elif kind == "apng":
            same = vt.scenes_to_apng(frozen, DPI, 1, 10) == apng_ref
        else:
            same = exports_one(frozen[i], kind) == reference[i][kind]
        if not same:
            fail(f"{kind} of scene {i} differs from its reference")
        note(calls=1, compared=1)

    def mutator(rnd):
        s = rnd.choice(living)
        try:
            if rnd.random() < 0.5:
                s.add_path([(rnd.random() * 160, rnd.random() * 120) for _ in range(5)],
                           stroke_color=(0, 0, 0, 255))
            else:
                s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 80, 60))
                s.add_text(10, 20, "m", 8.0)
                s.end_group()
        except RuntimeError as e:
            if str(e) != "Already borrowed":
                fail(f"mutation failed with {e!r}")
            note(borrowed=1)
        # Exports of a living scene hold it shared, so the other mutator sees it borrowed.
        exports_one(s, rnd.choice(["png", "svg", "pdf"]))
        note(calls=2)

    def fonts(rnd):
        vt.set_sans_serif(rnd.choice([["DejaVu Sans"], ["Liberation Sans"], [], ["No Such Font"]]))
        vt.set_mathtext_fontset(rnd.choice(["stix", "sans"]))
        note(calls=2)

    def kernel(rnd):
        name = rnd.choice(list(kernels))
        if kernels[name]() != kernel_ref[name]:
            fail(f"kernel {name} differs from its reference")
        note(calls=1, compared=1)

    roles = [exporter, exporter, exporter, exporter, mutator, mutator, fonts, kernel]

    def worker(k):
        rnd = random.Random(1000 + k)
        role = roles[k % len(roles)]
        try:
            while time.monotonic() < deadline:
                role(rnd)
        except BaseException as e:  # noqa: BLE001 - reported, never swallowed
            fail(f"thread {k} ({role.__name__}) raised {e!r}")

    start = time.monotonic()
    pool = [threading.Thread(target=worker, args=(k,), name=roles[k % len(roles)].__name__)
            for k in range(threads)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    stats["seconds"] = round(time.monotonic() - start, 1)
    stats["threads"] = threads
    stats["failures"] = failures
    vt.set_sans_serif(fonts_before[0])
    vt.set_mathtext_fontset(fonts_before[1])
    return stats


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=5.0)
    ap.add_argument("--threads", type=int, default=8)
    a = ap.parse_args()
    print(json.dumps(run(a.seconds, a.threads)))
