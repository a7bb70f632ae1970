"""Density of more points than one machine holds: a 2-D histogram computed chunk by chunk on Dask
workers and summed, then drawn as a colour-mapped image. Writes dask_density.png and .svg.

Each chunk of the two coordinate arrays becomes one hist2d call on a worker (the kernel releases
the interpreter lock, so threaded workers count in parallel); only the nx * ny count grids travel
back, and Dask sums them as a tree. The points themselves never meet in one place.

Run locally (an in-process cluster of threads, nothing leaves the machine):

    PYTHONPATH=build python3 examples/dask_density.py out

On a real cluster: install the module on every worker machine (`pip install --no-build-isolation .`
in their environment), start a scheduler (`dask scheduler`) and workers (`dask worker
tcp://SCHEDULER:8786`), then pass the scheduler's address:

    python3 examples/dask_density.py out --scheduler tcp://SCHEDULER:8786 --points 2e9

With real data, build `xs` and `ys` from storage instead of random numbers (for example
`dask.array.from_zarr`, or `dask.dataframe.read_parquet(...)["x"].to_dask_array(lengths=True)`);
`density_counts` only needs two 1-D dask arrays with matching chunks.
"""
from __future__ import annotations

import argparse
import sys
from typing import Any

import dask
import dask.array as da
import numpy as np
import numpy.typing as npt
from distributed import Client, LocalCluster

import _vantrelo_core as vt
from _plotkit import Axis, Colorbar, Figure, Panel, save

Counts = npt.NDArray[np.float64]


def chunk_counts(x: npt.NDArray[np.float64], y: npt.NDArray[np.float64], nx: int, ny: int,
                 bounds: tuple[float, float, float, float]) -> Counts:
    """One chunk's counts, as an (ny, nx) array (row iy holds y bin iy)."""
    flat = vt.hist2d(np.ascontiguousarray(x, dtype=np.float64),
                     np.ascontiguousarray(y, dtype=np.float64), nx, ny, *bounds)
    return np.asarray(flat, dtype=np.float64).reshape(ny, nx)


def density_counts(xs: Any, ys: Any, nx: int, ny: int,
                   bounds: tuple[float, float, float, float]) -> Counts:
    """Counts of the finite points of (xs, ys) in an nx x ny grid over bounds
    (xlo, xhi, ylo, yhi), summed over chunks; equal to one hist2d call over all the points
    (over the common prefix when the arrays differ in length)."""
    n = min(xs.shape[0], ys.shape[0])          # like hist2d: surplus points are ignored
    xs, ys = xs[:n], ys[:n]
    if xs.chunks != ys.chunks:
        ys = ys.rechunk(xs.chunks)
    parts = [da.from_delayed(dask.delayed(chunk_counts)(bx, by, nx, ny, bounds),
                             shape=(ny, nx), dtype=np.float64)
             for bx, by in zip(xs.to_delayed().ravel(), ys.to_delayed().ravel())]
    total: Counts = da.stack(parts).sum(axis=0).compute()
    return total


def sample(points: int, chunk: int, seed: int = 7) -> tuple[Any, Any]:
    """A two-component Gaussian mixture, generated chunk by chunk on the workers."""
    rs = da.random.RandomState(seed)
    t = rs.standard_normal(points, chunks=chunk)
    u = rs.standard_normal(points, chunks=chunk)
    w = rs.random_sample(points, chunks=chunk) < 0.3
    xs = da.where(w, 0.4 * t + 2.0, t)
    ys = da.where(w, 0.4 * u - 1.0, 0.5 * t + 0.8 * u)
    return xs, ys


def render(counts: Counts, bounds: tuple[float, float, float, float], points: int) -> vt.Scene:
    ny, nx = counts.shape
    nonzero = counts[counts > 0]
    vmax = float(nonzero.max()) if nonzero.size else 1.0
    lut = vt.colormap_rgba_lut(vt.colormap_table("magma") or [], 1.0)
    cb = Colorbar(lut, 1.0, max(vmax, 10.0), "points per bin", norm="log")
    xlo, xhi, ylo, yhi = bounds
    fig = Figure(440, 330, [Panel(Axis(xlo, xhi, label="$x$"), Axis(ylo, yhi, label="$y$"),
                                  title=f"{points:,} points, {nx} x {ny} bins, summed on Dask",
                                  colorbar=cb)])
    fig.axes[0].image(counts.ravel(), nx, ny, cb)
    return fig.finish()


def main(argv: list[str]) -> None:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out", nargs="?", default="out")
    ap.add_argument("--scheduler", help="address of a running Dask scheduler")
    ap.add_argument("--points", type=float, default=4e6)
    ap.add_argument("--chunk", type=float, default=5e5)
    ap.add_argument("--bins", type=int, default=300)
    args = ap.parse_args(argv[1:])
    points, chunk = int(args.points), int(args.chunk)
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=2, threads_per_worker=2, processes=False,
                                     dashboard_address=None))
    with client:
        xs, ys = sample(points, chunk)
        bounds = (-4.0, 4.0, -3.5, 3.5)
        counts = density_counts(xs, ys, args.bins, args.bins * 7 // 8, bounds)
    print("dask_density:", ", ".join(save(render(counts, bounds, points), args.out,
                                          "dask_density")))


if __name__ == "__main__":
    main(sys.argv)
