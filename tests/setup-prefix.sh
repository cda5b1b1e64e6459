#!/bin/bash
# Makes the private Wine prefix for the tests (once) and imports the shipped signature set into it.
# Further arguments are copies to make of it, one for each group of tests that runs beside the others: the
# first prefix stays as made, the template the end-to-end checks copy for prefixes of their own.
# With "tests" as third argument, windows are left unmanaged: a bare Xvfb has no window manager, so Wine then
# draws the title bars itself (screenshots show them) and does not wait for one when a window is hidden.
set -e
prefix="$1"; src="$2"; purpose="${3:-}"
shift $(( $# < 3 ? $# : 3 ))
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
if [ "$purpose" = tests ]; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  wineserver -w || true
fi
[ -f "$prefix/system.reg" ] || { echo "Wine prefix was not created in $prefix"; exit 1; }
echo "wine prefix ready: $prefix"
for copy in "$@"; do
  rm -rf "$copy"
  cp -a "$prefix" "$copy" || { echo "Wine prefix could not be copied to $copy"; exit 1; }
done
[ $# -eq 0 ] || echo "copies: $*"
