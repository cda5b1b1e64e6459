#!/bin/bash
# Runs every fixture script (tests/fixtures/*.sh) into the build's fixtures folder.
set -e
out="$1"; src="$2"
mkdir -p "$out"
status=0
for script in "$src"/tests/fixtures/*.sh; do
  [ -e "$script" ] || continue
  name=$(basename "$script" .sh)
  # A script's images are kept until the script, or another fixture script it runs, changes.
  fresh=1
  for used in "$script" $(grep -o '[A-Za-z0-9_]*\.sh' "$script" | sort -u | sed "s|^|$src/tests/fixtures/|"); do
    [ -f "$used" ] || continue
    [ -f "$out/$name.stamp" ] && [ "$out/$name.stamp" -nt "$used" ] || fresh=0
  done
  if [ "$fresh" = 1 ]; then echo "fixtures: $name (kept)"; continue; fi
  rm -rf "$out/$name"; mkdir -p "$out/$name"
  if ! bash "$script" "$out/$name" > "$out/$name.log" 2>&1; then
    echo "fixture script $name failed:"; tail -20 "$out/$name.log"; status=1
  else
    touch "$out/$name.stamp"; echo "fixtures: $name"
  fi
done
exit $status
