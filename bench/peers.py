"""Peer comparison: the same workloads through this module and through the tools users run today
(matplotlib, numpy, scipy, contourpy), timed in one run. Prints each pair's medians and ratio.

Workloads live in bench/workloads_*.py; each module defines WORKLOADS, a list of Workload.
Usage: peers.py [--out RESULTS.json] [substring ...]
  substring: run only workloads whose name contains one. --out also writes the rows as JSON
  (bench/chart.py draws them), with the load average at the start and end of the run.
"""
import dataclasses
import gc
import importlib.util
import json
import os
import pathlib
import statistics
import sys
import time
from typing import Callable, Optional


@dataclasses.dataclass
class Workload:
    name: str
    ours: Callable[[], object]
    peer: Callable[[], object]
    target: float                      # required peer/ours ratio
    peer_name: str = "matplotlib"
    repeat: int = 5
    setup: Optional[Callable[[], None]] = None   # run once before timing (data, warm-up)
    note: str = ""


def median_time(fn, repeat):
    fn()  # warm-up: first-use caches, imports
    times = []
    for _ in range(repeat):
        gc.collect()
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def load_workloads():
    here = pathlib.Path(__file__).parent
    out = []
    for path in sorted(here.glob("workloads_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        mod = importlib.util.module_from_spec(spec)
        sys.modules[path.stem] = mod
        spec.loader.exec_module(mod)
        out.extend(mod.WORKLOADS)
    return out


def main(argv):
    args = argv[1:]
    out = None
    if "--out" in args:
        i = args.index("--out")
        out = args[i + 1]
        del args[i:i + 2]
    filters = args
    load_start = os.getloadavg()
    rows = []
    for w in load_workloads():
        if filters and not any(f in w.name for f in filters):
            continue
        if w.setup:
            w.setup()
        ours = median_time(w.ours, w.repeat)
        peer = median_time(w.peer, w.repeat)
        ratio = peer / ours if ours > 0 else float("inf")
        verdict = "ok" if ratio >= w.target else "BELOW TARGET"
        rows.append((w.name, ours, peer, ratio, w.target, verdict, w.peer_name, w.note))
        print(f"{w.name:40s} ours {ours*1e3:10.2f} ms  {w.peer_name} {peer*1e3:10.2f} ms  "
              f"ratio {ratio:7.2f}x (target {w.target:g}x) {verdict} {w.note}", flush=True)
    if out:
        keys = ("name", "ours_s", "peer_s", "ratio", "target", "verdict", "peer", "note")
        doc = {"load_start": load_start, "load_end": os.getloadavg(), "cpus": os.cpu_count(),
               "rows": [dict(zip(keys, r)) for r in rows]}
        pathlib.Path(out).parent.mkdir(parents=True, exist_ok=True)
        pathlib.Path(out).write_text(json.dumps(doc, indent=1) + "\n", encoding="utf-8")
        print(f"peers: results in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
