# Sourced by the other scripts: the interpreter and the build folder.
# Debian's interpreter has numpy, pytest and the peers; a pyenv one may come first on PATH.
: "${PYTHON:=/usr/bin/python3}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
: "${BUILD_DIR:=$ROOT/build}"
export PYTHON ROOT BUILD_DIR
