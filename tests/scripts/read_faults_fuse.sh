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
#     general failure) stops with that error and sets what it copied aside as partial;
#   - a 64 MiB FAT16 drive with an 8 MiB scratch in its middle and 8 weak sectors just before it (they give
#     their data once, then fail): its image and a file recovered across the scratch lose exactly the
#     scratch's sectors;
#   - a 1.44 MB card whose sector 0 is bad is imaged whole but for that sector, and scanned with every find;
#   - a drive that stops answering for 0.6 s once and comes back gives the same image as one that never did;
#   - through an ordinary cached mount, a server killed halfway through an image ends it as partial, never
#     as a whole image (the page cache keeps answering the handle that was open).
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
for tool in fls istat umount mkfs.fat mcopy; do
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
# serve IMAGE BADLIST [SECONDS A READ]: mounts IMAGE as $work/mnt/disk.img and waits until it is there. The
# server's other faults come from the variables weak (a file of sectors), outage (SECTOR:SECONDS) and cached.
weak=""; outage=""; cached=""
serve() {
  stop_server
  SLOW="${3:-}" WEAK="$weak" OUTAGE="$outage" CACHED="$cached" \
    "$py" "$src/tests/tools/faulty_fuse.py" "$1" "$work/mnt" "$2" >"$work/server.log" 2>&1 &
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

# 5. A scratch with weak sectors: a 64 MiB FAT16 drive holding one 48 MiB file, made here by mkfs.fat and
# mtools from fixed bytes, with 16,384 bad sectors in its middle and the 8 sectors before them weak.
scratch="$work/scratch.img"
mkfs.fat --invariant -C -F 16 -n SCRATCH -i 5C5C5C5C "$scratch" 65536 >/dev/null
"$py" - "$work/big.bin" <<'PY'
import random, sys
random.seed(37)
open(sys.argv[1], "wb").write(random.randbytes(48 << 20))
PY
touch -d @1704067200 "$work/big.bin"
MTOOLS_SKIP_CHECK=1 mcopy -m -i "$scratch" "$work/big.bin" ::/BIG48.BIN
scratch_from=57400; scratch_count=16384
seq $scratch_from $((scratch_from + scratch_count - 1)) > "$work/scratch.bad"
seq $((scratch_from - 8)) $((scratch_from - 1)) > "$work/scratch.weak"
inode=$(fls -f fat16 "$scratch" | awk -F'[ :\t]+' '/BIG48.BIN/ {print $2}')
istat -f fat16 "$scratch" "$inode" | sed -n '/Sectors:/,$p' | tail -n +2 | tr ' ' '\n' | grep -v '^0*$' > "$work/big.sectors"
weak="$work/scratch.weak"
serve "$scratch" "$work/scratch.bad"
driver --fs-only --image "$(echo "Z:$work/scratch.dsk" | tr / '\\')" "$disk" > "$work/scratch-image.log"
serve "$scratch" "$work/scratch.bad"
mkdir -p "$work/scratch-out"
driver --fs-only --recover "$(echo "Z:$work/scratch-out" | tr / '\\')" "$disk" > "$work/scratch-recover.log"
weak=""
stop_server
"$py" - "$scratch" "$work" "$scratch_from" "$scratch_count" <<'PY' || status=1
import os, sys
disk, work, first, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
bad = range(first, first + count)
ok = True
a = open(disk, "rb").read()
path = work + "/scratch.dsk"
b = open(path, "rb").read() if os.path.exists(path) else b""
differ = [i // 512 for i in range(0, len(a), 512) if a[i:i + 512] != b[i:i + 512]]
if len(a) != len(b) or differ != [s for s in bad if a[s * 512:s * 512 + 512] != b"\0" * 512] or \
        any(b[s * 512:s * 512 + 512].strip(b"\0") for s in bad):
    print("FAIL scratch image: %d bytes, sectors %s..%s differ (%d of them), the scratch is %d..%d; %s" % (
        len(b), differ[:3], differ[-3:], len(differ), first, first + count - 1,
        open(work + "/scratch-image.log").read().strip()))
    ok = False
else:
    print("ok   scratch with weak sectors: the image loses exactly its %d sectors (%s)" % (
        count, open(work + "/scratch-image.log").readline().strip()))
want = open(work + "/big.bin", "rb").read()
sectors = [int(x) for x in open(work + "/big.sectors").read().split()]
found = [os.path.join(r, f) for r, _, fs in os.walk(work + "/scratch-out") for f in fs if f.upper() == "BIG48.BIN"]
got = open(found[0], "rb").read() if found else b""
lost = [i for i in range(0, len(want), 512) if got[i:i + 512] != want[i:i + 512]]
scratch_in_file = [i * 512 for i, s in enumerate(sectors) if first <= s < first + count]
if len(got) != len(want) or lost != scratch_in_file or any(got[i:i + 512].strip(b"\0") for i in lost):
    print("FAIL scratch recovery: %d of %d bytes, %d sectors differ, %d in the scratch" % (
        len(got), len(want), len(lost), len(scratch_in_file)))
    ok = False
else:
    print("ok   scratch with weak sectors: the file across it loses exactly its %d sectors there" % len(lost))
sys.exit(0 if ok else 1)
PY

# 6. A 1.44 MB card whose sector 0 is bad: fourteen sample files on a FAT12 floppy image made here.
card="$work/card.img"
mkfs.fat --invariant -C -F 12 -n CARD -i 14401440 "$card" 1440 >/dev/null
samples="$fixtures/signature_samples"
for f in jfif.jpg image.gif compound.doc archive4.rar page.djvu image.webp notes.sqlite program32.elf manual.ps \
         canon.cr2 image.avif audio.ogg pydoc.html raw.dng; do
  [ -f "$samples/$f" ] || { echo "FAIL missing: $samples/$f"; exit 1; }
  MTOOLS_SKIP_CHECK=1 mcopy -m -i "$card" "$samples/$f" ::/
done
echo 0 > "$work/card.bad"
driver --scan-only "$(echo "Z:$card" | tr / '\\')" | finds > "$work/card.clean"
serve "$card" "$work/card.bad"
driver --scan-only "$disk" | finds > "$work/card.scan"
driver --fs-only --image "$(echo "Z:$work/card.dsk" | tr / '\\')" "$disk" > "$work/card-image.log"
stop_server
lost=$(comm -23 "$work/card.clean" "$work/card.scan")
if [ ! -s "$work/card.clean" ] || [ -n "$(comm -13 "$work/card.clean" "$work/card.scan")" ] || \
   { [ -n "$lost" ] && [ "$lost" != "0" ]; }; then
  echo "FAIL card scan: $(wc -l < "$work/card.scan") of $(wc -l < "$work/card.clean") finds, lost [$(echo $lost)]"
  status=1
else
  echo "ok   card with sector 0 bad: the scan gives $(wc -l < "$work/card.scan") of $(wc -l < "$work/card.clean") finds (none lost but one at sector 0)"
fi
"$py" - "$card" "$work/card.dsk" "$work/card-image.log" <<'PY' || status=1
import os, sys
disk, copy, log = sys.argv[1:4]
a = open(disk, "rb").read()
b = open(copy, "rb").read() if os.path.exists(copy) else b""
differ = [i // 512 for i in range(0, len(a), 512) if a[i:i + 512] != b[i:i + 512]]
if len(a) != len(b) or differ != [0] or b[:512].strip(b"\0"):
    print("FAIL card image: %d of %d bytes, sectors %s differ; %s" % (len(b), len(a), differ[:10], open(log).read().strip()))
    sys.exit(1)
print("ok   card with sector 0 bad: imaged whole but for that sector (%s)" % open(log).readline().strip())
PY

# 7. A drive out for 0.6 s once, from the first read of a sector in the middle of the FAT16 image on.
: > "$work/none.bad"
outage="12288:0.6"   # the first sector of the fourth image chunk
serve "$fat" "$work/none.bad"
driver --fs-only --image "$(echo "Z:$work/outage.dsk" | tr / '\\')" "$disk" > "$work/outage.log"
outage=""
stop_server
if cmp -s "$fat" "$work/outage.dsk" && grep -q '^image done .* bad_sectors 0$' "$work/outage.log"; then
  echo "ok   a drive out for 0.6 s: the image is the disk byte for byte ($(head -n 1 "$work/outage.log"))"
else
  echo "FAIL outage: $(head -n 1 "$work/outage.log"); files: $(ls "$work" | grep outage | tr '\n' ' ')"; status=1
fi

# 8. Through an ordinary cached mount, the server killed halfway through an image of the FAT16 image.
cached=1
serve "$fat" "$work/none.bad" 0.2
driver --fs-only --image "$(echo "Z:$work/cached.dsk" | tr / '\\')" "$disk" > "$work/cached.log" &
job=$!
for _ in $(seq 1 600); do
  [ -s "$work/cached.dsk" ] && break
  sleep 0.1
done
sleep 1
kill -9 "$server"; wait "$server" 2>/dev/null; server=""
cached=""
for _ in $(seq 1 1200); do
  kill -0 "$job" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$job" 2>/dev/null; then
  echo "FAIL cached: the image job did not end"; kill "$job"; status=1
elif ! grep -q '^image done' "$work/cached.log" && [ -s "$work/cached.dsk.partial" ] && [ ! -e "$work/cached.dsk" ]; then
  echo "ok   a cached mount killed halfway: $(head -n 1 "$work/cached.log"), $(stat -c %s "$work/cached.dsk.partial") bytes set aside as partial"
else
  echo "FAIL cached: $(head -n 1 "$work/cached.log"); files: $(ls "$work" | grep cached | tr '\n' ' ')"; status=1
fi
stop_server
exit $status
