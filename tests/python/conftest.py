import pathlib
import subprocess
import sys

import pytest

import _vantrelo_core as vt

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def core():
    return vt


def run_isolated(code: str, timeout: float = 120.0) -> subprocess.CompletedProcess:
    """Runs code in a fresh interpreter so that a crash fails one test instead of pytest."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=timeout)
