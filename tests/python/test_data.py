"""Scene fast paths: mapped lines, bands, colour-mapped images and marker sets."""
import math

import numpy as np
import pytest

import _vantrelo_core as vt
from conftest import run_isolated

VIRIDISH = bytes(v for i in range(256) for v in (i, 255 - i, 128, 255))


def scene():
    return vt.Scene(100, 100)


@pytest.mark.parametrize("name, params", [
    ("add_line_xform", "($self, xs, ys, ax, bx, ay, by, stroke_color, stroke_width=1.0, "
     "dash=None, cap='round', join='round', simplify=True, simplify_threshold=0.1, "
     "x_scale='linear', y_scale='linear')"),
    ("add_band_xform", "($self, seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes=False, "
     "x_scale='linear', y_scale='linear')"),
    ("add_colormapped_image", "($self, values, width, height, vmin, vmax, lut, origin_upper, "
     "x, y, w, h, norm='linear', flip_x=False)"),
    ("add_markers_xform", "($self, xs, ys, ax, bx, ay, by, marker, diameter, fill_color, "
     "edge_color=None, edge_width=1.0, x_scale='linear', y_scale='linear')"),
    ("add_markers_xform_colored", "($self, xs, ys, ax, bx, ay, by, marker, diameter, colors, "
     "edge_color=None, edge_width=1.0, x_scale='linear', y_scale='linear')"),
])
def test_text_signatures(name, params):
    sig = getattr(vt.Scene, name).__text_signature__
    assert sig.replace('"', "'") == params


def test_arrays_accept_lists_ints_and_strided_views():
    s = scene()
    a = np.arange(10.0)
    s.add_line_xform(a[::2], [0, 1, 2, 3, 4], 1, 0, 1, 0, (0, 0, 0, 255))
    s.add_band_xform(np.arange(5, dtype=np.int64), a[:5], a[5:], 1, 0, 1, 0, (1, 2, 3, 4))
    s.add_markers_xform_colored(a, a, 1, 0, 1, 0, "o", 3, [(1, 2, 3, 255)] * 10)


@pytest.mark.parametrize("call, exc, message", [
    (lambda s: s.add_line_xform("abc", [1], 1, 0, 1, 0, (0, 0, 0, 255)), TypeError,
     "argument 'xs': "),
    (lambda s: s.add_line_xform([1], [1], 1, 0, 1, 0, [0, 0, 0, 255]), TypeError,
     "argument 'stroke_color': 'list' object is not an instance of 'tuple'"),
    (lambda s: s.add_band_xform([1], [1], [1], 1, 0, 1, 0, (0, 0, 0)), ValueError,
     "expected tuple of length 4, but got tuple of length 3"),
    (lambda s: s.add_markers_xform_colored([1], [1], 1, 0, 1, 0, "o", 3, [(0, 0, 0, 256)]),
     OverflowError, "out of range integral type conversion attempted"),
    (lambda s: s.add_colormapped_image([1.0] * 5, 3, 2, 0, 1, VIRIDISH, True, 0, 0, 1, 1),
     ValueError, "values has 5 entries, fewer than width x height = 6"),
    (lambda s: s.add_colormapped_image([0.0, 1.0], 2, 1, 0, 1, VIRIDISH[:40], True, 0, 0, 1, 1),
     ValueError, "lut has 40 bytes, but the values need table entry 255 (1024 bytes)"),
    (lambda s: s.add_colormapped_image([0.0], 1, 1, 0, 1, "ab", True, 0, 0, 1, 1), TypeError,
     "argument 'lut': "),
    (lambda s: s.add_colormapped_image([0.0], -1, 1, 0, 1, VIRIDISH, True, 0, 0, 1, 1),
     OverflowError, "out of range integral type conversion attempted"),
])
def test_argument_and_input_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call(scene())
    assert str(info.value).startswith(message)


def test_bad_input_never_crashes():
    # Run in a child so that a crash fails this test instead of pytest.
    code = """
import _vantrelo_core as vt
nan, inf = float("nan"), float("inf")
s = vt.Scene(200, 200)
pts = [0.0, 1.0, nan, inf, -inf, 1e300, -1e300, 5.0]
for ax in (1.0, nan, inf, 0.0, -1e308):
    s.add_line_xform(pts, pts[::-1], ax, 0, 1, 0, (0, 0, 0, 255), simplify_threshold=nan)
    s.add_band_xform(pts, pts, pts[::-1], ax, inf, 1, 0, (0, 0, 0, 255), x_scale="log")
    for d in (nan, inf, -inf, 0.0, -3.0, 1e12, 1e300):
        for m in ("o", "+", "x", "s", "D", "^", "v", "??"):
            s.add_markers_xform(pts, pts, ax, 0, 1, 0, m, d, (0, 0, 0, 255), edge_color=(1, 2, 3, 4),
                                edge_width=nan)
            s.add_markers_xform_colored(pts, pts, ax, 0, 1, 0, m, d, [(9, 9, 9, 9)] * 3,
                                        edge_color=(1, 2, 3, 4), edge_width=inf)
s.add_line_xform([], [], 1, 0, 1, 0, (0, 0, 0, 255))
s.add_markers_xform([], [], 1, 0, 1, 0, "o", 5, (0, 0, 0, 255))
s.add_colormapped_image([], 0, 0, nan, nan, b"", True, nan, 0, inf, 1, norm="log")
s.add_colormapped_image([nan, inf, -inf, 1e300], 2, 2, inf, -inf, bytes(1024), False, 0, 0, 1, 1,
                        norm="symlog:-1", flip_x=True)
try:
    s.add_colormapped_image([1.0], 100000, 100000, 0, 1, bytes(1024), True, 0, 0, 1, 1)
except ValueError:
    pass
if hasattr(s, "to_png"):
    s.to_png(dpi=72)
print("ok")
"""
    r = run_isolated(code)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ok"


# ---------------------------------------------------------------------------------------------
# What the nodes look like once rendered (72 dpi: one pixel per point).

def pixels(s):
    import io
    from PIL import Image
    return np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))).convert("RGBA")).astype(int)


def test_line_is_mapped_and_broken_at_nan():
    s = vt.Scene(40, 20)
    # Data x 0..4 -> 5..35 pt, y constant 1 -> row 10; the NaN at x = 2 leaves a gap there.
    s.add_line_xform([0, 1, 2, 3, 4], [1, 1, math.nan, 1, 1], 7.5, 5, -5, 15,
                     (0, 0, 0, 255), stroke_width=2, cap="butt")
    px = pixels(s)
    row = px[9:11, :, 0].min(axis=0)  # darkest of the two rows the 2-pt line covers
    assert row[8] == 0 and row[30] == 0          # inside the two runs
    assert row[15:25].min() == 255               # the gap between x = 12.5 and 27.5
    assert px[2, 8, 0] == 255                    # nothing away from the line


def test_band_fills_between_bounds_and_swaps_axes():
    s = vt.Scene(40, 40)
    s.add_band_xform([0, 10], [0, 0], [5, 5], 1, 20, 1, 5, (255, 0, 0, 255))
    s.add_band_xform([0, 10], [0, 0], [5, 5], 1, 5, 1, 20, (0, 0, 255, 255), swap_axes=True)
    px = pixels(s)
    assert tuple(px[7, 25]) == (255, 0, 0, 255)   # x 20..30, y 5..10
    assert tuple(px[25, 7]) == (0, 0, 255, 255)   # swapped: x 5..10, y 20..30
    assert tuple(px[7, 7]) == (255, 255, 255, 255)


def test_colormapped_image_orientation_and_nan():
    s = vt.Scene(3, 2)
    # Data rows [0, 1, NaN] and [1, 0, 0.5]; origin at the bottom puts data row 0 last.
    s.add_colormapped_image([0, 1, math.nan, 1, 0, 0.5], 3, 2, 0, 1, VIRIDISH, False, 0, 0, 3, 2)
    px = pixels(s)
    assert tuple(px[1, 0]) == (0, 255, 128, 255)
    assert tuple(px[1, 1]) == (255, 0, 128, 255)
    assert tuple(px[1, 2]) == (255, 255, 255, 255)   # NaN: transparent over the white page
    assert tuple(px[0, 2]) == (128, 127, 128, 255)   # 0.5 -> entry 128
    flipped = vt.Scene(3, 2)
    flipped.add_colormapped_image([0, 1, math.nan, 1, 0, 0.5], 3, 2, 0, 1, VIRIDISH, True,
                                  0, 0, 3, 2, flip_x=True)
    assert tuple(pixels(flipped)[0, 2]) == (0, 255, 128, 255)


@pytest.mark.parametrize("count", [63, 64, 500])
def test_markers_paint_rules(count):
    # "x" without an edge colour is stroked in the fill colour; "s" is filled; coloured sets use
    # their own colours. 64 and more copies are stamped: the same pixels must come out.
    xs = np.linspace(10, 190, count)
    s = vt.Scene(200, 60)
    s.add_markers_xform(xs, np.full(count, 10.0), 1, 0, 1, 0, "x", 8, (200, 0, 0, 255),
                        edge_width=0.5)
    s.add_markers_xform(xs, np.full(count, 30.0), 1, 0, 1, 0, "s", 8, (0, 150, 0, 255))
    colors = [(255, 160, 0, 255), (0, 0, 255, 255), (0, 200, 200, 255)]
    s.add_markers_xform_colored([xs[0], math.nan, xs[-1]], [50, 50, 50], 1, 0, 1, 0, "s", 8,
                                colors)
    px = pixels(s)
    assert tuple(px[10, 10][:3]) == (200, 0, 0)       # cross centre, fill colour
    assert tuple(px[30, 10][:3]) == (0, 150, 0)       # square
    assert tuple(px[50, 10][:3]) == (255, 160, 0)     # colour 0 kept with point 0
    assert tuple(px[50, 190][:3]) == (0, 200, 200)    # point 2 kept with colour 2
