"""Packaging: a wheel builds offline with Debian's build tools, and `pip install .` into a virtual
environment gives an importable module with its stubs and the fonts' licences.

The CMake build folder of the test run is reused (VANTRELO_CMAKE_BUILD_DIR), so this checks the
packaging, not a second compile."""
import os
import pathlib
import subprocess
import sys
import zipfile

import pytest

import _vantrelo_core as vt

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(vt.__file__).resolve().parent

pytestmark = pytest.mark.skipif(not (BUILD_DIR / "CMakeCache.txt").exists(),
                                reason="the module under test does not come from a CMake build")


def run(cmd, **kw):
    env = dict(os.environ, VANTRELO_CMAKE_BUILD_DIR=str(BUILD_DIR), PIP_NO_INDEX="1",
               PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.pop("PYTHONPATH", None)
    r = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=600, **kw)
    assert r.returncode == 0, f"{cmd}\n{r.stdout[-3000:]}\n{r.stderr[-3000:]}"
    return r


def test_wheel_holds_module_stubs_and_licences(tmp_path):
    pytest.importorskip("build", reason="scripts/setup installs python3-build")
    run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", str(tmp_path),
         str(ROOT)], cwd=tmp_path)
    [wheel] = tmp_path.glob("vantrelo_core-*.whl")
    names = zipfile.ZipFile(wheel).namelist()
    assert any(n.startswith("_vantrelo_core.cpython-") and n.endswith(".so") for n in names)
    assert "_vantrelo_core.pyi" in names and "_vantrelo_core-stubs/__init__.pyi" in names
    for lic in ("LICENSE-LiberationSans.txt", "LICENSE-DejaVuSans.txt"):
        assert any(n.endswith(".dist-info/" + lic) for n in names), lic


def test_pip_install_into_venv(tmp_path):
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)])
    py = venv / "bin" / "python"
    run([str(py), "-m", "pip", "install", "--no-build-isolation", "--no-deps", str(ROOT)])
    # Outside the source tree, nothing on PYTHONPATH: the installed copy is the one imported.
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    r = run([str(py), "-c", "import _vantrelo_core as vt; print(vt.__file__); "
             "print(len(vt.Scene(20, 10).to_png()))"], cwd=elsewhere)
    path, size = r.stdout.split()
    assert pathlib.Path(path).resolve().is_relative_to(venv.resolve())
    assert int(size) > 0
    # mypy finds the installed stubs (the PEP 561 stub package), with no path of ours given.
    (elsewhere / "use.py").write_text(
        "import _vantrelo_core as vt\n"
        "ticks: list[tuple[float, str]] = vt.nice_ticks(0.0, 1.0)\n"
        "bad: str = vt.measure_text\n", encoding="utf-8")
    r = subprocess.run([str(py), "-m", "mypy", "--strict", "--no-error-summary",
                        "--cache-dir", str(tmp_path / "mypy"), "use.py"],
                       capture_output=True, text=True, cwd=elsewhere, timeout=600,
                       env={k: v for k, v in os.environ.items()
                            if k not in ("PYTHONPATH", "MYPYPATH")})
    assert "use.py:2" not in r.stdout, r.stdout
    assert 'Module has no attribute "measure_text"' in r.stdout, r.stdout
