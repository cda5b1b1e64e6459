#!/bin/bash
# Installs what is missing, builds, and starts Media Vantrell under Wine (in its own Wine prefix).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$build"
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix-run}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
"$here/tests/setup-prefix.sh" "$WINEPREFIX" "$here"
cd "$build"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting on a virtual one."
  exec xvfb-run -a -s "-screen 0 1024x768x24" wine MediaVantrell.exe
fi
exec wine MediaVantrell.exe
