#!/bin/bash
# Runs one test executable of a build folder by hand: tests/run-wine.sh BUILD EngineTests.exe [gtest args]
build=$(cd "$1" && pwd); exe="$2"; shift 2
export VANTRELL_FIXTURES="$build/fixtures" VANTRELL_SOURCE="$(cd "$(dirname "$0")/.." && pwd)" VANTRELL_SCREENS="$build/screens"
exec "$(dirname "$0")/wine.sh" "$build/$exe" "$@"
