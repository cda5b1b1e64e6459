#!/bin/bash
# End to end: an MBR disk whose partition table was wiped gives back its FAT32, FAT16 and NTFS
# partitions in EngineDriver's lost-partition mode, and with --partitions their files are listed
# as items of those volumes; the intact disk lists the same partitions from its table. The backup
# boot sectors of FAT32 and NTFS add no partition of their own, and when the main boot sectors are
# wiped as well, those backups give the same partitions back.
# Usage: engine_driver_lost.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
for tool in sfdisk mkfs.fat mkntfs mcopy; do
  command -v $tool >/dev/null || { echo "SKIP: $tool missing"; exit 0; }
done

disk="$work/disk.img"
truncate -s 66M "$disk"
sfdisk -q "$disk" <<'T' >/dev/null
label: dos
unit: sectors
start=2048, size=81920, type=c
start=83968, size=32768, type=6
start=116736, size=16384, type=7
T
mkfs.fat -F 32 -s 1 -n LOST32 --offset 2048 "$disk" $((81920 / 2)) >/dev/null 2>&1
mkfs.fat -F 16 -s 4 -n LOST16 --offset 83968 "$disk" $((32768 / 2)) >/dev/null 2>&1
truncate -s 8M "$work/ntfs.part"
mkntfs -F -Q -q -s 512 -c 4096 -p 116736 "$work/ntfs.part" >/dev/null 2>&1
dd if="$work/ntfs.part" of="$disk" bs=512 seek=116736 conv=notrunc status=none
echo "found again" > "$work/lost.txt"
mcopy -i "$disk@@$((2048 * 512))" "$work/lost.txt" ::/LOST.TXT
mcopy -i "$disk@@$((83968 * 512))" "$work/lost.txt" ::/SECOND.TXT
cp "$disk" "$work/wiped.img"
# Table entries and signature gone: nothing but the boot sectors tells where the volumes were.
dd if=/dev/zero of="$work/wiped.img" bs=1 seek=446 count=66 conv=notrunc status=none
cp "$work/wiped.img" "$work/noboot.img"
dd if=/dev/zero of="$work/noboot.img" bs=512 seek=2048 count=1 conv=notrunc status=none
dd if=/dev/zero of="$work/noboot.img" bs=512 seek=116736 count=1 conv=notrunc status=none

run() { "$src/tests/wine.sh" "$build/EngineDriver.exe" "$@" 2>/dev/null; }
run --lost-partitions --partitions "Z:${work//\//\\}\\wiped.img" > "$work/wiped.out"
run --lost-partitions --partitions "Z:${work//\//\\}\\noboot.img" > "$work/noboot.out"
run --fs-only --partitions "Z:${work//\//\\}\\disk.img" > "$work/disk.out"

python3 - "$work/wiped.out" "$work/disk.out" "$work/noboot.out" <<'PY'
import sys
want = {2048 * 512: "FAT32", 83968 * 512: "FAT16", 116736 * 512: "NTFS"}
files = {(2048 * 512, "LOST.TXT"), (83968 * 512, "SECOND.TXT")}
status = 0
for out, mode in ((sys.argv[1], "wiped, lost-partition mode"), (sys.argv[2], "intact, table walk"),
                  (sys.argv[3], "table and main boot sectors wiped, lost-partition mode")):
    parts, items, summary = {}, set(), None
    for line in open(out, encoding="utf-8"):
        f = line.rstrip("\n").split("\t")
        if f[0] == "partition" and len(f) == 4:
            parts[int(f[1])] = f[3]
        elif len(f) == 8:
            items.add((int(f[0]), f[7]))
        elif line.startswith("folders "):
            summary = line.strip()
    bad = ["%d:%s got %r" % (o, n, parts.get(o)) for o, n in sorted(want.items()) if parts.get(o) != n]
    bad += ["%d:%s is no partition of the disk" % (o, n) for o, n in sorted(parts.items()) if o not in want]
    missing = sorted(files - items)
    if bad or missing or summary is None:
        print("FAIL %s: partitions %s, files missing %s, summary %r" % (mode, bad, missing, summary))
        status = 1
    else:
        print("ok   %s: %d partitions listed, files found in them (%s)" % (mode, len(parts), summary))
sys.exit(status)
PY
