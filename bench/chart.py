"""Draws the peer comparison as a bar chart with the module itself: one bar per workload, the
ratio of the peer's median time to ours on a log axis (right of 1: faster than the peer).

Usage: chart.py RESULTS.json OUTDIR [dpi]   -- RESULTS.json as written by peers.py --out;
writes OUTDIR/bench.png and OUTDIR/bench.svg. Kept apart from the timed runs: it only reads.
"""
from __future__ import annotations

import json
import math
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "examples"))
from _plotkit import BLACK, Axis, Figure, Panel, draw_text, text_width  # noqa: E402

import _vantrelo_core as vt  # noqa: E402

FAST, SLOW = (44, 160, 44, 255), (255, 127, 14, 255)


def chart(doc: dict[str, object]) -> vt.Scene:
    rows = [r for r in doc["rows"] if isinstance(r, dict)] if isinstance(doc["rows"], list) else []
    rows = [r for r in rows if r["ratio"] and math.isfinite(r["ratio"]) and r["ratio"] > 0]
    ratios = [float(r["ratio"]) for r in rows] + [float(r["target"]) for r in rows] + [1.0]
    lo = 10.0 ** math.floor(math.log10(min(ratios) / 1.3))
    hi = 10.0 ** math.ceil(math.log10(max(ratios) * 1.6))
    n = len(rows)
    names = [(n - 1 - i + 0.5, f"{r['name']} (vs {r['peer']})") for i, r in enumerate(rows)]
    load = doc.get("load_start")
    load_text = f", load {load[0]:.1f} on {doc.get('cpus')} cores" if isinstance(load, list) else ""
    fig = Figure(640, 70 + 17 * n, [Panel(
        Axis(lo, hi, "log", f"peer time / our time, log scale: right of 1 is faster{load_text}"),
        Axis(0.0, float(n), labels=names),
        title="green: target ratio (|) met; orange: below", grid=True)],
        suptitle="Against the tools in use today: same workloads, one run")
    ax = fig.axes[0]
    s = fig.scene
    one_x, _ = ax.px(1.0, 0.0)
    ax.clip()
    for i, r in enumerate(rows):
        yc = n - 1 - i + 0.5
        ratio, target = float(r["ratio"]), float(r["target"])
        (x0, y0), (x1, y1) = ax.px(1.0, yc - 0.32), ax.px(ratio, yc + 0.32)
        s.add_path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], close=True,
                   fill_color=FAST if ratio >= target else SLOW)
        tx, ty = ax.px(target, yc)
        s.add_path([(tx, ty - 6), (tx, ty + 6)], stroke_color=BLACK, stroke_width=1.2)
    s.add_path([(one_x, ax.rect.y), (one_x, ax.rect.y1)], stroke_color=BLACK, stroke_width=0.8)
    ax.unclip()
    for i, r in enumerate(rows):
        yc = n - 1 - i + 0.5
        ratio = float(r["ratio"])
        label = f"{ratio:.1f}\u00d7" if ratio >= 1 else f"{ratio:.2f}\u00d7"
        x, y = ax.px(max(ratio, float(r["target"]), 1.0), yc)
        if x + 4 + text_width(label, 7.0) > ax.rect.x1:
            x = ax.px(min(ratio, 1.0), yc)[0] - 4 - text_width(label, 7.0)
        draw_text(s, x + 4, y, label, 7.0, valign="center")
    return fig.finish()


def main(argv: list[str]) -> None:
    doc = json.loads(pathlib.Path(argv[1]).read_text(encoding="utf-8"))
    out = pathlib.Path(argv[2])
    dpi = float(argv[3]) if len(argv) > 3 else 150.0
    out.mkdir(parents=True, exist_ok=True)
    scene = chart(doc)
    (out / "bench.png").write_bytes(scene.to_png(dpi=dpi))
    (out / "bench.svg").write_text(scene.to_svg(dpi=dpi), encoding="utf-8")
    print(f"chart: {out / 'bench.png'}, {out / 'bench.svg'}")


if __name__ == "__main__":
    main(sys.argv)
