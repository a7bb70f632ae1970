"""Tick location for many axes: nice_ticks against matplotlib's MaxNLocator with the same steps
and a plain label format."""
import random

from peers import Workload

import _vantrelo_core as vt

_rng = random.Random(9)
INTERVALS = []
for _ in range(2000):
    scale = 10.0 ** _rng.randint(-6, 6)
    lo = _rng.uniform(-1, 1) * scale
    INTERVALS.append((lo, lo + _rng.uniform(0.1, 10) * scale))


def ours():
    for lo, hi in INTERVALS:
        vt.nice_ticks(lo, hi, 7)


def peer():
    from matplotlib.ticker import MaxNLocator
    loc = MaxNLocator(nbins=6, steps=[1, 2, 2.5, 5, 10])
    for lo, hi in INTERVALS:
        [(v, "%g" % v) for v in loc.tick_values(lo, hi)]


WORKLOADS = [
    Workload("nice_ticks 2000 axes", ours, peer, target=10.0),
]
