#!/bin/bash
# End to end: EngineDriver's sector scan of the carve image (real files of every shipped format at
# sector offsets, no file system) finds the files' starts with their format ids, and the embedded
# file-system images as partitions of their types: at least 98% of them, each miss listed.
# Usage: engine_driver_carve.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
img="$fixtures/carve_image/carve.img"; manifest="$fixtures/carve_image/manifest.txt"
[ -f "$img" ] && [ -f "$manifest" ] || { echo "FAIL carve fixture missing"; exit 1; }
out=$(mktemp); trap 'rm -f "$out"' EXIT
"$src/tests/wine.sh" "$build/EngineDriver.exe" --scan-only "Z:${img//\//\\}" > "$out" 2>/dev/null
python3 - "$manifest" "$out" <<'PY'
import sys
manifest, out = sys.argv[1:3]
BOOT = {1: "FAT12", 4: "FAT16", 7: "NTFS", 11: "FAT32"}
# A compound document is told apart by its streams; any of its kinds is a right answer for 100.
COMPOUND = {100, 101, 104, 105, 106, 107, 109, 500, 501, 520, 521}
items, partitions, summary = {}, {}, None
for line in open(out, encoding="utf-8"):
    f = line.rstrip("\n").split("\t")
    if f[0] == "partition" and len(f) == 4:
        partitions[int(f[1])] = f[3]
    elif len(f) == 8:
        items.setdefault(int(f[4]), set()).add(int(f[6]))
    elif line.startswith("folders "):
        summary = line.strip()
GOAL = 0.98
misses = []
checked = 0
for line in open(manifest):
    offset, ids, name, size = line.split("\t")
    offset = int(offset)
    allowed = {int(i) for i in ids.split(",")}
    if 100 in allowed:
        allowed |= COMPOUND
    checked += 1
    boot = [BOOT[i] for i in allowed if i in BOOT]
    if boot:
        if partitions.get(offset) != boot[0]:
            misses.append("%s at %d: partition %s expected, got %r" % (name, offset, boot[0], partitions.get(offset)))
        continue
    got = items.get(offset, set())
    if not got & allowed:
        misses.append("%s at %d: format %s expected, found %s" % (name, offset, ids, sorted(got) or "nothing"))
if summary is None or not checked:
    print("FAIL no summary line or an empty manifest"); sys.exit(1)
for m in misses:
    print("miss " + m)
ratio = (checked - len(misses)) / checked
ok = ratio >= GOAL
print("%s: %d of %d files found at their start with their format, %.1f%% (goal %.0f%%; %s)" %
      ("ok  " if ok else "FAIL", checked - len(misses), checked, 100 * ratio, 100 * GOAL, summary))
sys.exit(0 if ok else 1)
PY
