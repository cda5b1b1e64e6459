#!/bin/bash
# Runs a Windows test program under Wine in the build's private prefix, with a virtual display when
# there is none. Used as CMake's cross-compiling emulator.
set -e
exe="$1"; shift
build=$(cd "$(dirname "$exe")" && pwd)
while [ ! -f "$build/CMakeCache.txt" ] && [ "$build" != "/" ]; do build=$(dirname "$build"); done
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32
# Under CTest each group of tests has a display of its own (tests/displays.sh).
if [ -n "${VANTRELL_DISPLAY_FILE:-}" ]; then
  [ -s "$VANTRELL_DISPLAY_FILE" ] || { echo "FAIL: no virtual display in $VANTRELL_DISPLAY_FILE" >&2; exit 1; }
  export DISPLAY=":$(tr -d '\n' < "$VANTRELL_DISPLAY_FILE")"
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" wine "$exe" "$@"
fi
exec wine "$exe" "$@"
