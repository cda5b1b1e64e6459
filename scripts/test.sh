#!/bin/bash
# Installs what is missing, builds, and runs the whole test suite under Wine.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$here/build}"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$build"
cd "$build"
ctest --output-on-failure --timeout 1800
