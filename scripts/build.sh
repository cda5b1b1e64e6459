#!/bin/bash
# Configures and builds into BUILD (default: build/).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" -j"$(nproc)"
