import math

import numpy as np
import pytest

import _vantrelo_core as vt

NAN = float("nan")
INF = float("inf")


# ---------------------------------------------------------------------------------------------
# Range scans

@pytest.mark.parametrize("fn, args, want", [
    (vt.data_range, ([],), None),
    (vt.data_range, ([NAN, INF, -INF],), None),
    (vt.data_range, ([3.0, NAN, -1.0, INF],), (-1.0, 3.0)),
    (vt.data_range, (np.array([2.0, 7.0, -4.0])[::2],), (-4.0, 2.0)),
    (vt.positive_range, ([0.0, -2.0, 0.5, 10.0],), (0.5, 10.0)),
    (vt.positive_range, ([0.0, -1.0],), None),
    (vt.positive_range, ([5e-324, 0.0, INF],), (5e-324, 5e-324)),
    (vt.offset_range, ([1.0, 5.0], [0.5, 2.0]), (0.5, 7.0)),
    (vt.offset_range, ([1.0, 5.0], [0.5, 2.0], False), (1.5, 7.0)),
    (vt.offset_range, ([1e308], [1e308]), (0.0, 0.0)),        # the sum overflows: skipped
    (vt.offset_range, ([1.0, 2.0, 3.0], [1.0]), (0.0, 2.0)),  # only index 0
    (vt.offset_range, ([1.0], [INF]), None),
    (vt.paired_range, ([100.0, 1.0, 2.0], [NAN, 5.0, 6.0]), ((1.0, 2.0), (5.0, 6.0))),
    (vt.paired_range, ([1.0, NAN], [NAN, 2.0]), None),
    (vt.paired_range, ([1.0, 2.0, 3.0], [4.0]), ((1.0, 1.0), (4.0, 4.0))),
    (vt.offset_range, ([], []), None),
    (vt.paired_range, ([], []), None),
    (vt.hist2d, ([], [], 2, 1, 0, 1, 0, 1), [0.0, 0.0]),
    (vt.project3d, ([], [], [], 30, 40, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1), ([], [], [])),
])
def test_range_scans_and_empty_inputs(fn, args, want):
    assert fn(*args) == want


@pytest.mark.parametrize("make", [
    lambda v: v,                                      # list
    lambda v: np.array(v),                            # float64: read in place
    lambda v: np.array(v, dtype=">f8"),               # foreign byte order: item by item
    lambda v: np.repeat(np.array(v), 2)[::2],         # strided view
    lambda v: np.array(v, dtype=np.float32),
    lambda v: np.array(v, dtype=np.int64) if all(x == int(x) for x in v) else np.array(v),
    lambda v: np.array(v).reshape(-1, 1),             # rows of one element
])
def test_array_forms_read_the_same(make):
    v = [3.0, -1.0, 8.0, 0.5, 2.0, 2.0]
    assert vt.data_range(make(v)) == (-1.0, 8.0)
    assert vt.histogram(make(v), 3)[1] == [2.0, 3.0, 1.0]
    assert vt.project3d(make(v), make(v), make(v), 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1)[2] == \
        [x - 0.5 for x in v]
    with pytest.raises(TypeError, match="^argument 'values': "):
        vt.histogram(np.zeros((3, 2)), 3)


def test_range_keeps_first_of_equal_zeros():
    lo, hi = vt.data_range([-0.0, 0.0])
    assert math.copysign(1, lo) == -1 and math.copysign(1, hi) == -1
    lo, hi = vt.data_range([0.0, -0.0])
    assert math.copysign(1, lo) == 1 and math.copysign(1, hi) == 1


def test_range_argument_errors():
    with pytest.raises(TypeError, match="^argument 'two_sided': 'int' object is not an instance"):
        vt.offset_range([1.0], [1.0], two_sided=1)
    with pytest.raises(TypeError, match="^argument 'values': "):
        vt.data_range("123")
    with pytest.raises(TypeError, match="^argument 'ys': "):
        vt.paired_range([1.0], [None])


# ---------------------------------------------------------------------------------------------
# histogram

@pytest.mark.parametrize("args, kwargs, edges, counts", [
    (([0, 1, 2, 3], 3), {}, [0, 1, 2, 3], [1, 1, 2]),
    (([0, 1, 2, 3], 3), {"density": True}, [0, 1, 2, 3], [0.25, 0.25, 0.5]),
    (([5, 5, 5], 2), {}, [5, 5.5, 6], [3, 0]),
    (([], 4), {}, [0, 0.25, 0.5, 0.75, 1.0], [0, 0, 0, 0]),
    (([], 4), {"density": True}, [0, 0.25, 0.5, 0.75, 1.0], [0, 0, 0, 0]),
    (([0.5, 7.0], 0), {}, [0.5, 7.0], [2]),
    (([1, 2, 3], 2), {"range": (2, 3)}, [2, 2.5, 3], [1, 1]),
    (([1, 2, 3], 2), {"range": (3, 1)}, [3, 2, 1], [0, 0]),            # reversed: nothing counts
    (([0.5, NAN, INF, -INF], 2), {}, [0.5, 1.0, 1.5], [1, 0]),          # only 0.5 is finite
    (([0.25, 0.75, 5.0], 2), {"range": (NAN, 1)}, [0, 0.5, 1], [1, 1]),  # bad range -> (0, 1)
    (([0.25, 0.75], 2), {"range": (-INF, INF)}, [0, 0.5, 1], [1, 1]),
])
def test_histogram_cases(args, kwargs, edges, counts):
    got_edges, got_counts = vt.histogram(*args, **kwargs)
    assert got_edges == edges
    assert got_counts == counts


@pytest.mark.parametrize("bins, rng, density", [
    (10, None, False), (37, None, True), (100, (-1.0, 2.0), False), (7, (0.1, 0.4), True),
])
def test_histogram_matches_numpy(bins, rng, density):
    values = np.random.default_rng(bins).normal(0.3, 0.5, 300_000)  # also the chunked path
    values[:3] = [values.max(), 0.4, 0.1]  # values equal to hi: the last bin is closed
    edges, counts = vt.histogram(values, bins, range=rng, density=density)
    want_counts, want_edges = np.histogram(values, bins, range=rng, density=density)
    np.testing.assert_array_equal(edges[:-1], want_edges[:-1])
    np.testing.assert_allclose(edges[-1], want_edges[-1], rtol=1e-15)  # numpy copies hi
    if density:
        np.testing.assert_allclose(counts, want_counts, rtol=1e-12)
    else:
        np.testing.assert_array_equal(counts, want_counts)


def test_histogram_argument_errors():
    with pytest.raises(MemoryError, match=r"^histogram would allocate 1000000000000 bins "
                       r"\(16000\.0 GB, limit 4 GB\); reduce the resolution or the bin count$"):
        vt.histogram([1.0], 10**12)
    with pytest.raises(OverflowError, match="out of range integral type conversion attempted"):
        vt.histogram([1.0], -1)
    with pytest.raises(TypeError, match="^argument 'bins': 'float' object cannot be interpreted"):
        vt.histogram([1.0], 2.5)
    with pytest.raises(ValueError, match="expected tuple of length 2, but got tuple of length 1"):
        vt.histogram([1.0], 2, range=(1,))
    with pytest.raises(TypeError, match="^argument 'range': 'list' object is not an instance"):
        vt.histogram([1.0], 2, range=[0, 1])
    with pytest.raises(TypeError, match="^argument 'density': "):
        vt.histogram([1.0], 2, density=1)


# ---------------------------------------------------------------------------------------------
# hist2d

def test_hist2d_matches_numpy_on_in_range_data():
    rng = np.random.default_rng(7)
    xs, ys = rng.uniform(-2, 3, 300_000), rng.uniform(10, 11, 300_000)
    got = vt.hist2d(xs, ys, 13, 9, -2.0, 3.0, 10.0, 11.0)
    want, _, _ = np.histogram2d(xs, ys, bins=(13, 9), range=((-2, 3), (10, 11)))
    np.testing.assert_array_equal(np.reshape(got, (9, 13)), want.T)  # index iy * nx + ix


@pytest.mark.parametrize("xs, ys, nx, ny, bounds, want", [
    # outside, non-finite and unpaired points are skipped; the upper bounds are inclusive
    ([0.0, 1.0, 1.5, NAN, 0.5, 9.0], [0.0, 1.0, 0.5, 0.5, INF], 2, 2, (0, 1, 0, 1),
     [1, 0, 0, 1]),
    # xlo == xhi: points at xlo land in ix = 0
    ([2.0, 2.0, 3.0], [0.1, 0.9, 0.5], 3, 2, (2, 2, 0, 1), [1, 0, 0, 1, 0, 0]),
    # reversed bounds count nothing; nor does a NaN bound (no point lies inside it)
    ([0.5], [0.5], 1, 1, (1, 0, 0, 1), [0]),
    ([0.5, 0.7], [0.5, 0.2], 2, 1, (NAN, 1, 0, 1), [0, 0]),
    ([0.5, 0.7], [0.5, 0.2], 1, 2, (0, 1, 0, NAN), [0, 0]),
])
def test_hist2d_cases(xs, ys, nx, ny, bounds, want):
    assert vt.hist2d(xs, ys, nx, ny, *bounds) == want


def test_hist2d_errors():
    msg = "hist2d needs at least one bin on each axis; got nx=0 or ny=0"
    for nx, ny in [(0, 3), (3, 0)]:
        with pytest.raises(ValueError, match=f"^{msg}$"):
            vt.hist2d([1.0], [1.0], nx, ny, 0, 1, 0, 1)
    with pytest.raises(MemoryError, match=r"^hist2d would allocate 30000 x 30000 bins "
                       r"\(7\.2 GB, limit 4 GB\)"):
        vt.hist2d([1.0], [1.0], 30000, 30000, 0, 1, 0, 1)
    with pytest.raises(OverflowError):
        vt.hist2d([1.0], [1.0], -1, 3, 0, 1, 0, 1)


# ---------------------------------------------------------------------------------------------
# hexbin

def hex_cells(result, nx, ny):
    cells, sx, sy = result
    assert len(cells) == (nx + 1) * (ny + 1) + nx * ny
    lat1 = np.array([c[2] for c in cells[:(nx + 1) * (ny + 1)]]).reshape(ny + 1, nx + 1)
    lat2 = np.array([c[2] for c in cells[(nx + 1) * (ny + 1):]]).reshape(ny, nx)
    return cells, lat1, lat2


def test_hexbin_lattices_and_centres():
    res = vt.hexbin([], [], 10, 0.0, 10.0, 0.0, 5.0)
    cells, lat1, lat2 = hex_cells(res, 10, 5)  # ny = floor(10 / sqrt 3) = 5: 66 + 50 cells
    assert len(cells) == 116 and lat1.sum() == lat2.sum() == 0
    _, sx, sy = res
    xmin = cells[0][0]
    assert sy == 1.0 and xmin == pytest.approx(-1e-8) and sx == pytest.approx(1.000000002)
    # lattice 1 row-major from (xmin, 0); lattice 2 offset by half a spacing
    assert cells[12] == (xmin + sx, 1.0, 0.0)
    assert cells[66][:2] == (xmin + 0.5 * sx, 0.5) and cells[-1][:2] == (xmin + 9.5 * sx, 4.5)
    # a point exactly on a centre of either lattice counts there
    c1, c2 = cells[3 * 11 + 4], cells[66 + 2 * 10 + 7]
    _, lat1, lat2 = hex_cells(vt.hexbin([c1[0], c2[0]], [c1[1], c2[1]], 10, 0, 10, 0, 5), 10, 5)
    assert lat1[3, 4] == 1 and lat2[2, 7] == 1 and lat1.sum() + lat2.sum() == 2


def test_hexbin_tie_goes_to_lattice_1():
    # u = v = 0.25 is equally far (weighted) from lattice-1 (0, 0) and lattice-2 (0, 0).
    cells, sx, sy = vt.hexbin([], [], 10, 0.0, 10.0, 0.0, 5.0)
    xmin = cells[0][0]
    x = xmin + 0.25 * sx
    while (x - xmin) / sx < 0.25:
        x = math.nextafter(x, INF)
    while (x - xmin) / sx > 0.25:
        x = math.nextafter(x, -INF)
    assert (x - xmin) / sx == 0.25  # the same double arithmetic as the kernel
    _, lat1, lat2 = hex_cells(vt.hexbin([x], [0.25], 10, 0, 10, 0, 5), 10, 5)
    assert lat1[0, 0] == 1 and lat2.sum() == 0
    # just past the tie the point belongs to lattice 2
    _, lat1, lat2 = hex_cells(vt.hexbin([x], [0.2500001], 10, 0, 10, 0, 5), 10, 5)
    assert lat2[0, 0] == 1 and lat1.sum() == 0


def test_hexbin_counts_every_finite_point_inside_the_bounds():
    rng = np.random.default_rng(3)
    xs, ys = rng.uniform(-3, 5, 4000), rng.uniform(1, 2, 4000)
    xs[:4], ys[:4] = [-3, 5, -3, 5], [1, 1, 2, 2]   # the corners
    xs[4:20] = NAN
    ys[20:30] = -INF
    xs[30:40] = 100.0                                # far outside: not counted
    inside = 4000 - 16 - 10 - 10
    for gridsize in (1, 7, 50):
        cells, _, _ = vt.hexbin(xs, ys, gridsize, 5.0, -3.0, 2.0, 1.0)  # bounds in any order
        assert sum(c[2] for c in cells) == inside


def test_hexbin_matches_matplotlib():
    # matplotlib's hexbin bins with the same two lattices; it lists lattice cells i-major.
    from matplotlib.figure import Figure
    rng = np.random.default_rng(4)
    xs, ys = rng.normal(0, 1, 3000), rng.normal(1, 2, 3000)
    for gridsize, extent in [(10, (-3, 3, -4, 6)), (23, (-1, 2, 0, 1)), (4, (-2.5, 0.5, -5, 7))]:
        coll = Figure().add_subplot().hexbin(xs, ys, gridsize=gridsize, extent=extent)
        nx, ny = gridsize, int(gridsize / math.sqrt(3))
        cells, _, _ = vt.hexbin(xs, ys, gridsize, *extent)
        n1 = (nx + 1) * (ny + 1)
        by_i = [np.array(part).reshape(rows, cols, 3).transpose(1, 0, 2).reshape(-1, 3)
                for part, rows, cols in [(cells[:n1], ny + 1, nx + 1), (cells[n1:], ny, nx)]]
        cells = np.concatenate(by_i)
        np.testing.assert_array_equal(cells[:, 2], coll.get_array())
        np.testing.assert_allclose(cells[:, :2], coll.get_offsets(), rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("bounds, x_first, y_first", [
    ((0, 0, 0, 0), -0.1 - 0.2e-9, -0.1),      # both flat at zero: +-0.1
    ((2, 2, -4, -4), 1.8 - 0.4e-9, -4.4),     # flat elsewhere: +-10 %
])
def test_hexbin_flat_bounds(bounds, x_first, y_first):
    cells, _, _ = vt.hexbin([], [], 4, *bounds)
    assert cells[0][0] == pytest.approx(x_first, abs=1e-15)
    assert cells[0][1] == pytest.approx(y_first, abs=1e-15)


def test_hexbin_errors():
    with pytest.raises(MemoryError, match=r"^hexbin would allocate 1000000000000 x "
                       r"577350269189 hexagons \(.* GB, limit 4 GB\)"):
        vt.hexbin([1.0], [1.0], 10**12, 0, 1, 0, 1)
    with pytest.raises(MemoryError, match=r"^hexbin would allocate"):
        vt.hexbin([1.0], [1.0], 2**64 - 1, 0, 1, 0, 1)
    with pytest.raises(OverflowError):
        vt.hexbin([1.0], [1.0], -5, 0, 1, 0, 1)
    with pytest.raises(TypeError, match="^argument 'gridsize': "):
        vt.hexbin([1.0], [1.0], 5.0, 0, 1, 0, 1)


# ---------------------------------------------------------------------------------------------
# gaussian_kde

@pytest.mark.parametrize("samples, grid, bw, want", [
    ([0.0], [0.0], 1.0, [0.3989422804014327]),
    ([2.0, 2.0], [2.0], 0.0, [0.3989422804014327]),  # equal samples: h = 1
    ([], [1.0, 2.0], 1.0, [0.0, 0.0]),
    ([1.0, 2.0], [], 1.0, []),
])
def test_kde_cases(samples, grid, bw, want):
    assert vt.gaussian_kde(samples, grid, bw) == want


def test_kde_matches_the_formula_and_scipy():
    from scipy import stats
    rng = np.random.default_rng(11)
    samples = np.concatenate([rng.normal(-1, 0.4, 300), rng.normal(2, 1.0, 200)])
    grid = np.linspace(-4, 6, 101)
    for bw in (0.3, 0.0, -1.0, NAN):
        got = np.array(vt.gaussian_kde(samples.tolist(), grid.tolist(), bw))
        h = bw if bw > 0 else np.std(samples) * len(samples) ** -0.2  # Scott, population std
        z = (grid[:, None] - samples[None, :]) / h
        want = np.exp(-0.5 * z * z).sum(axis=1) / (len(samples) * h * math.sqrt(2 * math.pi))
        np.testing.assert_allclose(got, want, rtol=1e-12)
        kde = stats.gaussian_kde(samples, bw_method=h / np.std(samples, ddof=1))
        np.testing.assert_allclose(got, kde(grid), rtol=1e-10)


def test_kde_extreme_bandwidths():
    peak = 1 / (2 * 1e-200 * math.sqrt(2 * math.pi))  # exp(0) at each sample, 0 elsewhere
    assert vt.gaussian_kde([0.0, 1.0], [0.0, 0.5, 1.0], 1e-200) == pytest.approx([peak, 0, peak])
    flat = 1 / (2 * 1e200 * math.sqrt(2 * math.pi))
    assert vt.gaussian_kde([0.0, 1.0], [0.0, 0.5], 1e200) == pytest.approx([flat, flat])


def test_kde_nan_sample_poisons_every_density():
    assert all(math.isnan(v) for v in vt.gaussian_kde([0.0, NAN], [0.0, 1.0], 1.0))


def test_kde_takes_sequences_only():
    with pytest.raises(TypeError, match="^argument 'grid': "):
        vt.gaussian_kde([1.0], "12", 1.0)
    with pytest.raises(TypeError, match="^argument 'samples': "):
        vt.gaussian_kde(5.0, [1.0], 1.0)


# ---------------------------------------------------------------------------------------------
# contour_lines

@pytest.mark.parametrize("values, w, h, levels, want", [
    # a bump: one loop from the first segment of cell (0, 0)
    ([0, 0, 0, 0, 1, 0, 0, 0, 0], 3, 3, [0.5],
     [(0, True, [(1.0, 0.5), (0.5, 1.0), (1.0, 1.5), (1.5, 1.0)])]),
    # v(c, r) = c: one open line across the first cell, none in the second
    ([0, 1, 2, 0, 1, 2], 3, 2, [0.5], [(0, False, [(0.5, 0.0), (0.5, 1.0)])]),
    # the same with a NaN corner in the crossed cell
    ([0, 1, 2, NAN, 1, 2], 3, 2, [0.5], []),
    # two levels: polylines come level by level
    ([0, 1, 2, 0, 1, 2], 3, 2, [1.5, 0.5],
     [(0, False, [(1.5, 0.0), (1.5, 1.0)]), (1, False, [(0.5, 0.0), (0.5, 1.0)])]),
    # saddle TL = BR = 1, TR = BL = 0: centre 0.5 >= 0.5 joins TL and BR
    ([1, 0, 0, 1], 2, 2, [0.5],
     [(0, False, [(0.5, 0.0), (1.0, 0.5)]), (0, False, [(0.5, 1.0), (0.0, 0.5)])]),
    # above the centre the low corners join: left to top, right to bottom
    ([1, 0, 0, 1], 2, 2, [0.75],
     [(0, False, [(0.0, 0.25), (0.25, 0.0)]), (0, False, [(1.0, 0.75), (0.75, 1.0)])]),
    # NaN level, degenerate grids and surplus values
    ([0, 1, 0, 1], 2, 2, [NAN], []),
    ([0, 1, 2], 3, 1, [0.5], []),
    ([0, 1, 2], 1, 3, [0.5], []),
    ([], 0, 0, [0.5], []),
    ([0, 1, 0, 1, 99], 2, 2, [0.5], [(0, False, [(0.5, 0.0), (0.5, 1.0)])]),
])
def test_contour_lines_cases(values, w, h, levels, want):
    assert vt.contour_lines(values, w, h, levels) == want


@pytest.mark.parametrize("fn, extra", [
    (vt.contour_lines, ([0.5],)),
    (vt.contourf_image, ([0.0, 1.0], b"\0" * 4, 1)),
])
def test_grid_check(fn, extra):
    name = fn.__name__
    with pytest.raises(ValueError, match=f"^{name}: grid is 3x2 = 6 values but only 5 were "
                       "given; rows must all be the same length$"):
        fn([0.0] * 5, 3, 2, *extra)
    with pytest.raises(ValueError, match=f"^{name}: grid shape 4294967296x4294967297 overflows$"):
        fn([0.0], 2**32, 2**32 + 1, *extra)
    with pytest.raises(OverflowError):
        fn([0.0], -1, 2, *extra)
    with pytest.raises(TypeError, match="^argument 'h': "):
        fn([0.0], 1, 1.0, *extra)


def smooth_field(rng, h, w, holes):
    y, x = np.mgrid[0:h, 0:w]
    z = np.zeros((h, w))
    for _ in range(5):
        cx, cy, s = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(2, 7)
        z += rng.uniform(-1, 1) * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s))
    z[rng.integers(0, h, holes), rng.integers(0, w, holes)] = np.nan
    return z


def edge_of(x, y):
    """The grid edge a contour point lies on: the coordinate nearest an integer is the fixed one
    (contourpy's is only within rounding of it)."""
    if abs(x - round(x)) <= abs(y - round(y)):
        return ("v", round(x), math.floor(y))
    return ("h", math.floor(x), round(y))


def segments(polylines):
    """Polylines as undirected segments between grid edges, the point on each edge, and the
    (closed, vertex count) shapes; edges instead of rounded points keep the comparison exact."""
    segs, points, shapes = set(), {}, []
    for closed, pts in polylines:
        keys = [edge_of(float(x), float(y)) for x, y in pts]
        points.update(zip(keys, ((float(x), float(y)) for x, y in pts)))
        if closed:
            keys = keys + keys[:1]
        segs.update(frozenset(s) for s in zip(keys, keys[1:]))
        shapes.append((closed, len(pts)))
    return segs, points, sorted(shapes)


def test_contour_lines_match_contourpy():
    import contourpy
    rng = np.random.default_rng(5)
    for _ in range(4):
        z = smooth_field(rng, 35, 48, 12)
        levels = np.linspace(np.nanmin(z), np.nanmax(z), 8)[1:-1]
        ours = vt.contour_lines(z.ravel(), 48, 35, levels)
        # corner_mask=False: a cell with any masked corner gives nothing, as here
        gen = contourpy.contour_generator(z=z, name="serial", corner_mask=False,
                                          line_type="Separate")
        for k, level in enumerate(levels):
            segs, points, shapes = segments((c, p) for lev, c, p in ours if lev == k)
            # contourpy closes a loop by repeating its first point
            loop = [len(a) > 2 and bool(np.all(a[0] == a[-1])) for a in gen.lines(level)]
            want_segs, want_points, want_shapes = segments(
                (c, a[:-1] if c else a) for c, a in zip(loop, gen.lines(level)))
            assert segs and segs == want_segs and shapes == want_shapes
            assert points.keys() == want_points.keys()
            for key, p in points.items():
                assert p == pytest.approx(want_points[key], abs=1e-12)


# ---------------------------------------------------------------------------------------------
# contourf_image

RED, BLUE = (255, 0, 0, 255), (0, 0, 255, 255)
LUT2 = bytes(RED + BLUE)


def pixels(result):
    rgba, w, h = result
    assert len(rgba) == w * h * 4
    return [[tuple(rgba[(r * w + c) * 4:(r * w + c) * 4 + 4]) for c in range(w)] for r in range(h)]


@pytest.mark.parametrize("values, w, h, edges, lut, up, want", [
    # rows of v = r: data row 0 is the bottom image row; the top edge is inclusive
    ([0, 0, 1, 1], 2, 2, [0, 0.5, 1], LUT2, 1, [[BLUE, BLUE], [RED, RED]]),
    # a value equal to an interior edge falls into the band above it
    ([0.5] * 4, 2, 2, [0, 0.5, 1], LUT2, 0, [[BLUE, BLUE], [BLUE, BLUE]]),
    ([1.0] * 4, 2, 2, [0, 1], LUT2[:4], 0, [[RED, RED], [RED, RED]]),
    ([0.5] * 4, 2, 2, [1, 2], LUT2[:4], 0, [[(0, 0, 0, 0)] * 2] * 2),
    # bilinear: the middle pixel is 0.5 -> second band; a NaN clears the pixels it touches
    ([0, 0, 1, 1], 2, 2, [0, 0.5, 1], list(LUT2), 2,
     [[BLUE] * 3, [BLUE] * 3, [RED] * 3]),
    ([0, 0, 0, NAN, 0, 0], 3, 2, [0, 1], LUT2[:4], 1,
     [[(0, 0, 0, 0), RED, RED], [(0, 0, 0, 0), RED, RED]]),
    # unordered edges: only the consecutive run from edges[1] counts (2 > 1.5 stops it)
    ([1.5] * 4, 2, 2, [0, 2, 1, 3], LUT2 + LUT2, 0, [[RED, RED], [RED, RED]]),
])
def test_contourf_cases(values, w, h, edges, lut, up, want):
    assert pixels(vt.contourf_image(values, w, h, edges, lut, up)) == want


def test_contourf_bands_match_numpy():
    # Upsample 1 samples the grid points themselves; the red byte carries the band index.
    rng = np.random.default_rng(9)
    z = rng.uniform(-1, 1, (13, 17))
    z[3, 4] = np.nan
    lut = bytes(v for b in range(60) for v in (b, 0, 0, 255))
    for edges in [np.sort(rng.uniform(-0.9, 0.9, 61)), np.linspace(-1, 1, 5), [-1.0, 1.0]]:
        rgba, w, h = vt.contourf_image(z.ravel(), 17, 13, list(edges), lut, 1)
        img = np.frombuffer(rgba, np.uint8).reshape(h, w, 4)[::-1]  # data row 0 at the bottom
        band = np.minimum(np.searchsorted(edges[1:], z, side="right"), len(edges) - 2)
        inside = (z >= edges[0]) & (z <= edges[-1])
        # pixel (c, r) also reads grid points c + 1 and r + 1: the NaN at (4, 3) clears four
        clear = np.zeros_like(inside)
        clear[2:4, 3:5] = True
        want_alpha = np.where(inside & ~clear, 255, 0)
        np.testing.assert_array_equal(img[..., 3], want_alpha)
        np.testing.assert_array_equal(img[..., 0][want_alpha == 255], band[want_alpha == 255])


@pytest.mark.parametrize("values, w, h, edges, up, size", [
    ([0.0] * 4, 2, 2, [0, 1], 4, (5, 5)),
    ([0.0] * 4, 2, 2, [0, 1], 0, (2, 2)),
    ([0.0] * 4, 2, 2, [0], 4, (0, 0)),
    ([0.0] * 2, 2, 1, [0, 1], 4, (0, 0)),
])
def test_contourf_sizes(values, w, h, edges, up, size):
    rgba, width, height = vt.contourf_image(values, w, h, edges, LUT2, up)
    assert (width, height) == size and len(rgba) == width * height * 4


def test_contourf_errors():
    # a table too short for a band the field reaches is an error, never an out-of-bounds read
    with pytest.raises(ValueError, match=r"^contourf_image: band_lut has 4 bytes but the field "
                       r"reaches band 1; it needs 4 bytes per band \(at least 8 here\)$"):
        vt.contourf_image([0, 1, 0, 1], 2, 2, [0, 0.5, 1], LUT2[:4], 1)
    # ... but a short table is fine when no pixel needs the missing band
    assert vt.contourf_image([0.0] * 4, 2, 2, [0, 0.5, 1], LUT2[:4], 1)[1:] == (2, 2)
    with pytest.raises(MemoryError, match=r"^contourf_image would allocate 1000001 x 1000001 px "
                       r"\(4000\.0 GB, limit 4 GB\); reduce the resolution or the bin count$"):
        vt.contourf_image([0.0] * 4, 2, 2, [0, 1], LUT2, 10**6)
    # the size is reported exactly even where it passes 64 bits
    with pytest.raises(MemoryError, match=r"^contourf_image would allocate "
                       r"36893488147419103231 x 18446744073709551616 px"):
        vt.contourf_image([0.0] * 6, 3, 2, [0, 1], LUT2, 2**64 - 1)
    with pytest.raises(OverflowError):
        vt.contourf_image([0.0] * 4, 2, 2, [0, 1], [256, 0, 0, 0], 1)


# ---------------------------------------------------------------------------------------------
# 3-D projection

@pytest.mark.parametrize("elev, azim, want", [
    (0, 0, (-0.5, 0.5, -0.5, 0.5)),
    (0, 45, (-math.sqrt(0.5), math.sqrt(0.5), -0.5, 0.5)),
    # straight down or up the right vector falls back to x whatever the azimuth
    (90, 0, (-0.5, 0.5, -0.5, 0.5)),
    (-90, 45, (-0.5, 0.5, -0.5, 0.5)),
])
def test_cube_box_axis_aligned_views(elev, azim, want):
    assert vt.cube_screen_bbox(elev, azim) == pytest.approx(want, abs=1e-12)


def test_cube_box_matches_an_independent_camera():
    for elev, azim in [(30, -60), (12.5, 200), (-45, 10)]:
        box = vt.cube_screen_bbox(elev, azim)
        assert box[0] == pytest.approx(-box[1]) and box[2] == pytest.approx(-box[3])
        # the same camera through numpy: right = z x n, up = n x right
        e, a = np.radians(elev), np.radians(azim)
        n = np.array([np.cos(e) * np.cos(a), np.cos(e) * np.sin(a), np.sin(e)])
        u = np.cross([0, 0, 1], n)
        u /= np.linalg.norm(u)
        v = np.cross(n, u)
        corners = np.array([[x, y, z] for x in (-.5, .5) for y in (-.5, .5) for z in (-.5, .5)])
        sx, sy = corners @ u, corners @ v
        assert box == pytest.approx((sx.min(), sx.max(), sy.min(), sy.max()), abs=1e-12)


def test_cube_box_nan_angle_does_not_crash():
    assert len(vt.cube_screen_bbox(NAN, 0.0)) == 4


def test_project3d():
    ccx, ccy, scx, scy, scale = 100.0, 50.0, 0.1, -0.2, 40.0
    frame = (0.0, 0.0, 10.0, 2.0, -1.0, 4.0, 5.0, 8.0, ccx, ccy, scx, scy, scale)
    # the cube centre, then normalised (0.5, 0, 0) seen from elev 0, azim 0 (x towards the viewer)
    xs, ys, zs = [11.0, 12.0], [1.0, 1.0], [9.0, 9.0]
    dx, dy, depth = vt.project3d(xs, ys, zs, *frame)
    assert dx == pytest.approx([ccx - scale * scx] * 2)
    assert dy == pytest.approx([ccy + scale * scy] * 2)
    assert depth == pytest.approx([0.0, 0.5])
    # y runs to the right, z up (device y down)
    dx, dy, depth = vt.project3d([11.0, 11.0], [3.0, 1.0], [9.0, 13.0], *frame)
    assert dx == pytest.approx([ccx + scale * (0.5 - scx), ccx - scale * scx])
    assert dy == pytest.approx([ccy + scale * scy, ccy - scale * (0.5 - scy)])
    # surplus elements are ignored
    out = vt.project3d([1.0] * 3, [1.0] * 2, [1.0] * 5, *frame)
    assert [len(v) for v in out] == [2, 2, 2]
    # zero spans give infinities or NaN, never a crash
    flat = (0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
    dx, dy, depth = vt.project3d([1.0, 0.0], [1.0, 0.0], [1.0, 0.0], *flat)
    assert not any(math.isfinite(v) for v in dx + dy + depth)


# ---------------------------------------------------------------------------------------------
# Threads

def test_kernels_give_the_same_results_from_many_threads():
    from concurrent.futures import ThreadPoolExecutor
    rng = np.random.default_rng(2)
    z = smooth_field(rng, 60, 70, 5)
    values = rng.normal(0, 1, 200_000)
    calls = [
        lambda: vt.contour_lines(z.ravel(), 70, 60, [-0.3, 0.0, 0.2]),
        lambda: vt.histogram(values, 50),
        lambda: vt.hist2d(values, values[::-1].copy(), 20, 30, -3, 3, -3, 3),
        lambda: vt.gaussian_kde(values[:2000].tolist(), [-1.0, 0.0, 2.5], 0.0),
        lambda: vt.contourf_image(z.ravel(), 70, 60, [-1, 0, 1], bytes(range(8)), 3),
    ]
    want = [f() for f in calls]
    with ThreadPoolExecutor(4) as pool:
        got = list(pool.map(lambda i: calls[i % len(calls)](), range(4 * len(calls))))
    assert got == want * 4
