"""Every registered callable, fed wrong types, None, NaN, inf, huge ints, empty and 2-D arrays and
strings, must return or raise an ordinary exception: never crash, hang or raise the internal error.
Runs in a subprocess so that a segfault fails this test instead of killing pytest."""
import textwrap

from conftest import run_isolated

SWEEP = textwrap.dedent(r'''
    import inspect, math, sys
    import numpy as np
    import _vantrelo_core as vt

    RGBA = (10, 20, 30, 255)
    # A plausible call for each parameter name; the sweep swaps one argument at a time.
    GOOD = {
        "vmin": 0.0, "vmax": 1.0, "max_ticks": 5, "elev": 30.0, "azim": -60.0,
        "xs": [0.0, 1.0, 2.0], "ys": [0.0, 1.0, 0.5], "zs": [0.0, 0.5, 1.0],
        "width": 8, "height": 8, "nrows": 1, "ncols": 1, "cells": [(0.0,) * 6],
        "values": [0.0, 0.5, 1.0, 0.25], "offsets": [0.1, 0.1, 0.1, 0.1], "bins": 4,
        "lut": bytes(1024), "norm": "linear", "scenes": None, "scale": 1.0, "delay_cs": 5,
        "dpi": 72.0, "delay_num": 1, "delay_den": 10, "families": ["DejaVu Sans"],
        "name": "viridis", "w": 2, "h": 2, "levels": [0.5], "edges": [0.0, 0.5, 1.0],
        "band_lut": bytes(8), "upsample": 2, "nx": 4, "ny": 4, "xlo": 0.0, "xhi": 1.0,
        "ylo": 0.0, "yhi": 1.0, "samples": [0.0, 1.0], "grid": [0.0, 0.5], "bandwidth": 0.5,
        "gridsize": 3, "stops": [(0.0, (0, 0, 0)), (1.0, (255, 255, 255))], "space": "oklab",
        "category": None, "table": [(0, 0, 0), (255, 255, 255)], "alpha": 1.0,
        "rgb": (10, 20, 30), "lab": (50.0, 0.0, 0.0), "lch": (0.5, 0.1, 30.0),
        "xyz": (0.2, 0.2, 0.2), "ucs": (50.0, 0.0, 0.0), "a": (10, 20, 30), "b": (30, 20, 10),
        "kind": "deuteranopia", "seq": [0.0, 1.0, 2.0], "lo": [0.0, 0.0, 0.0],
        "hi": [1.0, 1.0, 1.0], "points": [(0.0, 0.0), (5.0, 5.0)], "rgba": bytes(16),
        "x": 1.0, "y": 1.0, "text": "Hi $x^2$", "size": 10.0, "marker": "o", "diameter": 4.0,
        "fill_color": RGBA, "stroke_color": RGBA, "colors": [RGBA] * 3, "origin_upper": True,
        "ax": 1.0, "bx": 0.0, "ay": 1.0, "by": 0.0, "c": 0.0, "d": 1.0, "e": 0.0, "f": 0.0,
        "xmin": 0.0, "xspan": 1.0, "ymin": 0.0, "yspan": 1.0, "zmin": 0.0, "zspan": 1.0,
        "ccx": 0.0, "ccy": 0.0, "scx": 1.0, "scy": 1.0,
    }
    BAD = [None, "str", "", float("nan"), float("inf"), -float("inf"), 10**30, -10**30, -1, 0,
           1e308, [], (), b"", np.empty(0), np.zeros((3, 2)), np.zeros((3, 1)), [float("nan")] * 4,
           [[1.0, 2.0]], object(), {"a": 1}, (1, 2), [None]]

    def scene():
        s = vt.Scene(40, 30)
        s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 20, 20))
        s.add_path([(0, 0), (10, 10)], stroke_color=RGBA, fill_color=RGBA)
        s.add_image(bytes(16), 2, 2, 0, 0, 5, 5)
        s.end_group()
        return s

    INTERNAL = None
    def call(label, fn, args):
        global INTERNAL
        print(label, flush=True)
        try:
            fn(*args)
        except Exception:
            pass
        except BaseException as e:   # the internal-error exception is a BaseException
            if type(e).__name__ != "KeyboardInterrupt":
                INTERNAL = (label, repr(e))

    def params(fn):
        return [p for p in inspect.signature(fn).parameters.values()
                if p.name != "self" and p.default is inspect.Parameter.empty]

    targets = []
    for name in vt.__all__:
        obj = getattr(vt, name)
        if name in ("Scene", "Rect", "AxesLayout", "Layout"):
            continue
        targets.append((name, lambda obj=obj: obj))
    for name, _ in inspect.getmembers(vt.Scene, callable):
        if not name.startswith("_"):
            targets.append(("Scene." + name, lambda name=name: getattr(scene(), name)))

    for label, get in targets:
        ps = params(get())
        def good(p):
            if p.name == "scenes":
                return [scene(), scene()]
            return GOOD.get(p.name, 1.0)
        base = [good(p) for p in ps]
        call(f"{label} good", get(), base)
        for i, p in enumerate(ps):
            for bad in BAD:
                args = list(base)
                args[i] = bad
                call(f"{label} {p.name}={bad!r:.40}", get(), args)
        for bad in BAD:
            call(f"{label} all={bad!r:.40}", get(), [bad] * len(ps))
    for args in [(float("nan"), 1), (1e308, 1e308), (-1, -1), (0, 0), (10**30, 1)]:
        call(f"Scene{args}", vt.Scene, args)
    if INTERNAL:
        print("INTERNAL", INTERNAL)
        sys.exit(3)
    print("SWEEP DONE")
''')


def test_no_callable_crashes_or_hangs_on_bad_input():
    r = run_isolated(SWEEP, timeout=600)
    tail = "\n".join(r.stdout.splitlines()[-5:])
    assert r.returncode == 0, f"exit {r.returncode}; last calls:\n{tail}\n{r.stderr[-2000:]}"
    assert "SWEEP DONE" in r.stdout
