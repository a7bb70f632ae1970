"""nice_ticks, solve_layout and the Rect / AxesLayout / Layout classes.

Expected ticks and rectangles are worked by hand from the figure sizes and band sizes."""
import math

import pytest

from conftest import run_isolated

INF = math.inf
NAN = math.nan


def pairs(values, labels):
    return list(zip(values, labels))


TICK_CASES = [
    # (args, expected (value, label) pairs)
    ((0, 1), pairs([0.0, 0.2, 0.4, 0.6, 0.8, 1.0], ["0.0", "0.2", "0.4", "0.6", "0.8", "1.0"])),
    ((1, 0), pairs([0.0, 0.2, 0.4, 0.6, 0.8, 1.0], ["0.0", "0.2", "0.4", "0.6", "0.8", "1.0"])),
    ((0, 100), pairs([0.0, 20.0, 40.0, 60.0, 80.0, 100.0], ["0", "20", "40", "60", "80", "100"])),
    ((0, 2.5), pairs([0.0, 0.5, 1.0, 1.5, 2.0, 2.5], ["0.0", "0.5", "1.0", "1.5", "2.0", "2.5"])),
    ((-5.5, 7.25), pairs([-5.0, -2.5, 0.0, 2.5, 5.0], ["-5.0", "-2.5", "0.0", "2.5", "5.0"])),
    # The nearest doubles, not 0.11000000000000001: compared with == below.
    ((0.1, 0.15), pairs([0.1, 0.11, 0.12, 0.13, 0.14, 0.15],
                        ["0.10", "0.11", "0.12", "0.13", "0.14", "0.15"])),
    ((0, 1e-5), pairs([0.0, 2e-6, 4e-6, 6e-6, 8e-6, 1e-5],
                      ["0.000000", "0.000002", "0.000004", "0.000006", "0.000008", "0.000010"])),
    ((1e6, 5e6), pairs([1e6, 2e6, 3e6, 4e6, 5e6],
                       ["1000000", "2000000", "3000000", "4000000", "5000000"])),
    ((-1, 1), pairs([-1.0, -0.5, 0.0, 0.5, 1.0], ["-1.0", "-0.5", "0.0", "0.5", "1.0"])),
    # Degenerate intervals and bare bounds show the value as written.
    ((3, 3), [(3.0, "3")]),
    ((0.25, 0.25), [(0.25, "0.25")]),
    ((-0.0, -0.0), [(0.0, "0")]),
    ((0.2, 0.9, 2), [(0.2, "0.2"), (0.9, "0.9")]),
    ((0.2, 3.0, 2), [(0.2, "0.2"), (3.0, "3.0")]),
    # Small targets: 0, 1 and 2 all mean 2.
    ((0, 0.7, 3), [(0.0, "0.0"), (0.5, "0.5")]),
    ((0, 1, 0), [(0.0, "0"), (1.0, "1")]),
    ((0, 1, 1), [(0.0, "0"), (1.0, "1")]),
    ((0, 1, 2), [(0.0, "0"), (1.0, "1")]),
    ((0, 1, 3), [(0.0, "0.0"), (0.5, "0.5"), (1.0, "1.0")]),
    # Non-finite bounds: one tick at the lower bound of the ordering rule.
    ((NAN, 3), [(3.0, "3")]),
    ((-INF, 5), [(-INF, "-inf")]),
    ((0, INF), [(0.0, "0")]),
    ((INF, INF), [(INF, "inf")]),
]


@pytest.mark.parametrize("args,want", TICK_CASES, ids=[repr(c[0]) for c in TICK_CASES])
def test_nice_ticks_table(core, args, want):
    got = core.nice_ticks(*args)
    assert [label for _, label in got] == [label for _, label in want]
    assert [v for v, _ in got] == [v for v, _ in want]
    for v, label in got:
        assert type(v) is float and type(label) is str
        if v == 0:
            assert math.copysign(1.0, v) == 1.0  # never -0.0


def test_nice_ticks_nan_upper_bound_gives_one_nan_tick(core):
    for args in [(3, NAN), (NAN, NAN)]:
        [(v, label)] = core.nice_ticks(*args)
        assert math.isnan(v) and label == "NaN"


def test_nice_ticks_narrow_interval_far_from_zero_keeps_distinct_ticks(core):
    # Rounding 1e11 + 0.2 k to 12 significant digits would merge the ticks in threes.
    got = core.nice_ticks(1e11, 1e11 + 1)
    assert [label for _, label in got] == [
        "100000000000.0", "100000000000.2", "100000000000.4",
        "100000000000.6", "100000000000.8", "100000000001.0"]
    for (v, label) in got:
        assert abs(v - float(label)) <= 2e-5  # an ulp of 1e11 is 1.5e-5
    assert all(a[0] < b[0] for a, b in zip(got, got[1:]))


def test_nice_ticks_runaway_inputs_return_bounded_lists():
    # Each of these once looped for ever (indices past 2^53) or asked for astronomically many
    # ticks; a hang shows as the subprocess timing out.
    code = """
import _vantrelo_core as vt
cases = [(1.0, 1.0000000000000002, 7), (1e17, 1e17 + 64, 7), (5e-324, 1e-323, 7),
         (-1e308, 1e308, 7), (-1.7976931348623157e308, 1.7976931348623157e308, 7),
         (0, 1, 10**12), (0, 1, 2**64 - 1)]
print([len(vt.nice_ticks(*c)) for c in cases])
print(vt.nice_ticks(1.0, 1.0000000000000002))
print(vt.nice_ticks(1e17, 1e17 + 64))
"""
    r = run_isolated(code, timeout=60)
    assert r.returncode == 0, r.stderr
    lens, near_one, near_1e17 = r.stdout.splitlines()
    counts = eval(lens)
    assert counts[:5] == [2, 2, 2, 2, 2]
    assert all(n <= 100001 for n in counts[5:])
    assert near_one == "[(1.0, '1.0000000000000000'), (1.0000000000000002, '1.0000000000000002')]"
    assert near_1e17 == "[(1e+17, '100000000000000000'), (1.0000000000000006e+17, '100000000000000060')]"


@pytest.mark.parametrize("kwargs,exc,message", [
    (dict(vmin=0, vmax=1, max_ticks=-1), OverflowError,
     "out of range integral type conversion attempted"),
    (dict(vmin=0, vmax=1, max_ticks=7.0), TypeError, "argument 'max_ticks': "),
    (dict(vmin="0", vmax=1), TypeError, "argument 'vmin': "),
    (dict(vmin=0), TypeError, "nice_ticks() missing 1 required positional argument: 'vmax'"),
])
def test_nice_ticks_argument_errors(core, kwargs, exc, message):
    with pytest.raises(exc) as e:
        core.nice_ticks(**kwargs)
    assert str(e.value).startswith(message)


# ---------------------------------------------------------------------------------------------
# solve_layout

ZERO = (0.0,) * 9


def bands(title_h=0, xlabel_h=0, ylabel_w=0, x_tick_h=0, y_tick_w=0, cbar_w=0, cbar_h=0,
          y_tick_min_w=0, right_w=0):
    return (title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w, cbar_h, y_tick_min_w,
            right_w)


def xywh(r):
    return (r.x, r.y, r.w, r.h)


def test_single_cell_400x300(core):
    lay = core.solve_layout(400, 300, 1, 1, [ZERO])
    [a] = lay.axes
    assert xywh(a.cell) == xywh(a.plot) == (5, 5, 390, 290)
    assert xywh(a.title) == (5, 5, 390, 0)
    assert xywh(a.ylabel) == (5, 5, 0, 290)
    assert xywh(a.cbar) == (395, 5, 0, 290)
    assert xywh(lay.suptitle) == (5, 5, 390, 0)
    assert xywh(lay.legend) == (395, 5, 0, 290)


# (solve_layout kwargs, {axes index: {rect name: (x, y, w, h)}}); 400 x 300 unless given.
LAYOUT_CASES = {
    "2x2 hspace": (
        dict(width=220, height=220, nrows=2, ncols=2, hspace=10),
        {0: {"cell": (5, 5, 105, 100)}, 2: {"cell": (5, 115, 105, 100)},
         3: {"cell": (110, 115, 105, 100)}}),
    "height ratios 1:3": (
        dict(height=210, nrows=2, ncols=1, height_ratios=[1, 3]),
        {0: {"cell": (5, 5, 390, 50)}, 1: {"cell": (5, 55, 390, 150)}}),
    "height ratio zero falls back": (
        dict(height=210, nrows=2, ncols=1, height_ratios=[1, 0]),
        {0: {"cell": (5, 5, 390, 100)}, 1: {"cell": (5, 105, 390, 100)}}),
    "height ratios of wrong length fall back": (
        dict(height=210, nrows=2, ncols=1, height_ratios=[1, 2, 3]),
        {1: {"cell": (5, 105, 390, 100)}}),
    "non-finite ratio falls back": (
        dict(width=210, nrows=1, ncols=2, width_ratios=[1, math.inf]),
        {1: {"cell": (105, 5, 100, 290)}}),
    "ratios whose sum overflows keep their proportions": (
        dict(width=210, nrows=1, ncols=2, width_ratios=[1.5e308, 0.5e308]),
        {0: {"cell": (5, 5, 150, 290)}, 1: {"cell": (155, 5, 50, 290)}}),
    "NaN width clamps to zero": (
        dict(width=math.nan),
        {0: {"cell": (5, 5, 0, 290), "plot": (5, 5, 0, 290)}}),
    "width ratios with wspace": (
        dict(width=300, nrows=1, ncols=2, wspace=20, width_ratios=[2, 1]),
        {0: {"cell": (5, 5, 180, 290)}, 1: {"cell": (205, 5, 90, 290)}}),
    "0x0 grid is one axes": (
        dict(nrows=0, ncols=0),
        {0: {"cell": (5, 5, 390, 290), "plot": (5, 5, 390, 290)}}),
    "y_tick_min_w moves the plot, not the tick band": (
        dict(cells=[bands(ylabel_w=10, y_tick_w=20, y_tick_min_w=35)]),
        {0: {"plot": (50, 5, 345, 290), "y_tick": (15, 5, 20, 290), "ylabel": (5, 5, 10, 290)}}),
    "horizontal colorbar below the x-label band": (
        dict(cells=[bands(xlabel_h=8, x_tick_h=6, cbar_h=12)]),
        {0: {"plot": (5, 5, 390, 264), "x_tick": (5, 269, 390, 6), "xlabel": (5, 275, 390, 8),
             "cbar": (5, 283, 390, 12)}}),
    "vertical colorbar at the cell's right edge": (
        dict(cells=[bands(cbar_w=15, right_w=7)]),
        {0: {"plot": (5, 5, 368, 290), "cbar": (380, 5, 15, 290)}}),
    "both colorbars: horizontal reported, both shrink the plot": (
        dict(cells=[bands(cbar_w=15, cbar_h=12)]),
        {0: {"plot": (5, 5, 375, 278), "cbar": (5, 283, 375, 12)}}),
    "title, suptitle and legend": (
        dict(cells=[bands(title_h=10)], suptitle_h=20, legend_w=50),
        {0: {"cell": (5, 25, 340, 270), "title": (5, 25, 340, 10), "plot": (5, 35, 340, 260)}}),
    "span covering the whole grid and its gaps": (
        dict(nrows=2, ncols=2, hspace=10, wspace=20, spans=[(0, 0, 2, 2)]),
        {0: {"cell": (5, 5, 390, 290)}}),
    "span far outside is clamped to the last cell": (
        dict(nrows=2, ncols=2, hspace=10, wspace=20, spans=[(5, 5, 0, 0), (1, 0, 5, 1)]),
        {0: {"cell": (210, 155, 185, 140)}, 1: {"cell": (5, 155, 185, 140)}}),
    "oversized bands give a zero plot": (
        dict(cells=[bands(title_h=200, xlabel_h=200, ylabel_w=50, y_tick_w=30, cbar_w=400)]),
        {0: {"plot": (85, 205, 0, 0), "x_tick": (85, 205, 0, 0), "y_tick": (55, 205, 30, 0)}}),
    "negative bands enter unchanged": (
        dict(cells=[bands(title_h=-10)]),
        {0: {"plot": (5, -5, 390, 300), "title": (5, 5, 390, -10)}}),
    "missing cells have zero bands, surplus cells are ignored": (
        dict(nrows=1, ncols=2, width=210, cells=[bands(title_h=10)]),
        {0: {"plot": (5, 15, 100, 280)}, 1: {"plot": (105, 5, 100, 290)}}),
}


@pytest.mark.parametrize("name", list(LAYOUT_CASES))
def test_layout_table(core, name):
    kwargs, want = LAYOUT_CASES[name]
    kwargs = dict(dict(width=400, height=300, nrows=1, ncols=1, cells=[]), **kwargs)
    lay = core.solve_layout(**kwargs)
    for index, rects in want.items():
        for rect_name, expected in rects.items():
            got = xywh(getattr(lay.axes[index], rect_name))
            assert got == pytest.approx(expected), (index, rect_name)


def test_layout_axes_count(core):
    assert len(core.solve_layout(400, 300, 2, 3, []).axes) == 6
    assert len(core.solve_layout(400, 300, 2, 3, [ZERO] * 10).axes) == 6
    assert len(core.solve_layout(400, 300, 2, 3, [], spans=[]).axes) == 0
    assert len(core.solve_layout(400, 300, 2, 3, [], spans=[(0, 0, 1, 1)] * 4).axes) == 4


@pytest.mark.parametrize("kwargs,exc,message", [
    (dict(cells=[(0.0,) * 7]), ValueError, "expected tuple of length 9, but got tuple of length 7"),
    (dict(cells=[[0.0] * 9]), TypeError, "argument 'cells': 'list' object is not an instance of 'tuple'"),
    (dict(cells="abc"), TypeError, "argument 'cells': "),
    (dict(cells=5), TypeError, "argument 'cells': 'int' object is not an instance of 'Sequence'"),
    (dict(cells=[ZERO], spans=[(0, 0, 1)]), ValueError,
     "expected tuple of length 4, but got tuple of length 3"),
    (dict(cells=[ZERO], spans=[(0, -1, 1, 1)]), OverflowError,
     "out of range integral type conversion attempted"),
    (dict(cells=[ZERO], spans=[(0, 0.5, 1, 1)]), TypeError, "argument 'spans': "),
    (dict(cells=[ZERO], width_ratios=["a"]), TypeError, "argument 'width_ratios': "),
    (dict(cells=[ZERO], hspace=None), TypeError, "argument 'hspace': "),
    (dict(cells=[ZERO], nrows=-1), OverflowError, "out of range integral type conversion attempted"),
])
def test_layout_argument_errors(core, kwargs, exc, message):
    kwargs = dict(dict(width=400, height=300, nrows=1, ncols=1), **kwargs)
    with pytest.raises(exc) as e:
        core.solve_layout(**kwargs)
    assert str(e.value).startswith(message)


@pytest.mark.parametrize("nrows,ncols,spans,what", [
    (10**12, 10**12, None, "a grid of 1000000000000x1000000000000 axes"),
    (10**12, 1, [(0, 0, 1, 1)], "a grid of 1000000000000x1 axes"),
    (1, 2**64 - 1, [], "a grid of 1x18446744073709551615 axes"),
])
def test_layout_huge_grid_is_a_memory_error(core, nrows, ncols, spans, what):
    with pytest.raises(MemoryError) as e:
        core.solve_layout(400, 300, nrows, ncols, [], spans=spans)
    msg = str(e.value)
    assert msg.startswith("solve_layout would allocate " + what + " (")
    assert msg.endswith(" GB, limit 4 GB); reduce the resolution or the bin count")


# ---------------------------------------------------------------------------------------------
# The result classes


def test_rect_repr_and_edges(core):
    lay = core.solve_layout(110.25, 300, 1, 1, [ZERO], suptitle_h=7.5)
    title = lay.axes[0].title
    assert repr(title) == "Rect(x=5.00, y=12.50, w=100.25, h=0.00)"
    cell = lay.axes[0].cell
    assert (cell.x1, cell.y1) == (105.25, 300 - 5)
    # Two decimals from the exact binary value: 0.125 is a tie and goes to even.
    sup = core.solve_layout(10, 10, 1, 1, [], outer_margin=0.125, suptitle_h=2 / 3).suptitle
    assert repr(sup) == "Rect(x=0.12, y=0.12, w=9.75, h=0.67)"


def test_classes_have_no_constructor_and_are_immutable(core):
    lay = core.solve_layout(400, 300, 1, 1, [ZERO])
    axes = lay.axes[0]
    for cls in (core.Rect, core.AxesLayout, core.Layout):
        with pytest.raises(TypeError, match="cannot create"):
            cls()
    for obj, attr in [(axes.cell, "x"), (axes.cell, "x1"), (axes, "plot"), (lay, "axes"),
                      (lay, "legend")]:
        with pytest.raises(AttributeError):
            setattr(obj, attr, 1)
    with pytest.raises(TypeError):
        core.Rect.x = 1


def test_getters_return_copies(core):
    lay = core.solve_layout(400, 300, 1, 2, [ZERO])
    assert lay.axes is not lay.axes
    assert lay.axes[0] is not lay.axes[0]
    assert lay.axes[1].cell is not lay.axes[1].cell
    lay.axes.clear()
    assert len(lay.axes) == 2


def test_surface(core):
    assert core.__all__[:4] == ["Scene", "Rect", "AxesLayout", "Layout"]
    assert core.__all__.index("nice_ticks") < core.__all__.index("solve_layout")
    assert core.Rect.__doc__ == "An axis-aligned rectangle `(x, y, w, h)` returned by [`solve_layout`]."
    assert core.AxesLayout.__doc__ == "Computed rectangles for one axes."
    assert core.Layout.__doc__ == "The full solved figure layout."
    assert core.nice_ticks.__text_signature__ == "(vmin, vmax, max_ticks=7)"
    assert core.solve_layout.__text_signature__ == (
        "(width, height, nrows, ncols, cells, outer_margin=5.0, hspace=0.0, wspace=0.0, "
        "suptitle_h=0.0, legend_w=0.0, spans=None, width_ratios=None, height_ratios=None)")
