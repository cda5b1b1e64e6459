#!/bin/bash
# Runs the filters sheet's whole-day date tests in time zones east and west of Greenwich: the suite itself runs
# in the machine's zone, usually universal time, where a local day and a universal day are the same.
set -u
build="$1"; src="$2"
export VANTRELL_SOURCE="$src" VANTRELL_SCREENS="$build/screens" VANTRELL_FIXTURES="${VANTRELL_FIXTURES:-$build/fixtures}"
tests='CFiltersViewTest.PickedDays*:CFiltersViewTest.ARecordIsStored*:CFiltersViewTest.UncheckingDate*'
for zone in Asia/Kolkata America/New_York Pacific/Auckland; do
  out=$(cd "$build" && TZ="$zone" "$src/tests/wine.sh" "$build/AppTests.exe" --gtest_color=no --gtest_filter="$tests" 2>&1)
  if ! echo "$out" | grep -q '^\[  PASSED  \] 3 tests'; then
    echo "$out" | grep -v '^fixme'
    echo "FAIL: the date tests in $zone"
    exit 1
  fi
  echo "$zone: passed"
done
