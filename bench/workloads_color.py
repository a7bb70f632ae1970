"""map_colors against matplotlib's Normalize + Colormap(bytes=True) on 1e7 float64 values.

Ours returns a list of (r, g, b, a) tuples (one shared tuple per distinct colour); matplotlib
returns an (n, 4) uint8 array. The mapping alone (lock released) is timed by bench_color.
"""
import numpy as np

import _vantrelo_core as vt
from peers import Workload

N = 10_000_000
_state = {}


def _setup():
    if _state:
        return
    import matplotlib
    rng = np.random.default_rng(7)
    values = rng.normal(0.5, 0.3, N)
    values[::1000] = np.nan
    _state["values"] = values
    _state["lut"] = vt.colormap_rgba_lut(vt.colormap_table("viridis"), 1.0)
    _state["cmap"] = matplotlib.colormaps["viridis"]
    _state["norm"] = matplotlib.colors.Normalize(vmin=0.0, vmax=1.0)


def _ours():
    return vt.map_colors(_state["values"], _state["lut"], 0.0, 1.0, "linear")


def _peer():
    return _state["cmap"](_state["norm"](_state["values"]), bytes=True)


# The limits come from the data inside the timed region: an autoscaled colour bar.
def _ours_autoscaled():
    vmin, vmax = vt.data_range(_state["values"])
    return vt.map_colors(_state["values"], _state["lut"], vmin, vmax, "linear")


def _peer_autoscaled():
    import matplotlib
    values = _state["values"]
    # Normalize() without limits takes them from the data, skipping NaN through a masked array.
    norm = matplotlib.colors.Normalize()
    return _state["cmap"](norm(np.ma.masked_invalid(values)), bytes=True)


def _ours_log():
    return vt.map_colors(_state["values"], _state["lut"], 0.01, 1.0, "log")


def _peer_log():
    import matplotlib
    norm = matplotlib.colors.LogNorm(vmin=0.01, vmax=1.0)
    return _state["cmap"](norm(_state["values"]), bytes=True)


WORKLOADS = [
    Workload("map_colors 1e7 after data_range", _ours_autoscaled, _peer_autoscaled, target=2.5,
             setup=_setup, repeat=3),
    Workload("map_colors 1e7 linear", _ours, _peer, target=2.0, setup=_setup, repeat=3),
    Workload("map_colors 1e7 log", _ours_log, _peer_log, target=1.0, setup=_setup, repeat=3,
             note="(LogNorm; informational)"),
]
