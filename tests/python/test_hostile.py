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
