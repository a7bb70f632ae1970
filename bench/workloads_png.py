"""PNG output: Scene.to_png of a 2560 x 1920 px plot against Pillow's encoder (compress_level 6)
on the very pixels our renderer produced. Ours includes rendering the scene; Pillow's side is
encoding only, so the ratio understates the encoder's own margin (bench_raster times it alone).
"""
import io
import pathlib
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from peers import Workload  # noqa: E402
from plot_scene import plot_scene  # noqa: E402

DPI = 288.0  # 640 x 480 pt -> 2560 x 1920 px
_state = {}


def _setup():
    if "scene" in _state:
        return
    scene = plot_scene()
    png = scene.to_png(dpi=DPI)
    pixels = np.asarray(Image.open(io.BytesIO(png)))
    assert pixels.shape == (1920, 2560, 4)
    _state["scene"] = scene
    _state["image"] = Image.fromarray(pixels, "RGBA")
    _state["ours_size"] = len(png)
    buf = io.BytesIO()
    _state["image"].save(buf, "png", compress_level=6)
    _state["pillow_size"] = buf.tell()
    print(f"  png sizes: ours {_state['ours_size']} bytes, Pillow {_state['pillow_size']} bytes "
          f"({_state['ours_size'] / _state['pillow_size'] - 1:+.1%})")


def _ours():
    return _state["scene"].to_png(dpi=DPI)


def _pillow():
    buf = io.BytesIO()
    _state["image"].save(buf, "png", compress_level=6)
    return buf


WORKLOADS = [
    Workload(name="to_png 2560x1920 plot vs Pillow encode", ours=_ours, peer=_pillow,
             target=3.0, peer_name="Pillow", setup=_setup, repeat=5,
             note="(ours renders too)"),
]
