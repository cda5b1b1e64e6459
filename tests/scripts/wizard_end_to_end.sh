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
# With E2E_MODE=frame (frame_end_to_end.sh) the same is done through the explorer frame instead: the frame's
# mode is stored in the prefix's settings first, and the driver takes the frame's commands.
# The installer's check (installer.sh) runs the installed program with these, all optional:
#   E2E_PREFIX      the prefix each image's own prefix is copied from (default BUILD/wineprefix)
#   E2E_INSTALLED   the program's folder below that prefix (default: the program in BUILD)
#   E2E_FOLDERS     the found-files folders recovered one after another (default "Filesystem"); when set and the
#                   image has a <image>.carved.txt (byte offset, file of the contents), each file listed there
#                   must also have been found by the sector scan at its offset and recovered from there
#   E2E_OUT_DIR     where the recovered files are left (default: a temporary folder removed at the end)
set -uo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
shots="${3:-$build/screens}"
shift $(( $# < 3 ? $# : 3 ))
images=("$@")
mode="${E2E_MODE:-wizard}"
case "$mode" in wizard|frame) ;; *) echo "FAIL: E2E_MODE must be wizard or frame"; exit 1 ;; esac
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
  cp -a "${E2E_PREFIX:-$build/wineprefix}" "$WINEPREFIX"
  local programdir="$build"
  [ -n "${E2E_INSTALLED:-}" ] && programdir="$WINEPREFIX/$E2E_INSTALLED"
  if [ ! -f "$programdir/MediaVantrell.exe" ]; then echo "FAIL $name: no MediaVantrell.exe in $programdir"; status=1; return; fi
  local out="${E2E_OUT_DIR:-$work}/out-$name"
  local folders=()
  for folder in ${E2E_FOLDERS:-Filesystem}; do folders+=(--folder "$folder"); done
  mkdir -p "$work/mount-$name" "$out"
  ln -sfn "$work/mount-$name" "$WINEPREFIX/dosdevices/m:"
  ln -sfn "$img" "$WINEPREFIX/dosdevices/m::"
  local target="Z:${out//\//\\}\\"
  # The explorer frame opens at the start when it is the stored mode (32839: the frame with its legend).
  if [ "$mode" = frame ] && ! (cd "$build" && wine StoreSettings.exe --mode 32839) >"$work/settings-$name.log" 2>&1; then
    echo "FAIL $name: the frame's mode could not be stored"; sed 's/^/  /' "$work/settings-$name.log"; status=1; return
  fi

  (cd "$programdir" && exec wine MediaVantrell.exe >"$work/program-$name.log" 2>&1) &
  local program=$!
  local driver_status=0
  (cd "$build" && wine WizardDriver.exe --drive M --target "$target" --shots "$shots" --prefix "${mode}_${name}_" \
     --mode "$mode" --wait-ms "${WIZARD_WAIT_MS:-600000}" "${folders[@]}") >"$work/driver-$name.log" 2>&1 || driver_status=$?
  sed 's/^/  driver: /' "$work/driver-$name.log" | tr -d '\r'
  # The program ends by itself after Finish; a stuck one is ended here and counts as a failure.
  local ended=""
  for _ in $(seq 1 600); do
    if ! kill -0 "$program" 2>/dev/null; then ended=1; break; fi
    sleep 0.1
  done
  if [ -z "$ended" ]; then
    echo "FAIL $name: the program did not end by itself"; status=1
    wineserver -k 2>/dev/null
  fi
  wineserver -w 2>/dev/null
  if [ "$driver_status" != 0 ]; then echo "FAIL $name: the driver stopped (exit code $driver_status)"; status=1; return; fi

  fls -f "$fstype" -r -p "$img" > "$work/$name.fls"
  local carved="${img%.img}.carved.txt"
  [ -n "${E2E_FOLDERS:-}" ] && [ -f "$carved" ] || carved=""
  if python3 - "$work/$name.fls" "$oracle" "$out" "$name" "$mode" "$carved" <<'PY'
import os, re, sys
fls, oracle, out, name, mode, carved = sys.argv[1:7]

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
print("ok   %s: %d live files recovered through the %s, byte-identical at their paths" % (name, compared, mode))
if carved:
    # Scan finds are named <prefix>_<byte offset>.<ext>; each must begin with the file that lies there.
    finds = {}
    for root, dirs, files in os.walk(out):
        for f in files:
            m = re.search(r"_(\d+)(?: \(\d+\))?\.[^.]*$", f)
            if m:
                finds.setdefault(int(m.group(1)), []).append(os.path.join(root, f))
    missed = 0
    for line in open(carved):
        offset, path = line.rstrip("\n").split("\t")
        want = open(os.path.join(os.path.dirname(carved), path), "rb").read()
        got = finds.get(int(offset), [])
        if not any(open(f, "rb").read().startswith(want) for f in got):
            print("FAIL %s: %s at %s: %s" % (name, path, offset, "not found by the scan" if not got else "bytes differ"))
            missed += 1
    if missed:
        sys.exit(1)
    print("ok   %s: the sector scan found and recovered every picture of %s" % (name, os.path.basename(carved)))
PY
  then :; else status=1; fi
}

for image in "${images[@]}"; do
  run_image "$image"
done
exit $status
