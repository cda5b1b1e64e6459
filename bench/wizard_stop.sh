#!/bin/bash
# Benchmark of Stop in the wizards: each pass of the nine-step wizard stopped on its page, and the four-step wizard's
# file-system pass skipped and its sector scan stopped, each in the middle of the pass on a drive whose reads take
# 400 ms; prints the window thread's longest stall from the click until the pass has ended (the LINE rows). The
# measurements run through the window test harness (disabled tests that CI never runs). The fixtures must exist
# (ctest -R fixtures_setup).
# Usage: bench/wizard_stop.sh BUILD
set -euo pipefail
build=$(cd "${1:?usage: wizard_stop.sh BUILD}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$build/AppTests.exe" ] || { echo "build AppTests first"; exit 1; }
[ -f "$build/fixtures/fat_images/manifest.txt" ] || { echo "make the fixtures first (ctest -R fixtures_setup)"; exit 1; }
# A prefix of its own, so that the benchmark beside the build's own tests never holds their prefix.
export WINEPREFIX="${WINEPREFIX:-$build/bench/wineprefix_wizards}"
[ -f "$WINEPREFIX/system.reg" ] || "$src/tests/setup-prefix.sh" "$WINEPREFIX" "$src" tests >/dev/null
mkdir -p "$build/bench"
log="$build/bench/wizard_stop.log"
status=0
bash "$src/tests/run-wine.sh" "$build" AppTests.exe --gtest_also_run_disabled_tests \
  --gtest_filter='*StopOnEachPassPageBenchmark:*SkipAndStopInThePassesBenchmark' > "$log" 2>&1 || status=$?
grep -E '^LINE ' "$log" || true
[ "$(grep -c '^LINE ' "$log")" -eq 4 ] || { echo "FAIL: not every pass was measured: see $log"; tail -5 "$log"; status=1; }
grep -E 'Failure|FAILED' "$log" | head -10 || true
exit $status
