#!/bin/bash
# End to end: EngineDriver --image of a 10,000-sector source writes an identical 5,120,000-byte
# file and reports it done with no unreadable sectors; the source is left as it was.
# Usage: recover_image.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
status=0
winpath() { echo "Z:${1//\//\\}"; }

# A FAT16 volume with files in it, and bytes in every sector that mkfs left blank, so that a
# sector copied to the wrong place or left out shows.
python3 - "$work/source.img" <<'PY'
import random, sys
r = random.Random(10000)
with open(sys.argv[1], "wb") as f:
    f.write(bytes(r.getrandbits(8) for _ in range(10000 * 512)))
PY
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
  mkfs.fat -F 16 -s 1 -n IMAGED "$work/source.img" 5000 > /dev/null
  head -c 300000 /dev/urandom > "$work/file.bin"
  MTOOLS_SKIP_CHECK=1 mcopy -i "$work/source.img" "$work/file.bin" ::/FILE.BIN
fi
sha_before=$(sha256sum < "$work/source.img")
mkdir -p "$work/out"
"$src/tests/wine.sh" "$build/EngineDriver.exe" --fs-only --image "$(winpath "$work/out/copy.dsk")" \
  "$(winpath "$work/source.img")" > "$work/driver.out" 2>/dev/null || true
size=$(stat -c %s "$work/out/copy.dsk" 2>/dev/null || echo missing)
if [ "$size" != 5120000 ]; then
  echo "FAIL image: size $size, not 5120000"; status=1
elif ! cmp -s "$work/source.img" "$work/out/copy.dsk"; then
  echo "FAIL image: bytes differ from the source"; cmp "$work/source.img" "$work/out/copy.dsk" | head -1; status=1
elif ! grep -q '^image done 5120000 bad_sectors 0' "$work/driver.out"; then
  echo "FAIL image: no done line: $(grep '^image' "$work/driver.out" || echo none)"; status=1
else
  echo "ok   image: 10,000 sectors copied into an identical 5,120,000-byte file"
fi
if [ "$(sha256sum < "$work/source.img")" != "$sha_before" ]; then echo "FAIL the source changed"; status=1; fi
exit $status
