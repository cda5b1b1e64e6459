#!/bin/bash
# End to end through the program's own window: MediaVantrell.exe runs under Wine on a virtual display in a
# private prefix where a fixture image is drive M: (dosdevices links); tests/tools' WizardDriver.exe, another
# process, chooses the drive, Next, types the target folder, Next, waits for both passes, selects the found
# "Filesystem" folder, Recover, OK, waits for the progress, Next, Finish, Yes. The program must end by itself,
# and every live file of The Sleuth Kit's listing of the image must then be in the target folder at its path,
# byte-identical. Once for a FAT16 and once for an NTFS image; the screenshots of every page and dialog are
# left in BUILD/screens (wizard_<image>_*.png).
#   wizard_end_to_end.sh BUILD SRC [SHOTS_DIR [IMAGE...]]
# SHOTS_DIR and IMAGE (fixture paths below BUILD/fixtures) let scripts/update_screenshots.sh reuse the run.
set -uo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
shots="${3:-$build/screens}"
shift $(( $# < 3 ? $# : 3 ))
images=("$@")
[ ${#images[@]} -gt 0 ] || images=(fat_images/fat16_4k.img ntfs_images/ntfs_c4096.img)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
for tool in fls icat Xvfb wine import; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, free of the other test runs.
for _ in $(seq 1 20); do
  display=":$((300 + RANDOM % 600))"
  [ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ] || break
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
sleep 1

status=0
run_image() {
  local rel="$1" img="$fixtures/$1" name fstype oracle
  name=$(basename "$img" .img)
  case "$name" in
    fat16*) fstype=fat16; oracle="${img%.img}.icat" ;;
    fat32*) fstype=fat32; oracle="${img%.img}.icat" ;;
    ntfs*) fstype=ntfs; oracle="${img%.img}.contents" ;;
    *) echo "FAIL $name: no oracle known for this image"; status=1; return ;;
  esac
  if [ ! -f "$img" ] || [ ! -d "$oracle" ]; then echo "FAIL $name: fixture missing ($img)"; status=1; return; fi

  # A prefix of its own: the program stores its settings there, the drive letter lives there.
  export WINEPREFIX="$work/prefix-$name"
  cp -a "$build/wineprefix" "$WINEPREFIX"
  mkdir -p "$work/mount-$name" "$work/out-$name"
  ln -sfn "$work/mount-$name" "$WINEPREFIX/dosdevices/m:"
  ln -sfn "$img" "$WINEPREFIX/dosdevices/m::"
  local target="Z:${work//\//\\}\\out-$name\\"

  (cd "$build" && exec wine MediaVantrell.exe >"$work/program-$name.log" 2>&1) &
  local program=$!
  local driver_status=0
  (cd "$build" && wine WizardDriver.exe --drive M --target "$target" --shots "$shots" --prefix "wizard_${name}_" \
     --wait-ms "${WIZARD_WAIT_MS:-600000}") >"$work/driver-$name.log" 2>&1 || driver_status=$?
  sed 's/^/  driver: /' "$work/driver-$name.log" | tr -d '\r'
  # The program ends by itself after Finish; a stuck one is ended here and counts as a failure.
  local ended=""
  for _ in $(seq 1 600); do
    if ! kill -0 "$program" 2>/dev/null; then ended=1; break; fi
    sleep 0.1
  done
  if [ -z "$ended" ]; then
    echo "FAIL $name: the program did not end after Finish"; status=1
    wineserver -k 2>/dev/null
  fi
  wineserver -w 2>/dev/null
  if [ "$driver_status" != 0 ]; then echo "FAIL $name: the driver stopped (exit code $driver_status)"; status=1; return; fi

  fls -f "$fstype" -r -p "$img" > "$work/$name.fls"
  if python3 - "$work/$name.fls" "$oracle" "$work/out-$name" "$name" <<'PY'
import os, re, sys
fls, oracle, out, name = sys.argv[1:5]

def norm(path):
    # fls writes "^" for what it cannot show; the engine decodes those bytes in the OEM code page.
    return "".join(c if 32 <= ord(c) < 127 and c != "^" else "?" for c in path).lower()

recovered = {}
for root, dirs, files in os.walk(out):
    for f in files:
        full = os.path.join(root, f)
        recovered.setdefault(norm(os.path.relpath(full, out).replace(os.sep, "/")), []).append(full)

failures, compared = [], 0
for line in open(fls, encoding="utf-8", errors="replace"):
    m = re.match(r"^(\S)/(\S) (\* )?([0-9-]+)(\(realloc\))?:\t(.*)$", line.rstrip("\n"))
    if not m or m.group(2) != "r" or m.group(3):
        continue
    path = m.group(6)
    if ":" in path or path.startswith("$") or "(Volume Label Entry)" in path:
        continue
    src = os.path.join(oracle, m.group(4))
    if not os.path.exists(src):
        continue
    want = open(src, "rb").read()
    got = recovered.get(norm(path), [])
    if not want:
        if got:
            failures.append("%s: an empty file left a file" % path)
        continue
    if not any(open(f, "rb").read() == want for f in got):
        failures.append("%s: %s" % (path, "not recovered" if not got else "bytes differ"))
        continue
    compared += 1
for f in failures[:20]:
    print("FAIL %s: %s" % (name, f))
if compared < 10:
    print("FAIL %s: only %d live files compared" % (name, compared))
    sys.exit(1)
if failures:
    sys.exit(1)
print("ok   %s: %d live files recovered through the wizard, byte-identical at their paths" % (name, compared))
PY
  then :; else status=1; fi
}

for image in "${images[@]}"; do
  run_image "$image"
done
exit $status
