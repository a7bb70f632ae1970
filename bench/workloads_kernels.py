"""Data kernels against numpy, scipy and contourpy on the same inputs."""
import numpy as np

from peers import Workload

import _vantrelo_core as vt

D = {}


def setup_hist():
    if "values" not in D:
        rng = np.random.default_rng(0)
        D["values"] = rng.normal(0, 1, 10_000_000)
        D["xs"], D["ys"] = rng.normal(0, 1, 10_000_000), rng.normal(0, 1, 10_000_000)


def setup_kde():
    rng = np.random.default_rng(1)
    D["samples"] = np.concatenate([rng.normal(-1, 0.5, 5000), rng.normal(2, 1, 5000)])
    D["grid"] = np.linspace(-4, 6, 1000)
    D["h"] = 0.25


def setup_contour():
    n = 1000
    y, x = np.mgrid[0:n, 0:n] / n
    D["z"] = (np.sin(12 * x) * np.cos(9 * y) + 0.5 * np.exp(-((x - .3) ** 2 + (y - .6) ** 2) / .01)
              + 0.3 * np.sin(40 * x * y))
    D["levels"] = np.linspace(D["z"].min(), D["z"].max(), 12)[1:-1]


def kde_scipy():
    from scipy import stats
    s = D["samples"]
    return stats.gaussian_kde(s, bw_method=D["h"] / np.std(s, ddof=1))(D["grid"])


def contours_contourpy():
    import contourpy
    gen = contourpy.contour_generator(z=D["z"], name="serial", corner_mask=False,
                                      line_type="Separate")
    return [gen.lines(level) for level in D["levels"]]


WORKLOADS = [
    # No range: both sides take it from the data.
    Workload("histogram 1e7 values / 100 bins",
             lambda: vt.histogram(D["values"], 100),
             lambda: np.histogram(D["values"], 100),
             target=4.0, peer_name="numpy", setup=setup_hist),
    Workload("data_range 1e7 values",
             lambda: vt.data_range(D["values"]),
             lambda: (D["values"].min(), D["values"].max()),
             target=1.0, peer_name="numpy", setup=setup_hist,
             note="(numpy's min and max do not skip NaN; informational)"),
    Workload("hist2d 1e7 points / 200x200",
             lambda: vt.hist2d(D["xs"], D["ys"], 200, 200, -4.0, 4.0, -4.0, 4.0),
             lambda: np.histogram2d(D["xs"], D["ys"], bins=200, range=((-4, 4), (-4, 4))),
             target=5.0, peer_name="numpy", setup=setup_hist, repeat=3),
    Workload("gaussian_kde 1e4 samples / 1e3 grid",
             lambda: vt.gaussian_kde(D["samples"], D["grid"], D["h"]),
             kde_scipy, target=3.0, peer_name="scipy", setup=setup_kde),
    Workload("contour_lines 1000x1000 / 10 levels",
             lambda: vt.contour_lines(D["z"].ravel(), 1000, 1000, D["levels"]),
             contours_contourpy, target=1 / 1.5, peer_name="contourpy", setup=setup_contour),
]
