"""Builds the extension module with the project's CMake build and installs it with its stubs.

Environment:
  VANTRELO_CMAKE_BUILD_DIR  build in (or reuse) this CMake build folder instead of a private one;
                            the tests point it at the folder scripts/build fills, so packaging
                            costs no second compile.
  CMAKE_BUILD_PARALLEL_LEVEL, CMAKE_CXX_COMPILER_LAUNCHER  honoured by CMake as usual.
"""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
STUB = ROOT / "python" / "_vantrelo_core.pyi"


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    # The stub goes beside the module (editors, pyright) and as a PEP 561 stub-only package
    # (mypy reads only that form for a single-module distribution). The build_py step would be
    # the usual place, but setuptools skips it in a distribution without Python modules.
    def run(self):
        super().run()
        for rel in self.stub_paths():
            dest = pathlib.Path(self.build_lib) / rel
            dest.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(STUB, dest)

    @staticmethod
    def stub_paths():
        return ["_vantrelo_core.pyi", "_vantrelo_core-stubs/__init__.pyi"]

    def get_outputs(self):
        return super().get_outputs() + [str(pathlib.Path(self.build_lib) / rel)
                                        for rel in self.stub_paths()]

    def build_extension(self, ext):
        build_dir = os.environ.get("VANTRELO_CMAKE_BUILD_DIR")
        if build_dir:
            build_dir = pathlib.Path(build_dir).resolve()
        else:
            build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        if not (build_dir / "CMakeCache.txt").exists():
            # The module alone: test and benchmark programs need packages an install does not.
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                            "-DCMAKE_BUILD_TYPE=Release", f"-DPython3_EXECUTABLE={sys.executable}",
                            "-DVANTRELO_TESTS=OFF", "-DVANTRELO_BENCH=OFF"], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_vantrelo_core"],
                       check=True)
        built = build_dir / self.get_ext_filename(ext.name)
        if not built.exists():
            sys.exit(f"setup.py: CMake did not produce {built.name} in {build_dir} "
                     "(is it configured for this interpreter?)")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    ext_modules=[CMakeExtension("_vantrelo_core")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build/setuptools"}},
)
