#!/bin/bash
# Installs what is missing, builds, and runs the whole test suite under Wine.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$here/build}"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$build"
cd "$build"
# Tests run side by side (each group in a Wine prefix and on a display of its own).
ctest --output-on-failure --timeout 1800 -j"$(nproc)"
