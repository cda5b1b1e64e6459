#!/bin/bash
# End to end: EngineDriver's sector scan of the carve image (real files of every shipped format at
# sector offsets, no file system) finds each file's start with its format id, and each embedded
# file-system image as a partition of its type. Usage: engine_driver_carve.sh BUILD SRC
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
failures = 0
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
            print("FAIL %s at %d: partition %s expected, got %r" % (name, offset, boot[0], partitions.get(offset)))
            failures += 1
        continue
    got = items.get(offset, set())
    if not got & allowed:
        print("FAIL %s at %d: format %s expected, found %s" % (name, offset, ids, sorted(got) or "nothing"))
        failures += 1
if summary is None:
    print("FAIL no summary line"); sys.exit(1)
print("%s: %d of %d files found at their start with their format (%s)" %
      ("ok  " if not failures else "FAIL", checked - failures, checked, summary))
sys.exit(1 if failures else 0)
PY
