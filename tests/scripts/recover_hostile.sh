#!/bin/bash
# End to end: EngineDriver --recover on the hostile-name image (names holding "..", separators,
# colons, \\?\ and UNC prefixes, reserved device names, trailing dots and blanks) writes every file
# once, inside the target folder, under names Windows can hold; nothing appears beside the target
# or anywhere else. Usage: recover_hostile.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
img="$fixtures/hostile_names/hostile.img"; manifest="$fixtures/hostile_names/manifest.txt"
[ -f "$img" ] && [ -f "$manifest" ] || { echo "FAIL hostile-name fixture missing"; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
# The target lies two levels down: a file that climbs out would land beside it.
mkdir -p "$work/outer/inner/target" "$work/logs"
touch "$work/logs/stamp"
sleep 1
"$src/tests/wine.sh" "$build/EngineDriver.exe" --fs-only --recover "Z:${work//\//\\}\\outer\\inner\\target" \
  "Z:${img//\//\\}" > "$work/logs/driver.out" 2>/dev/null
# Anything named after the escape attempts, new since the run began, outside the target.
prefix="${WINEPREFIX:-$build/wineprefix}"
find "$work" "$prefix/drive_c" "$build" /tmp -maxdepth 4 -newer "$work/logs/stamp" -name '*evil*' 2>/dev/null |
  grep -v "^$work/outer/inner/target/" > "$work/logs/escaped" || true
python3 - "$manifest" "$work/outer" "$work/logs/escaped" "$work/logs/driver.out" <<'PY'
import os, re, sys
manifest, outer, escaped, driver = sys.argv[1:5]
target = os.path.join(outer, "inner", "target")
failures = []
for line in open(escaped):
    failures.append("written outside the target: " + line.strip())
for root, dirs, files in os.walk(outer):
    for name in dirs + files:
        full = os.path.join(root, name)
        if not (full + "/").startswith(target + "/") and full not in (os.path.join(outer, "inner"), target):
            failures.append("written beside the target: " + full)
RESERVED = re.compile(r"^(con|prn|aux|nul|com[0-9]|lpt[0-9]|conin\$|conout\$)(\..*)?$", re.I)
contents = {}
for root, dirs, files in os.walk(target):
    for name in dirs + files:
        rel = os.path.relpath(os.path.join(root, name), target)
        if name in (".", "..") or name.endswith((".", " ")) or RESERVED.match(name.split(".")[0] + "") \
                or RESERVED.match(name) or any(c in '<>:"\\|?*' or ord(c) < 32 for c in name):
            failures.append("unsafe name: %r" % rel)
    for name in files:
        full = os.path.join(root, name)
        contents.setdefault(open(full, "rb").read().decode("latin-1").strip(), []).append(os.path.relpath(full, target))
expected = 0
for line in open(manifest, encoding="utf-8"):
    content, names = line.rstrip("\n").split("\t", 1)
    expected += 1
    got = contents.get(content, [])
    if len(got) != 1:
        failures.append("%r: recovered %d times %s" % (names.replace("\t", " / "), len(got), got))
for f in failures:
    print("FAIL " + f)
if not failures:
    print("ok   hostile names: %d files recovered once each, all inside the target under safe names" % expected)
sys.exit(1 if failures else 0)
PY
