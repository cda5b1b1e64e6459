#!/bin/bash
# Soak run of the explorer frame over broken disks: 300 mutated FAT12/16/32 and NTFS fixture images (fixed seeds,
# random writes over their boot sectors, FATs, first folders and MFT records), each analysed, every folder of its
# tree expanded and listed, every file's information dialog and data viewer opened (the CI test does 6 images and
# two files a folder). Prints the run's counts and time and the longest single image; fails on any crash, hang or
# name shown unsafely; each image's line is in build/bench/explore_robustness.log as it ends. The fixtures must exist
# (ctest -R fixtures_setup).
# Usage: bench/explore_robustness.sh BUILD [RUNS (default 300)] [FIRST (default 0: go on from an image where a
# stopped soak ended)]
set -euo pipefail
build=$(cd "${1:?usage: explore_robustness.sh BUILD [RUNS]}" && pwd)
runs="${2:-300}"; first="${3:-0}"
src=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$build/AppTests.exe" ] || { echo "build AppTests first"; exit 1; }
[ -f "$build/fixtures/fat_images/manifest.txt" ] || { echo "make the fixtures first (ctest -R fixtures_setup)"; exit 1; }
# A prefix of its own by default, so that a soak beside the build's own tests never holds their prefix.
export WINEPREFIX="${WINEPREFIX:-$build/bench/wineprefix}"
[ -f "$WINEPREFIX/system.reg" ] || "$src/tests/setup-prefix.sh" "$WINEPREFIX" "$src" tests >/dev/null
log="$build/bench/explore_robustness.log"; mkdir -p "$build/bench"
start=$(date +%s)
status=0
VANTRELL_EXPLORE_RUNS="$runs" VANTRELL_EXPLORE_FIRST="$first" bash "$src/tests/run-wine.sh" "$build" AppTests.exe \
  --gtest_filter='CExploreRobustnessTest.MutatedImages*' > "$log" 2>&1 || status=$?
end=$(date +%s)
grep -E '^explored ' "$log" || { echo "no summary line: see $log"; tail -3 "$log"; }
grep -E 'Failure|FAILED' "$log" | head -20 || true
echo "wall time: $((end - start)) s for images $((first + 1)) to $runs; result: $([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
