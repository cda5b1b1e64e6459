#!/bin/bash
# End to end: EngineDriver --recover on the generated FAT16, FAT32 and NTFS images brings every live
# file back byte-identical to The Sleuth Kit's icat copy (fragmented and resident files included)
# at its own path under the target folder with its last-write time, and every deleted file whose
# clusters were not reused identical to what it held; empty files leave nothing. With --partitions
# each partition's files land under DIR/vol_<byte offset>/. Usage: recover_fs.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
status=0
for tool in fls icat; do
  command -v $tool >/dev/null || { echo "SKIP: $tool (sleuthkit) missing"; exit 0; }
done

run_driver() { "$src/tests/wine.sh" "$build/EngineDriver.exe" "$@" 2>/dev/null; }
winpath() { echo "Z:${1//\//\\}"; }

# check IMAGE FSTYPE ORACLE: ORACLE is the fixture's contents folder (FAT: NAME.icat, NTFS: NAME.contents).
check() {
  local img="$1" fstype="$2" oracle="$3" name
  name=$(basename "$img" .img)
  if [ ! -f "$img" ] || [ ! -d "$oracle" ]; then echo "SKIP $name: fixture missing ($img)"; return; fi
  local out="$work/$name"
  mkdir -p "$out"
  if ! run_driver --recover "$(winpath "$out")" "$(winpath "$img")" > "$work/$name.log"; then
    echo "FAIL $name: EngineDriver exit code $?"; status=1; return
  fi
  # A fresh listing with times in UTC: the recovered file's time is the one the disk gives.
  fls -f "$fstype" -z UTC -r -p -l "$img" > "$work/$name.fls"
  if ! python3 - "$img" "$fstype" "$oracle" "$work/$name.fls" "$out" "$name" "${img%.img}.deleted.txt" <<'PY'
import os, re, subprocess, sys, calendar
img, fstype, oracle, fls, out, name, deleted_list = sys.argv[1:8]

def norm(path):
    # fls writes "^" for what it cannot show; the engine decodes those bytes in the OEM code page.
    return "".join(c if 32 <= ord(c) < 127 and c != "^" else "?" for c in path).lower()

recovered = {}
for root, dirs, files in os.walk(out):
    for f in files:
        full = os.path.join(root, f)
        rel = os.path.relpath(full, out).replace(os.sep, "/")
        recovered.setdefault(norm(rel), []).append(full)

def parse_time(text):
    m = re.match(r"(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)(\.\d+)?", text)
    if not m:
        return None
    y, mo, d, h, mi, s = (int(m.group(i)) for i in range(1, 7))
    # No time on disk: FAT shows 0000-00-00, and a zero NTFS time comes out decades ahead.
    if y < 1980 or y > 2060:
        return None
    return calendar.timegm((y, mo, d, h, mi, s)) + (float(m.group(7)) if m.group(7) else 0.0)

entries = []
for line in open(fls, encoding="utf-8", errors="replace"):
    m = re.match(r"^(\S)/(\S) (\* )?([0-9-]+)(\(realloc\))?:\t([^\t]*)\t([^\t]*)\t[^\t]*\t[^\t]*\t[^\t]*\t(\d+)", line)
    # The meta type: a deleted NTFS entry whose name type is lost shows as "-/r".
    if not m or m.group(2) != "r":
        continue
    path = m.group(6)
    if ":" in path or path.startswith("$OrphanFiles") or "(Volume Label Entry)" in path:
        continue
    entries.append(dict(addr=m.group(4), deleted=bool(m.group(3)), path=path, mtime=parse_time(m.group(7)),
                        size=int(m.group(8)), realloc=bool(m.group(5))))

failures = []
used = set()
def take(path, want):
    """The recovered file at path with these bytes; None when there is none."""
    for full in recovered.get(norm(path), []):
        if full in used:
            continue
        if open(full, "rb").read() == want:
            used.add(full)
            return full
    return None

live = deleted = 0
checked = set()
for e in entries:
    if e["deleted"]:
        continue
    if e["size"] == 0:
        if recovered.get(norm(e["path"])):
            failures.append("%s: empty file left a file" % e["path"])
        continue
    src = os.path.join(oracle, e["addr"])
    if not os.path.exists(src):
        continue
    want = open(src, "rb").read()
    full = take(e["path"], want)
    if full is None:
        got = recovered.get(norm(e["path"]), [])
        failures.append("%s: %s" % (e["path"], "not recovered" if not got else
                        "bytes differ (%d recovered, %d expected)" % (os.path.getsize(got[0]), len(want))))
        continue
    if e["mtime"] is not None and abs(os.stat(full).st_mtime - e["mtime"]) > 2:
        failures.append("%s: last-write time %s, the disk gives %s" % (e["path"], os.stat(full).st_mtime, e["mtime"]))
    live += 1
    checked.add(e["path"])

# Deleted files whose data is still in place.
if os.path.exists(deleted_list):
    # FAT: the fixture kept each file's bytes from before its deletion and knows which were reused.
    for line in open(deleted_list, encoding="utf-8"):
        inode, intact, path = line.rstrip("\n").split("\t")
        if intact != "1":
            continue
        want = open(os.path.join(os.path.dirname(deleted_list), name + ".deleted", inode), "rb").read()
        if take(path, want) is None:
            failures.append("deleted %s: not recovered identical" % path)
        else:
            deleted += 1
            checked.add(path)
else:
    # NTFS: a deleted record keeps its runs; nothing was written after the deletions.
    manifest = os.path.splitext(img)[0] + ".manifest"
    gone = {}
    for line in open(manifest, encoding="utf-8"):
        state, path, size = line.rstrip("\n").split("\t")
        if state == "deleted":
            gone[path] = int(size)
    for e in entries:
        if not e["deleted"] or e["realloc"] or e["path"] not in gone:
            continue
        want = subprocess.run(["icat", "-f", fstype, img, e["addr"]], stdout=subprocess.PIPE).stdout
        if len(want) != gone[e["path"]]:
            continue
        if take(e["path"], want) is None:
            failures.append("deleted %s: not recovered identical" % e["path"])
        else:
            deleted += 1
            checked.add(e["path"])
    missing = set(gone) - checked
    if missing:
        failures.append("deleted files not checked: %s" % sorted(missing))

# The files that matter most here must be among the ones compared.
must = {"ntfs": ["small.txt", "frag/one.bin", "frag/two.bin", "a/b/c/d/e/deep.bin"]}.get(fstype,
        ["frag/Fragmented file.bin", "BIG.BIN", "docs/sub1/sub2/deep.bin"])
for path in must:
    if path not in checked:
        failures.append("%s was not compared" % path)
if live < 10:
    failures.append("only %d live files compared" % live)
for f in failures[:20]:
    print("FAIL %s: %s" % (name, f))
if failures:
    sys.exit(1)
print("ok   %s: %d live and %d deleted files recovered identical, with their times" % (name, live, deleted))
PY
  then status=1; fi
}

fat="$fixtures/fat_images"
check "$fat/fat16_4k.img" fat16 "$fat/fat16_4k.icat"
check "$fat/fat16_s4096.img" fat16 "$fat/fat16_s4096.icat"
check "$fat/fat32_512.img" fat32 "$fat/fat32_512.icat"
check "$fat/fat32_4k.img" fat32 "$fat/fat32_4k.icat"
ntfs="$fixtures/ntfs_images"
if [ -f "$ntfs/ntfs_c4096.img" ]; then
  check "$ntfs/ntfs_c4096.img" ntfs "$ntfs/ntfs_c4096.contents"
  check "$ntfs/ntfs_c512.img" ntfs "$ntfs/ntfs_c512.contents"
else
  echo "SKIP NTFS: the NTFS fixture images (tests/fixtures/ntfs_images.sh) are not there"
fi

# Partitions: each one's files under vol_<its byte offset>, the same name on both kept apart.
if command -v sfdisk >/dev/null && command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
  disk="$work/disk.img"
  truncate -s 60M "$disk"
  sfdisk -q "$disk" <<'T' >/dev/null
label: dos
unit: sectors
start=2048, size=81920, type=c
start=83968, size=32768, type=6
T
  mkfs.fat -F 32 -s 1 -n PART32 --offset 2048 "$disk" $((81920 / 2)) >/dev/null 2>&1
  mkfs.fat -F 16 -s 4 -n PART16 --offset 83968 "$disk" $((32768 / 2)) >/dev/null 2>&1
  head -c 70000 /dev/urandom > "$work/first.bin"
  head -c 5000 /dev/urandom > "$work/second.bin"
  mmd -i "$disk@@$((2048 * 512))" ::/dir
  mcopy -i "$disk@@$((2048 * 512))" "$work/first.bin" ::/dir/SAME.BIN
  mcopy -i "$disk@@$((83968 * 512))" "$work/second.bin" ::/SAME.BIN
  mkdir -p "$work/parts"
  run_driver --fs-only --partitions --recover "$(winpath "$work/parts")" "$(winpath "$disk")" > "$work/parts.log" || true
  if cmp -s "$work/first.bin" "$work/parts/vol_$((2048 * 512))/dir/SAME.BIN" &&
     cmp -s "$work/second.bin" "$work/parts/vol_$((83968 * 512))/SAME.BIN"; then
    echo "ok   partitions: each partition's files under vol_<byte offset>"
  else
    echo "FAIL partitions: files not under vol_<byte offset>:"; (cd "$work/parts" && find . -type f | head); status=1
  fi
else
  echo "SKIP partitions: sfdisk, mkfs.fat or mtools missing"
fi
exit $status
