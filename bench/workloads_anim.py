"""Animated export: 30 frames of a 640 x 480 px line plot to GIF, against matplotlib's animation
saved with its Pillow writer. Both sides build every frame from the data and write the file."""
import importlib.util
import math
import pathlib
import tempfile

import numpy as np

from peers import Workload

import _vantrelo_core as vt

FRAMES = 30
DPI = 100  # 6.4 x 4.8 in = 460.8 x 345.6 pt = 640 x 480 px

_example_file = importlib.util.spec_from_file_location(
    "anim_example", pathlib.Path(__file__).resolve().parents[1] / "examples" / "anim.py")
_example = importlib.util.module_from_spec(_example_file)
_example_file.loader.exec_module(_example)

_tmp = tempfile.TemporaryDirectory()


def ours():
    scenes = [_example.plot_frame(2 * math.pi * k / FRAMES) for k in range(FRAMES)]
    data = vt.scenes_to_gif(scenes, DPI / 72, 5)
    pathlib.Path(_tmp.name, "ours.gif").write_bytes(data)


def peer():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.animation import FuncAnimation, PillowWriter

    x = np.linspace(0, 4 * np.pi, 400)
    fig, ax = plt.subplots(figsize=(6.4, 4.8), dpi=DPI)
    ax.set_xlim(0, 4 * np.pi)
    ax.set_ylim(-1.2, 1.2)
    ax.grid(True, linestyle=":")
    wave, = ax.plot(x, np.exp(-0.15 * x) * np.sin(2 * x))
    cosine, = ax.plot(x, 0.6 * np.cos(x))

    def update(k):
        phase = 2 * np.pi * k / FRAMES
        wave.set_ydata(np.exp(-0.15 * x) * np.sin(2 * x - phase))
        cosine.set_ydata(0.6 * np.cos(x + phase))
        return wave, cosine

    anim = FuncAnimation(fig, update, frames=FRAMES)
    anim.save(str(pathlib.Path(_tmp.name, "peer.gif")), writer=PillowWriter(fps=20), dpi=DPI)
    plt.close(fig)


WORKLOADS = [
    Workload("anim: 30 frames 640x480 line plot to GIF", ours, peer, target=5.0, repeat=3,
             peer_name="matplotlib+Pillow",
             note="" if hasattr(vt.Scene, "add_text") else "(ours without tick labels)"),
]
