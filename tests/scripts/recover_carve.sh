#!/bin/bash
# End to end: EngineDriver --scan-only --recover on the carve image (real files of every shipped
# format at sector offsets, no file system) brings back each file that another find follows, or
# whose format has a size rule, with the original file as its prefix (a find inside a file, such as
# an embedded picture, ends it there). Usage: recover_carve.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
img="$fixtures/carve_image/carve.img"; manifest="$fixtures/carve_image/manifest.txt"
[ -f "$img" ] && [ -f "$manifest" ] || { echo "FAIL carve fixture missing"; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$src/tests/wine.sh" "$build/EngineDriver.exe" --scan-only --recover "Z:${work//\//\\}\\out" "Z:${img//\//\\}" \
  > "$work/driver.out" 2>/dev/null
python3 - "$img" "$manifest" "$work/driver.out" "$work/out" <<'PY'
import os, re, sys
img, manifest, out, folder = sys.argv[1:5]
BOOT = {1, 4, 7, 11}
# Scan finds are named <kind>_<start offset>.<ext> (with " (n)" when a name repeats).
recovered = {}
for root, dirs, files in os.walk(folder):
    for f in files:
        m = re.search(r"_(\d+)(?: \(\d+\))?(\.[^.]*)?$", f)
        if m:
            recovered.setdefault(int(m.group(1)), []).append(os.path.join(root, f))
finds = set()
for line in open(out, encoding="utf-8", errors="replace"):
    f = line.rstrip("\n").split("\t")
    if len(f) == 8 and f[1] == "file" and f[3] == "scan":
        finds.add(int(f[4]))
data = open(img, "rb").read()
failures, checked, last = [], 0, max(finds) if finds else -1
for line in open(manifest):
    offset, ids, name, size = line.rstrip("\n").split("\t")
    offset, size = int(offset), int(size)
    if {int(i) for i in ids.split(",")} & BOOT:
        continue    # file-system images come back as partitions, not as files
    if offset not in finds:
        continue    # not found at its start: the scan check reports that
    original = data[offset:offset + size]
    files = recovered.get(offset, [])
    if not files:
        # Only the last find may lack a size: no next find, and a format without a size rule.
        if offset != last:
            failures.append("%s at %d: not recovered although a later find gives its size" % (name, offset))
        continue
    got = open(files[0], "rb").read()
    if not got.startswith(original):
        # A find inside the file (an embedded picture) ends it early: then it is the original's prefix.
        inner = [o for o in finds if offset < o < offset + size]
        if inner and original.startswith(got) and len(got) == min(inner) - offset:
            checked += 1
            continue
        failures.append("%s at %d: %d bytes recovered, the original (%d bytes) is not their prefix" %
                        (name, offset, len(got), size))
        continue
    checked += 1
for f in failures:
    print("FAIL " + f)
if checked < 20:
    failures.append("only %d files checked" % checked)
    print("FAIL only %d files checked" % checked)
print("%s: %d carved files recovered with the original as their prefix" % ("ok  " if not failures else "FAIL", checked))
sys.exit(1 if failures else 0)
PY
