import os
import pathlib
import subprocess
import sys

import pytest

import _vantrelo_core as vt

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def core():
    return vt


# Under `scripts/test --sanitize` the ASan runtime is preloaded into this interpreter. Programs
# the tests start (validators, renderers, browsers) run without it; Python children that import
# the instrumented module get it back through python_env().
ASAN_PRELOAD = os.environ.pop("LD_PRELOAD", None) if os.environ.get("VANTRELO_SANITIZE") else None


def python_env(extra=None) -> dict:
    env = dict(os.environ)
    if ASAN_PRELOAD:
        env["LD_PRELOAD"] = ASAN_PRELOAD
    env.update(extra or {})
    return env


def run_isolated(code: str, timeout: float = 120.0) -> subprocess.CompletedProcess:
    """Runs code in a fresh interpreter so that a crash fails one test instead of pytest."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=timeout, env=python_env())
