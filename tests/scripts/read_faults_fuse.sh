#!/bin/bash
# Read faults as the platform really answers them: the drive images are served through a FUSE file system of
# our own (tests/tools/faulty_fuse.py) that fails every read touching chosen sectors with EIO, which Wine hands
# the program as "not ready", the answer a drive that is gone gives too. Through EngineDriver:
#   - recovery of the FAT16 image with one bad sector inside each of seven files: every file comes back
#     byte-identical to The Sleuth Kit's copy but for its bad sector, which is zeros;
#   - a sector scan of the carving image with bad sectors inside eight finds and at the start of a ninth
#     loses that ninth find only;
#   - a drive image of it holds the disk's bytes with zeros in the bad sectors only;
#   - a drive image of a server that is killed halfway (the drive pulled out: every later read fails with a
#     general failure) stops with that error and sets what it copied aside as partial.
# Usage: read_faults_fuse.sh BUILD SRC
set -uo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
fat="$fixtures/fat_images/fat16_4k.img"; oracle="$fixtures/fat_images/fat16_4k.icat"
carve="$fixtures/carve_image/carve.img"
for f in "$fat" "$carve" "$build/EngineDriver.exe"; do
  [ -f "$f" ] || { echo "FAIL missing: $f"; exit 1; }
done
[ -d "$oracle" ] || { echo "FAIL missing: $oracle"; exit 1; }
for tool in fls istat umount; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
[ -c /dev/fuse ] || { echo "FAIL: /dev/fuse is missing"; exit 1; }
# The FUSE binding is Debian's, for Debian's own Python (another python3 may come first on PATH).
py=/usr/bin/python3
"$py" -c 'import fusepy' 2>/dev/null || { echo "FAIL: python3-fusepy is missing"; exit 1; }
work=$(mktemp -d)
server=""
mounted() { grep -qs " $work/mnt " /proc/mounts; }
# Unmounts (a server killed leaves its mount behind, answering nothing) and ends the server.
stop_server() {
  mounted && umount -l "$work/mnt"
  [ -n "$server" ] && kill -9 "$server" 2>/dev/null
  [ -n "$server" ] && wait "$server" 2>/dev/null
  server=""
  return 0
}
trap 'stop_server; rm -rf "$work"' EXIT
mkdir -p "$work/mnt"
# serve IMAGE BADLIST [SECONDS A READ]: mounts IMAGE as $work/mnt/disk.img and waits until it is there.
serve() {
  stop_server
  SLOW="${3:-}" "$py" "$src/tests/tools/faulty_fuse.py" "$1" "$work/mnt" "$2" >"$work/server.log" 2>&1 &
  server=$!
  for _ in $(seq 1 100); do
    [ -f "$work/mnt/disk.img" ] && return 0
    sleep 0.1
  done
  echo "FAIL: the FUSE server did not come up"; sed 's/^/  /' "$work/server.log"; exit 1
}
driver() { "$src/tests/wine.sh" "$build/EngineDriver.exe" "$@" 2>/dev/null; }
disk='Z:'"${work//\//\\}"'\mnt\disk.img'
status=0

# 1. Recovery: the middle sector of every live file of sixteen sectors or more is bad.
fls -f fat16 -r -p "$fat" | grep '^r/r' | grep -v ' \* ' > "$work/live.fls"
"$py" - "$fat" "$work" <<'PY'
import re, subprocess, sys
img, work = sys.argv[1:3]
bad = []
for line in open(work + "/live.fls", encoding="utf-8", errors="replace"):
    m = re.match(r"r/r (\d+):\t", line)
    out = subprocess.run(["istat", "-f", "fat16", img, m.group(1)], capture_output=True, text=True).stdout
    if m and "Sectors:" in out:
        sectors = [int(x) for x in out.split("Sectors:")[1].split()]
        if len(sectors) >= 16:
            bad.append(sectors[len(sectors) // 2])
open(work + "/fat.bad", "w").write("".join("%d\n" % s for s in bad))
PY
serve "$fat" "$work/fat.bad"
mkdir -p "$work/out"
driver --recover "$(echo "Z:$work/out" | tr / '\\')" "$disk" > "$work/recover.log"
stop_server
"$py" - "$fat" "$oracle" "$work" <<'PY' || status=1
import os, re, subprocess, sys
img, oracle, work = sys.argv[1:4]
bad = set(int(x) for x in open(work + "/fat.bad").read().split())
def norm(path):
    return "".join(c if 32 <= ord(c) < 127 and c != "^" else "?" for c in path).lower()
recovered = {}
for root, dirs, files in os.walk(work + "/out"):
    for f in files:
        full = os.path.join(root, f)
        recovered[norm(os.path.relpath(full, work + "/out"))] = full
failures, whole, damaged = [], 0, 0
for line in open(work + "/live.fls", encoding="utf-8", errors="replace"):
    m = re.match(r"r/r (\d+):\t(.*)$", line.rstrip("\n"))
    src = os.path.join(oracle, m.group(1))
    if not os.path.exists(src) or not os.path.getsize(src):
        continue
    want = open(src, "rb").read()
    got_path = recovered.get(norm(m.group(2)))
    if not got_path:
        failures.append("%s: not recovered" % m.group(2)); continue
    got = open(got_path, "rb").read()
    if got == want:
        whole += 1; continue
    out = subprocess.run(["istat", "-f", "fat16", img, m.group(1)], capture_output=True, text=True).stdout
    sectors = [int(x) for x in out.split("Sectors:")[1].split()]
    blocks = [i for i in range(0, len(want), 512) if got[i:i + 512] != want[i:i + 512]]
    if len(got) != len(want) or any(sectors[i // 512] not in bad or got[i:i + 512].strip(b"\0") for i in blocks):
        failures.append("%s: lost more than its bad sector (blocks %s)" % (m.group(2), blocks[:8]))
    else:
        damaged += 1
for f in failures:
    print("FAIL recovery:", f)
if damaged != len(bad):
    failures.append("damaged %d" % damaged)
    print("FAIL recovery: %d files with a bad sector came back, %d bad sectors" % (damaged, len(bad)))
if failures:
    sys.exit(1)
print("ok   recovery through EIO: %d files whole, %d whole but for their one bad sector" % (whole, damaged))
PY

# 2. and 3. The carving image: bad sectors inside eight finds and at the start of a ninth.
"$py" - "$fixtures/carve_image/manifest.txt" "$work" <<'PY'
import sys
manifest, work = sys.argv[1:3]
big = [l.split("\t") for l in open(manifest) if int(l.split("\t")[3]) > 4096]
bad = [int(r[0]) // 512 + 4 for r in big[0:40:5]] + [int(big[41][0]) // 512]
open(work + "/carve.bad", "w").write("".join("%d\n" % s for s in bad))
PY
finds() { grep -P '\tscan\t' | awk -F'\t' '{print $5}' | sort -n; }
driver --scan-only "$(echo "Z:$carve" | tr / '\\')" | finds > "$work/scan.clean"
serve "$carve" "$work/carve.bad"
driver --scan-only "$disk" | finds > "$work/scan.bad"
driver --image "$(echo "Z:$work/copy.dsk" | tr / '\\')" "$disk" > "$work/image.log"
stop_server
lost=$(comm -23 "$work/scan.clean" "$work/scan.bad")
start=$(( $(tail -n 1 "$work/carve.bad") * 512 ))
if [ ! -s "$work/scan.clean" ] || [ -n "$(comm -13 "$work/scan.clean" "$work/scan.bad")" ] || \
   { [ -n "$lost" ] && [ "$lost" != "$start" ]; }; then
  echo "FAIL scan: lost finds at [$(echo $lost)] (only $start may go), $(wc -l < "$work/scan.clean") finds without faults"
  status=1
else
  echo "ok   scan through EIO: $(wc -l < "$work/scan.bad") of $(wc -l < "$work/scan.clean") finds, none lost but the one at a bad sector"
fi
"$py" - "$carve" "$work/copy.dsk" "$work/carve.bad" <<'PY' || status=1
import os, sys
disk, copy, badlist = sys.argv[1:4]
bad = set(int(x) for x in open(badlist).read().split())
if not os.path.exists(copy):
    print("FAIL image: no image was written"); sys.exit(1)
a, b = open(disk, "rb").read(), open(copy, "rb").read()
differ = [i // 512 for i in range(0, len(a), 512) if a[i:i + 512] != b[i:i + 512]]
if len(a) != len(b) or any(s not in bad or b[s * 512:s * 512 + 512].strip(b"\0") for s in differ):
    print("FAIL image: sectors %s differ (bad: %s)" % (differ[:10], sorted(bad))); sys.exit(1)
print("ok   drive image through EIO: the disk's bytes, zeros in %d bad sectors" % len(differ))
PY

# 4. The drive pulled out halfway through an image: a slow server, killed once the image has begun.
: > "$work/none.bad"
serve "$carve" "$work/none.bad" 0.2
driver --image "$(echo "Z:$work/gone.dsk" | tr / '\\')" "$disk" > "$work/gone.log" &
job=$!
for _ in $(seq 1 600); do
  [ -s "$work/gone.dsk" ] && break
  sleep 0.1
done
kill -9 "$server"; wait "$server" 2>/dev/null; server=""
# A watchdog, not a deadline: a job that went on reading the dead drive would end too, only with a whole image.
for _ in $(seq 1 1200); do
  kill -0 "$job" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$job" 2>/dev/null; then
  echo "FAIL gone: the image job did not end"; kill "$job"; status=1
elif grep -q '^image error ' "$work/gone.log" && [ -s "$work/gone.dsk.partial" ] && [ ! -e "$work/gone.dsk" ]; then
  echo "ok   a drive pulled out halfway: $(grep '^image error' "$work/gone.log"), $(stat -c %s "$work/gone.dsk.partial") bytes set aside as partial"
else
  echo "FAIL gone: $(head -n 1 "$work/gone.log"); files: $(ls "$work" | grep gone | tr '\n' ' ')"; status=1
fi
stop_server
exit $status
