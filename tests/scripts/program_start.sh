#!/bin/bash
# Starts MediaVantrell.exe on a virtual display and checks that its main window appears with the product
# title and that the first start stored the settings block.
set -u
build="$1"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
export WINEPREFIX="$build/wineprefix-start"
rm -rf "$WINEPREFIX"
cp -a "$build/wineprefix" "$WINEPREFIX"
wine reg delete 'HKCU\Software\Vantrell\Media\1.0' /v Settings /f >/dev/null 2>&1

display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
sleep 1
(cd "$build" && DISPLAY="$display" wine MediaVantrell.exe >/dev/null 2>&1 &)

found=""
for _ in $(seq 1 60); do
  if DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Media Vantrell"'; then found=1; break; fi
  sleep 0.5
done
if [ -z "$found" ]; then echo "FAIL: no window titled Media Vantrell appeared"; exit 1; fi
echo "main window: $(DISPLAY="$display" xwininfo -root -tree | grep '"Media Vantrell"' | head -1 | sed 's/^ *//')"

size=$(wine reg query 'HKCU\Software\Vantrell\Media\1.0' /v Settings 2>/dev/null | grep -o 'REG_BINARY *[0-9A-F]*' | awk '{print length($2)/2}')
if [ "$size" != "95608" ]; then echo "FAIL: stored Settings is ${size:-missing} bytes, not 95608"; exit 1; fi
echo "settings stored: $size bytes"
