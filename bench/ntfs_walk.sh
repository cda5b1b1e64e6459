#!/bin/bash
# NTFS walk benchmark: an NTFS image with 100,000 files (mkntfs, filled through an ntfs-3g mount;
# kept between runs), walked by the engine (bench program ntfs_walk.exe under Wine) and listed by
# The Sleuth Kit's fls -r -p on the same image. Both read it from the page cache.
# Usage: bench/ntfs_walk.sh BUILD [FILES (default 100000)]
set -euo pipefail
build=$(cd "${1:?usage: ntfs_walk.sh BUILD [FILES]}" && pwd)
files="${2:-100000}"
src=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$build/ntfs_walk.exe" ] || { echo "build the ntfs_walk target first"; exit 1; }
[ -f "$WINEPREFIX/system.reg" ] || "$src/tests/setup-prefix.sh" "$WINEPREFIX" "$src" >/dev/null

work="$build/bench"; mkdir -p "$work"
img="$work/ntfs_${files}_files.img"
if [ ! -f "$img" ]; then
  mnt=$(mktemp -d)
  trap 'mountpoint -q "$mnt" && umount "$mnt"; rmdir "$mnt"' EXIT
  truncate -s 1G "$img.tmp"
  mkntfs -q -F -Q -c 4096 "$img.tmp" > /dev/null 2>&1
  ntfs-3g "$img.tmp" "$mnt"
  # A thousand files per folder; every tenth holds a few KiB so not all data is resident.
  python3 - "$mnt" "$files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, "dir_%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file_%06d.txt" % i), "wb") as f:
        f.write(b"x" * (5000 if i % 10 == 0 else 40))
PY
  umount "$mnt"
  mv "$img.tmp" "$img"
fi
cat "$img" > /dev/null

start=$(date +%s%N)
listed=$(fls -r -p "$img" | wc -l)
end=$(date +%s%N)
fls_ms=$(( (end - start) / 1000000 ))

ours=$(wine "$build/ntfs_walk.exe" "$(winepath -w "$img")" 3 | tr -d '\r')
echo "$ours"
echo "fls -r -p: $listed lines in $fls_ms ms"
