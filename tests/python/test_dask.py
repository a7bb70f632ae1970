"""The Dask example's per-chunk counts, summed on a local distributed cluster, equal one hist2d
over the whole array; its figure renders."""
import pathlib
import sys

import numpy as np
import pytest

import _vantrelo_core as vt

dask = pytest.importorskip("dask", reason="scripts/setup installs python3-dask")
distributed = pytest.importorskip("distributed",
                                  reason="scripts/setup installs python3-distributed")
import dask.array as da  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "examples"))
import dask_density  # noqa: E402


@pytest.fixture(scope="module")
def client():
    # Threads in this process and the in-process transport: no sockets, quick on two cores.
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=False,
                                       dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def test_chunked_counts_equal_one_call(client):
    rng = np.random.default_rng(3)
    n = 120_000
    x = rng.normal(0, 1, n)
    y = rng.normal(0, 1.5, n)
    x[::97] = np.nan                 # skipped by every chunk alike
    y[::89] = np.inf
    x[5] = 2.0                       # on the upper bound: counted in the last bin
    bounds = (-2.0, 2.0, -3.0, 3.0)
    # uneven chunks, and y chunked differently from x
    xs = da.from_array(x, chunks=(50_000, 40_000, 30_000))
    ys = da.from_array(y, chunks=25_000)
    counts = dask_density.density_counts(xs, ys, 37, 23, bounds)
    whole = np.asarray(vt.hist2d(x, y, 37, 23, *bounds)).reshape(23, 37)
    assert counts.shape == (23, 37)
    np.testing.assert_array_equal(counts, whole)
    assert counts.sum() > n / 2
    # arrays of different lengths count their common prefix, as hist2d does
    short = dask_density.density_counts(xs, ys[:70_001], 37, 23, bounds)
    np.testing.assert_array_equal(
        short, np.asarray(vt.hist2d(x, y[:70_001], 37, 23, *bounds)).reshape(23, 37))


def test_figure_renders(client, tmp_path):
    xs, ys = dask_density.sample(40_000, 10_000)
    bounds = (-4.0, 4.0, -3.5, 3.5)
    counts = dask_density.density_counts(xs, ys, 40, 35, bounds)
    assert counts.sum() > 0.95 * 40_000
    png = dask_density.render(counts, bounds, 40_000).to_png(dpi=72)
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
