"""Caller values chosen to break sizes, memory and numbers: each is refused or drawn soundly."""
import io

import numpy as np
import pytest
from PIL import Image

import _vantrelo_core as vt


@pytest.mark.parametrize("flip_x", [False, True])
def test_image_size_product_that_wraps_draws_nothing(flip_x):
    # 2^31 x 2^31 x 4 wraps to 0 in 64 bits: an empty buffer must not pass for its pixels.
    s = vt.Scene(10, 10)
    s.add_image(b"", 2**31, 2**31, 0, 0, 10, 10, flip_x=flip_x)
    px = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))))
    assert (px == 255).all()
    assert "<image" not in s.to_svg()


def ink(scene, dpi=72):
    """Share of dark pixels in the scene's PNG."""
    px = np.asarray(Image.open(io.BytesIO(scene.to_png(dpi=dpi))))
    return px[..., 0] < 128


@pytest.mark.parametrize("radius", [1e12, 1e25, 1e30])
def test_huge_clip_circle_covers_the_page(radius):
    # The circle's 65,536 cubics flatten within a budget instead of 2,048 segments each.
    s = vt.Scene(20, 20)
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(10, 10, radius))
    s.add_path([(0, 0), (20, 0), (20, 20), (0, 20)], fill_color=(0, 0, 0, 255), close=True)
    s.end_group()
    assert ink(s).all()


def test_many_huge_markers_stay_bounded():
    s = vt.Scene(20, 20)
    s.add_markers_xform([10] * 2000, [10] * 2000, 1, 0, 1, 0, "o", 1e30, (0, 0, 0, 255))
    assert ink(s).all()


@pytest.mark.parametrize("width", [1e5, 1e12, 1e22, 1e38])
def test_absurd_pen_covers_the_page(width):
    # Past about 4e21 the arc step of round joins used to become 0.
    s = vt.Scene(20, 20)
    s.add_path([(-5, 10), (0, 10), (5, 12), (10, 8), (20, 10), (25, 10)], (0, 0, 0, 255), width)
    assert ink(s).all()


def test_vertex_beyond_float_range_keeps_the_line():
    # 1e300 overflows a 32-bit float; the rest of the line must still be drawn.
    s = vt.Scene(100, 100)
    s.add_line_xform([0, 1, 2, 3], [10, 90, 10, 1e300], 30, 5, 1, 0, (0, 0, 0, 255))
    dark = ink(s)
    assert dark[50, 15:25].any() and dark[50, 45:55].any()
    assert dark[50:, 60:70].any(axis=1).all()  # towards the far vertex, nearly straight down


def test_far_vertex_keeps_the_slope():
    # Clamping x and y to the grid separately drew this at slope 1.
    s = vt.Scene(100, 100)
    s.add_path([(0, 0), (1e14, 5e13)], (0, 0, 0, 255), 1.0)
    dark = ink(s)
    rows = [np.nonzero(dark[:, x])[0].mean() for x in (20, 60, 90)]
    assert rows == pytest.approx([10, 30, 45], abs=1)


def test_nested_layers_are_counted_before_drawing():
    # Each translucent group takes a page-sized layer, each clip a mask, at every level.
    s = vt.Scene(1000, 1000)
    for _ in range(200):
        s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 1000, 1000), opacity=0.5)
    for _ in range(200):
        s.end_group()
    with pytest.raises(MemoryError, match="reduce the figure size, the dpi or the nesting"):
        s.to_png(dpi=200)
    assert ink(s, dpi=7.2).shape == (100, 100)  # the same scene at a size it can afford


@pytest.mark.parametrize("export", [vt.scenes_to_gif, vt.scenes_to_apng])
def test_animation_total_is_checked_past_an_oversized_frame(export):
    # Three 1.6 GB frames: the oversized first one used to end the check early.
    frames = [vt.Scene(1e6, 1e6)] + [vt.Scene(20000, 20000)] * 3
    with pytest.raises(MemoryError, match="megapixels in all"):
        export(frames, 72.0, 1, 1) if export is vt.scenes_to_apng else export(frames, 1.0, 10)


@pytest.mark.parametrize("call, what", [
    # Each passed the 4 GB guard on its native bytes, then built 1e8+ Python objects.
    (lambda: vt.histogram([0.5], 240_000_000), "240000000 bins as Python objects"),
    (lambda: vt.hist2d([], [], 20000, 20000, 0, 1, 0, 1), "20000 x 20000 bins as Python"),
    (lambda: vt.hexbin([], [], 10000, 0, 1, 0, 1), "hexagons as Python objects"),
    (lambda: vt.solve_layout(100, 100, 3900, 3900, []), "3900x3900 axes as Python objects"),
])
def test_python_results_count_against_the_guard(call, what):
    with pytest.raises(MemoryError, match=what):
        call()



def test_empty_colormapped_image_does_not_walk_its_rows():
    s = vt.Scene(10, 10)
    s.add_colormapped_image([], 0, 2**32 - 1, 0, 1, bytes(1024), True, 0, 0, 10, 10)
    assert ink(s).sum() == 0


def test_image_beyond_2_23_source_columns_samples_the_right_pixels():
    # 16e6 x 1 source, magnified 10x (past 8x it is drawn at its own size): the page shows
    # columns around 12e6, red before and blue from there, which 1/256 px ints cannot address.
    n, split = 16_000_000, 12_000_000
    rgba = bytes([255, 0, 0, 255]) * split + bytes([0, 0, 255, 255]) * (n - split)
    s = vt.Scene(100, 10)
    s.add_image(rgba, n, 1, 50 - split * 10, 0, n * 10, 10)
    px = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))))
    assert (px[:, :49, 0] == 255).all() and (px[:, :49, 2] == 0).all()
    assert (px[:, 51:, 2] == 255).all() and (px[:, 51:, 0] == 0).all()


def test_kernels_over_the_whole_double_range():
    # hi - lo overflows: widths, steps and coordinates are scaled before subtracting.
    edges, counts = vt.histogram([-1e308, 0, 1e308], 2)
    assert edges == [-1e308, 0.0, 1e308] and counts == [1.0, 2.0]
    _, density = vt.histogram([-1e308, 0, 1e308], 2, density=True)
    assert all(0 < d < 1e-300 for d in density)
    assert vt.hist2d([-1e308, 0, 1e308], [0, 0, 0], 2, 1, -1e308, 1e308, -1, 1) == [1.0, 2.0]
    cells, sx, _ = vt.hexbin([-1e308, 0, 1e308], [0, 0, 0], 2, -1e308, 1e308, -1e308, 1e308)
    assert all(np.isfinite([x, y]).all() for x, y, _ in cells) and np.isfinite(sx)
    assert sum(c for _, _, c in cells) == 3
    for samples, bandwidth in [([1e200, -1e200], 0), ([1.0], 1e300), ([1e308, -1e308], 0)]:
        (d,) = vt.gaussian_kde(samples, [0.0], bandwidth)
        assert np.isfinite(d) and d > 0


class Claims:
    """A sequence whose __len__ claims far more items than it yields."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return 2**62

    def __getitem__(self, i):
        return self.items[i]


def test_sequence_length_is_only_a_hint():
    # Pre-sizing from __len__ raised the internal error (vector length_error) instead.
    assert vt.data_range(Claims([3.0, 1.0, 2.0])) == (1.0, 3.0)
    s = vt.Scene(10, 10)
    s.add_path(Claims([(0, 0), (10, 10)]), (0, 0, 0, 255))
    assert ink(s).any()


def test_bytearray_pixels_are_read_through_a_buffer_export():
    s = vt.Scene(2, 1)
    s.add_image(bytearray([255, 0, 0, 255] * 2), 2, 1, 0, 0, 2, 1)
    px = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))))
    assert px[0, 0].tolist() == [255, 0, 0, 255]


@pytest.mark.parametrize("far", [1e20, 1e38, 1e300])
@pytest.mark.parametrize("join", ["miter", "round"])
def test_join_towards_a_far_vertex_matches_a_near_one(far, join):
    # Offsets and join intersections along an edge 1e20 px long lost every digit on the page
    # and drew a wedge over half of it.
    def drawn(end, close):
        s = vt.Scene(200, 150)
        s.add_path([(10, 140), (60, 20), (end, end)], (0, 120, 0, 255), 4, join=join,
                   close=close)
        return ink(s)
    for close in (False, True):
        assert (drawn(far, close) == drawn(1e6, close)).all()
