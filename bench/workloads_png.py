"""PNG output against Pillow's encoder (compress_level 6) on the same 2560 x 1920 px plot.

The pixels are those our renderer produced for bench/plot_scene.py at 288 dpi. Our side encodes
them through the public surface: a scene holding just that image, placed 1:1 on a page of the
same size, so to_png adds only the premultiply-and-copy of the pixels to the encoding.
"""
import io
import pathlib
import sys

import numpy as np
from PIL import Image

import _vantrelo_core as vt

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from peers import Workload  # noqa: E402
from plot_scene import plot_scene  # noqa: E402

DPI = 288.0  # 640 x 480 pt -> 2560 x 1920 px
_state = {}


def _setup():
    if "image_scene" in _state:
        return
    scene = plot_scene()
    png = scene.to_png(dpi=DPI)
    pixels = np.asarray(Image.open(io.BytesIO(png)))
    h, w = pixels.shape[:2]
    assert (w, h) == (2560, 1920)
    image_scene = vt.Scene(w, h)
    image_scene.add_image(pixels.tobytes(), w, h, 0, 0, w, h)
    _state["plot"] = scene
    _state["image_scene"] = image_scene
    _state["image"] = Image.fromarray(pixels, "RGBA")
    ours = image_scene.to_png(dpi=72)
    assert (np.asarray(Image.open(io.BytesIO(ours))) == pixels).all()
    buf = io.BytesIO()
    _state["image"].save(buf, "png", compress_level=6)
    print(f"  png sizes: ours {len(ours)} bytes, Pillow {buf.tell()} bytes "
          f"({len(ours) / buf.tell() - 1:+.1%})")


def _ours():
    return _state["image_scene"].to_png(dpi=72)


def _ours_render_and_encode():
    return _state["plot"].to_png(dpi=DPI)


def _pillow():
    buf = io.BytesIO()
    _state["image"].save(buf, "png", compress_level=6)
    return buf


WORKLOADS = [
    Workload(name="png encode 2560x1920 plot", ours=_ours, peer=_pillow, target=5.0,
             peer_name="Pillow", setup=_setup, repeat=7),
    Workload(name="to_png 2560x1920 plot (render+encode)", ours=_ours_render_and_encode,
             peer=_pillow, target=1.0, peer_name="Pillow", setup=_setup, repeat=5,
             note="(Pillow encodes only)"),
]
