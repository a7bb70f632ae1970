"""Peak resident memory of W1 in a fresh process per side: `memory_w1.py ours|peer`.

Without an argument, runs both sides under GNU time -v (whole-process maximum resident size)
and prints them with their ratio.
"""
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent


def run_side(side):
    sys.path.insert(0, str(HERE))
    import workloads_data as w
    w.setup_walk()
    (w.ours_w1 if side == "ours" else w.peer_w1)()


def measure(side):
    r = subprocess.run(["/usr/bin/time", "-v", sys.executable, __file__, side],
                       capture_output=True, text=True, check=True)
    kb = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    return int(kb.group(1)) / 1024


def main():
    if len(sys.argv) > 1:
        run_side(sys.argv[1])
        return
    ours, peer = measure("ours"), measure("peer")
    verdict = "ok" if ours <= peer else "ABOVE PEER"
    print(f"{'W1 peak RSS':40s} ours {ours:10.1f} MB  matplotlib {peer:10.1f} MB  "
          f"ratio {peer / ours:7.2f}x (target >= 1x) {verdict}")


if __name__ == "__main__":
    main()
