"""Array arguments: every accepted form converts to the same floats as its Python values."""
import numpy as np
import pytest

import _vantrelo_core as vt

BASE = np.array([3.0, -1.5, 2.25, 8.0, 0.5, 4.0])


def forms():
    wide = np.repeat(BASE, 2)
    return {
        "float64 array": BASE.copy(),
        "list of floats": BASE.tolist(),
        "list of ints": [3, -1.5, 2.25, 8, 0.5, 4],
        "tuple": tuple(BASE.tolist()),
        "strided view": wide[::2],
        "big-endian": BASE.astype(">f8"),
        "little-endian mark": BASE.astype("<f8"),
        "float32": BASE.astype(np.float32),
        "column (6, 1)": BASE.reshape(6, 1),
        "unaligned": np.frombuffer(b"\0" + BASE.tobytes(), dtype=np.float64, offset=1),
    }


@pytest.mark.parametrize("name", list(forms()))
def test_forms_agree_in_kernels(name):
    values = forms()[name]
    assert vt.data_range(values) == (-1.5, 8.0)
    assert vt.histogram(values, 4) == vt.histogram(BASE.tolist(), 4)


def test_int64_array_converts_by_value():
    ints = np.array([3, -1, 2, 8], dtype=np.int64)
    assert vt.data_range(ints) == (-1.0, 8.0)


@pytest.mark.parametrize("name", ["big-endian", "strided view", "list of ints", "float32"])
def test_forms_agree_in_scene_methods(name):
    def svg(ys):
        s = vt.Scene(100, 100)
        s.add_line_xform(list(range(6)), ys, 10.0, 0.0, 5.0, 50.0, (0, 0, 0, 255), simplify=False)
        return s.to_svg()

    assert svg(forms()[name]) == svg(BASE)


@pytest.mark.parametrize("bad, exc, message", [
    (np.zeros((3, 2)), TypeError, "argument 'values': "),
    ("1.0, 2.0", TypeError, "argument 'values': "),
    (5.0, TypeError, "argument 'values': 'float' object is not an instance of 'Sequence'"),
    (None, TypeError, "argument 'values': 'None' is not an instance of 'Sequence'"),
    ([1.0, "x"], TypeError, "argument 'values': "),
    ([1.0, None], TypeError, "argument 'values': "),
])
def test_refused_forms_name_the_argument(bad, exc, message):
    with pytest.raises(exc) as info:
        vt.data_range(bad)
    assert str(info.value).startswith(message)
