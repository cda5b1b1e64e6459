#!/bin/bash
# Makes the private Wine prefix for the tests (once) and imports the shipped signature set into it.
set -e
prefix="$1"; src="$2"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
if [ -f "$src/resources/Signatures.reg" ]; then
  wine regedit /S "$(winepath -w "$src/resources/Signatures.reg" 2>/dev/null)" >/dev/null 2>&1 || true
  wineserver -w || true
fi
[ -f "$prefix/system.reg" ] || { echo "Wine prefix was not created in $prefix"; exit 1; }
echo "wine prefix ready: $prefix"
