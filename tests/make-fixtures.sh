#!/bin/bash
# Runs every fixture script (tests/fixtures/*.sh) into the build's fixtures folder, side by side: each
# writes only into a folder of its own.
set -e
out="$1"; src="$2"
mkdir -p "$out"
names=()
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
  rm -rf "$out/$name" "$out/$name.stamp" "$out/$name.failed"; mkdir -p "$out/$name"
  ( bash "$script" "$out/$name" > "$out/$name.log" 2>&1 || touch "$out/$name.failed" ) &
  names+=("$name")
done
wait
status=0
for name in "${names[@]}"; do
  if [ -f "$out/$name.failed" ]; then
    echo "fixture script $name failed:"; tail -20 "$out/$name.log"; status=1
  else
    touch "$out/$name.stamp"; echo "fixtures: $name"
  fi
done
exit $status
