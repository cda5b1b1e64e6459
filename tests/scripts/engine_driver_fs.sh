#!/bin/bash
# End to end: EngineDriver's file-system pass on generated FAT32 and NTFS images lists every file
# and folder that The Sleuth Kit's fls lists (live and deleted), and a corrupt image still ends
# with exit code 0 and a summary line. Usage: engine_driver_fs.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
status=0

run_driver() { "$src/tests/wine.sh" "$build/EngineDriver.exe" "$@" 2>/dev/null; }
winpath() { echo "Z:${1//\//\\}"; }

check() {
  local img="$1" fls="$2" name
  name=$(basename "$img" .img)
  if [ ! -f "$img" ] || [ ! -f "$fls" ]; then echo "SKIP $name: fixture missing"; return; fi
  if ! run_driver --fs-only "$(winpath "$img")" > "$work/$name.out"; then
    echo "FAIL $name: EngineDriver exit code $?"; status=1; return
  fi
  if ! python3 - "$fls" "$work/$name.out" "$name" <<'PY'
import sys, re
fls, out, name = sys.argv[1:4]
def norm(path):
    # fls and the engine spell names outside ASCII differently ('^' for what fls cannot show).
    return "".join(c if 32 <= ord(c) < 127 and c != "^" else "?" for c in path).lower()
want = {}
for line in open(fls, encoding="utf-8", errors="replace"):
    m = re.match(r"^(\S)/(\S) (\* )?([0-9-]+)(\(realloc\))?:\t([^\t]*)", line)
    if not m:
        continue
    kind, path = m.group(1), m.group(6)
    if kind not in "rd" or ":" in path or "(Volume Label Entry)" in path:
        continue
    if path.startswith("$OrphanFiles") or path.split("/")[-1] in (".", ".."):
        continue
    want[norm(path)] = "folder" if kind == "d" else "file"
got = {}
summary = None
for line in open(out, encoding="utf-8", errors="replace"):
    f = line.rstrip("\n").split("\t")
    if line.startswith("folders "):
        summary = line
    if len(f) == 8 and f[1] in ("file", "folder"):
        got.setdefault(norm(f[7]), set()).add(f[1])
missing = [p for p, k in sorted(want.items()) if k not in got.get(p, ())]
if summary is None:
    print("FAIL %s: no summary line" % name); sys.exit(1)
if missing:
    print("FAIL %s: %d of %d fls entries not listed, e.g. %s" % (name, len(missing), len(want), missing[:5])); sys.exit(1)
print("ok   %s: all %d fls entries listed (%s)" % (name, len(want), summary.strip()))
PY
  then status=1; fi
}

check "$fixtures/fat_images/fat32_512.img" "$fixtures/fat_images/fat32_512.fls"
check "$fixtures/fat_images/fat16_4k.img" "$fixtures/fat_images/fat16_4k.fls"
check "$fixtures/ntfs_images/ntfs_c4096.img" "$fixtures/ntfs_images/ntfs_c4096.fls"
# A FAT32 root that does not start at cluster 2 keeps its entries at the root.
check "$fixtures/fat32_moved_root/moved.img" "$fixtures/fat32_moved_root/moved.fls"

# A broken file system is a normal input: exit code 0 and a summary, whatever was found.
for img in "$fixtures/fat_images/fat32_512_loop.img" "$fixtures/ntfs_images/ntfs_nomft.img"; do
  [ -f "$img" ] || continue
  if run_driver "$(winpath "$img")" > "$work/broken.out" && grep -q '^folders [0-9]* files' "$work/broken.out"; then
    echo "ok   $(basename "$img"): analysed, $(tail -1 "$work/broken.out")"
  else
    echo "FAIL $(basename "$img"): no clean end"; status=1
  fi
done

# A source that does not open is the one failure the exit code reports.
if run_driver 'Z:\nonexistent\missing.img' > /dev/null; then echo "FAIL missing source gave exit code 0"; status=1; else echo "ok   missing source: non-zero exit"; fi
exit $status
