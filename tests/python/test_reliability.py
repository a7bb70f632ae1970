"""Threads, determinism and the pool's thread limit, each run in a fresh interpreter so that a
crash or a deadlock fails one test instead of the session."""
import json
import os
import pathlib
import subprocess
import sys

from conftest import python_env

HERE = pathlib.Path(__file__).resolve().parent


def run_script(args, env_extra=None, timeout=600):
    env = python_env(env_extra)
    env["PYTHONPATH"] = os.pathsep.join(p for p in [str(HERE), *sys.path] if p)
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, env=env,
                          timeout=timeout)


def test_eight_threads_export_mutate_and_compute_without_crash_deadlock_or_drift():
    seconds = float(os.environ.get("VANTRELO_STRESS_SECONDS", "3"))
    # A deadlock shows as the time-out: the threads stop themselves after `seconds`.
    r = run_script([str(HERE / "stress_workload.py"), "--seconds", str(seconds)],
                   timeout=seconds + 300)
    assert r.returncode == 0, r.stderr[-3000:]
    stats = json.loads(r.stdout.splitlines()[-1])
    assert stats["failures"] == []
    assert stats["threads"] == 8
    assert stats["compared"] > 0


DIGESTS = """
import hashlib, json, sys
import _vantrelo_core as vt
import stress_workload as w
scenes = [w.build_scene(i) for i in range(3)]
out = {}
for i, s in enumerate(scenes):
    out[f"png{i}"] = s.to_png(dpi=w.DPI)
    out[f"png_t{i}"] = s.to_png(dpi=150.0, transparent=True)
    out[f"svg{i}"] = s.to_svg(dpi=w.DPI).encode()
    out[f"pdf{i}"] = s.to_pdf(tagged=True, title="t", dpi=w.DPI)
out["gif"] = vt.scenes_to_gif(scenes, 1.0, 10)
out["apng"] = vt.scenes_to_apng(scenes, w.DPI, 1, 10)
for name, f in w.kernel_calls().items():
    out[name] = repr(f()).encode()
print(json.dumps({k: hashlib.sha256(v).hexdigest() for k, v in out.items()}))
"""


def test_same_bytes_across_runs_and_with_one_thread_or_all():
    def digests(threads=None):
        env = {"VANTRELO_NUM_THREADS": threads} if threads else {}
        r = run_script(["-c", DIGESTS], env_extra=env)
        assert r.returncode == 0, r.stderr[-3000:]
        return json.loads(r.stdout.splitlines()[-1])

    first = digests()
    assert digests() == first
    single = digests("1")
    assert {k for k in first if first[k] != single[k]} == set()
    # An unusable value leaves the default pool.
    assert digests("lots") == first
