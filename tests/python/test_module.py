import inspect
import threading

import numpy as np
import pytest

import _vantrelo_core as vt

CLASSES = ["Scene", "Rect", "AxesLayout", "Layout"]
FUNCTIONS = [
    "nice_ticks", "cube_screen_bbox", "project3d", "solve_layout", "data_range", "positive_range",
    "paired_range", "offset_range", "histogram", "map_colors", "scenes_to_gif", "scenes_to_apng",
    "set_sans_serif", "get_sans_serif", "set_mathtext_fontset", "get_mathtext_fontset",
    "resolved_font_name", "resolved_font_variants", "body_font_bytes", "contour_lines",
    "contourf_image", "hist2d", "gaussian_kde", "hexbin", "colormap_table",
    "colormap_table_from_stops", "categorical_palette", "list_colormaps", "list_palettes",
    "colormap_rgba_lut", "srgb_to_oklab", "oklab_to_srgb", "srgb_to_oklch", "oklch_to_srgb",
    "srgb_to_lab", "lab_to_srgb", "srgb_to_xyz", "xyz_to_srgb", "srgb_to_linear",
    "linear_to_srgb", "srgb_to_cam16ucs", "cam16ucs_to_srgb", "cam16ucs_distance",
    "simulate_cvd", "cvd_safety_ratio", "perceptual_uniformity",
]
RGBA = (0, 0, 0, 255)


def test_all_lists_present_names_in_surface_order():
    expected = [n for n in CLASSES + FUNCTIONS if hasattr(vt, n)]
    assert vt.__all__ == expected
    assert vt.__all__[0] == "Scene"


def test_every_callable_has_a_text_signature():
    for name in vt.__all__:
        obj = getattr(vt, name)
        if name in CLASSES[1:]:
            continue  # no Python constructor
        inspect.signature(obj)
        assert obj.__text_signature__.startswith("("), name
        assert obj.__doc__.strip(), name
    for name, meth in inspect.getmembers(vt.Scene, callable):
        if not name.startswith("_"):
            inspect.signature(meth)
            assert meth.__text_signature__.startswith("($self"), name
    assert str(inspect.signature(vt.Scene)) == "(width, height)"
    assert str(inspect.signature(vt.Scene.add_image)) == (
        "(self, /, rgba, width, height, x, y, w, h, flip_x=False, flip_y=False)")


@pytest.mark.parametrize("call, exc, message", [
    (lambda s: s.add_path(), TypeError,
     "Scene.add_path() missing 1 required positional argument: 'points'"),
    (lambda s: s.add_image(b""), TypeError,
     "Scene.add_image() missing 6 required positional arguments: 'width', 'height', 'x', 'y', "
     "'w', and 'h'"),
    (lambda s: s.begin_group(1, 0, 0, 1, 0), TypeError,
     "Scene.begin_group() missing 1 required positional argument: 'f'"),
    (lambda s: s.end_group(1), TypeError,
     "Scene.end_group() takes 1 positional argument but 2 were given"),
    (lambda s: s.add_path([], None, 1.0, None, False, None, "butt", "round", "nonzero", 9),
     TypeError, "Scene.add_path() takes from 2 to 10 positional arguments but 11 were given"),
    (lambda s: s.add_path([], colour=RGBA), TypeError,
     "Scene.add_path() got an unexpected keyword argument 'colour'"),
    (lambda s: s.add_path([], points=[]), TypeError,
     "Scene.add_path() got multiple values for argument 'points'"),
    (lambda s: s.add_path("abc"), TypeError, "argument 'points': "),
    (lambda s: s.add_path([(0, 0)], stroke_color=[255, 0, 0, 255]), TypeError,
     "argument 'stroke_color': 'list' object is not an instance of 'tuple'"),
    (lambda s: s.add_path([(0, 0)], stroke_color=(255, 0, 0)), ValueError,
     "expected tuple of length 4, but got tuple of length 3"),
    (lambda s: s.add_path([(0, 0)], stroke_color=(256, 0, 0, 255)), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda s: s.add_path([(0, 0)], stroke_color=(-1, 0, 0, 255)), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda s: s.add_path([(0, 0)], stroke_color=(1.5, 0, 0, 255)), TypeError,
     "argument 'stroke_color': "),
    (lambda s: s.add_path([(0, "a")]), TypeError, "argument 'points': "),
    (lambda s: s.add_path([(0, 0, 0)]), ValueError,
     "expected tuple of length 2, but got tuple of length 3"),
    (lambda s: s.add_path([[0, 0]]), TypeError,
     "argument 'points': 'list' object is not an instance of 'tuple'"),
    (lambda s: s.add_path(5), TypeError,
     "argument 'points': 'int' object is not an instance of 'Sequence'"),
    (lambda s: s.add_path([], close=1), TypeError,
     "argument 'close': 'int' object is not an instance of 'bool'"),
    (lambda s: s.add_path([], close=None), TypeError,
     "argument 'close': 'None' is not an instance of 'bool'"),
    (lambda s: s.add_path([], cap=None), TypeError,
     "argument 'cap': 'None' is not an instance of 'str'"),
    (lambda s: s.add_path([], cap="\ud800"), TypeError, "argument 'cap': "),
    (lambda s: s.add_path([], dash="12"), TypeError, "argument 'dash': "),
    (lambda s: s.add_image(b"", 2**32, 1, 0, 0, 1, 1), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda s: s.add_image(b"", 1.0, 1, 0, 0, 1, 1), TypeError, "argument 'width': "),
    (lambda s: s.add_image("abcd", 1, 1, 0, 0, 1, 1), TypeError, "argument 'rgba': "),
    (lambda s: s.add_image([0, 0, 0, 256], 1, 1, 0, 0, 1, 1), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda s: s.begin_group(1, 0, 0, 1, 0, 0, clip=[0, 0, 1, 1]), TypeError,
     "argument 'clip': 'list' object is not an instance of 'tuple'"),
    (lambda s: s.begin_group(1, 0, 0, 1, 0, "x"), TypeError, "argument 'f': "),
])
def test_argument_errors(call, exc, message):
    s = vt.Scene(10, 10)
    with pytest.raises(exc) as info:
        call(s)
    assert str(info.value).startswith(message)


def test_errors_leave_the_scene_usable_and_calls_bind_by_keyword():
    s = vt.Scene(width=10.0, height=20)
    with pytest.raises(TypeError):
        s.add_path([(0, 0), (1, "x")])
    s.begin_group(a=1, b=0, c=0, d=1, e=0, f=0, opacity=0.5, clip_circle=(5, 5, 5))
    s.add_path(points=[(0, 0), (1, 1)], stroke_color=RGBA, dash=[1, 2], cap="round")
    s.add_image(bytearray(16), 2, 2, 0, 0, -1, -1, flip_y=True)
    s.add_image([0] * 16, 2, 2, 0, 0, 1, 1, flip_x=True)
    s.add_image(np.zeros(16, dtype=np.uint8).tobytes(), 2, 2, 0, 0, 1, 1)
    s.end_group()
    assert s.end_group() is None
    assert s.end_group() is None


@pytest.mark.parametrize("value", [float("nan"), float("inf"), 1e300, -5.0])
def test_geometry_is_stored_unchecked(value):
    s = vt.Scene(value, value)
    s.begin_group(value, 0, 0, value, value, value, clip=(value,) * 4,
                  clip_circle=(value, value, value), opacity=value)
    s.add_path([(value, value)] * 3, stroke_color=RGBA, stroke_width=value, close=True)
    s.add_image(b"\x00" * 3, 10**6, 10**6, value, value, value, value, flip_x=True)
    s.end_group()


def test_borrow_flag_refuses_reentrant_mutation():
    class Evil:
        def __init__(self, scene):
            self.scene = scene

        def __float__(self):
            self.scene.add_path([])  # the scene is held exclusively by the outer call
            return 1.0

    s = vt.Scene(10, 10)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        s.add_path([(Evil(s), 0.0)])
    s.add_path([])  # released after the failure


def test_group_nesting_is_bounded():
    s = vt.Scene(10, 10)
    for _ in range(256):
        s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 5, 5), opacity=0.5)
    with pytest.raises(ValueError, match="^begin_group: groups cannot nest deeper than 256 levels$"):
        s.begin_group(1, 0, 0, 1, 0, 0)
    s.add_path([(0, 0), (5, 5)], stroke_color=RGBA)
    for _ in range(256):
        s.end_group()
    assert s.to_png(dpi=72)[:4] == b"\x89PNG"
    assert s.to_svg().count("<g") >= 256
