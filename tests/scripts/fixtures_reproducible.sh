#!/bin/bash
# Every fixture script makes the same bytes on every run: each one runs again beside the others, with
# another time zone, umask, locale and temporary folder (and, as the build's own fixtures were made
# earlier, a clock moved on by more than the 2 s of a FAT time stamp), and every file it writes must
# have the checksum of the file the build's fixtures hold. A test that passes on one machine then
# passes on a fresh one too: no sample depends on the clock, a random seed or the encoder's thread
# timing.
# Usage: fixtures_reproducible.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
work="$build/fixtures_reproducible"
rm -rf "$work"; mkdir -p "$work/again" "$work/tmp"
trap 'rm -rf "$work"' EXIT

# A script run in the other environment (traced, so that a failure shows where it stopped); a script that
# fails there is run once more on its own, since on a loaded machine a tool can fail for reasons that have
# nothing to do with the bytes it makes, and only a second failure fails the check.
again() {
  local script="$1" name="$2"
  rm -rf "$work/again/$name"; mkdir -p "$work/again/$name"
  (umask 077; env TZ=Asia/Kathmandu LC_ALL=C TMPDIR="$work/tmp" bash -x "$script" "$work/again/$name" \
     > "$work/again/$name.log" 2>&1) || touch "$work/again/$name.failed"
}
names=()
for script in "$src"/tests/fixtures/*.sh; do
  name=$(basename "$script" .sh)
  [ -d "$fixtures/$name" ] || { echo "FAIL fixture $name is missing from $fixtures"; exit 1; }
  again "$script" "$name" &
  names+=("$name")
done
wait
sums() { (cd "$1" && find . -type f ! -name '*.log' -print0 | sort -z | xargs -0 sha256sum); }
: > "$work/first.sums"; : > "$work/again.sums"
for name in "${names[@]}"; do
  if [ -f "$work/again/$name.failed" ]; then
    echo "note: fixture script $name failed in the other environment, once more on its own; it stopped at:"
    tail -5 "$work/again/$name.log"
    rm -f "$work/again/$name.failed"
    again "$src/tests/fixtures/$name.sh" "$name"
  fi
  if [ -f "$work/again/$name.failed" ]; then
    echo "FAIL fixture script $name failed:"; tail -20 "$work/again/$name.log"; exit 1
  fi
  sums "$fixtures/$name" | sed "s|  \./|  $name/|" >> "$work/first.sums"
  sums "$work/again/$name" | sed "s|  \./|  $name/|" >> "$work/again.sums"
done
files=$(wc -l < "$work/first.sums")
differ=$(diff "$work/first.sums" "$work/again.sums" | awk '/^[<>]/ { print $3 }' | sort -u || true)
if [ -n "$differ" ]; then
  # Where each file differs, so that a difference seen once on some machine can be told apart: a time
  # stamp, a counter or a different layout.
  while read -r file; do
    [ -n "$file" ] || continue
    where=$(cmp -l "$fixtures/$file" "$work/again/$file" 2>/dev/null | awk 'NR <= 8 { printf "%s%d", (NR > 1 ? " " : ""), $1 - 1 } END { printf " (%d bytes in all)", NR }' || true)
    echo "FAIL differs between two runs: $file, at bytes ${where:-?}"
  done <<< "$differ"
  echo "FAIL $(echo "$differ" | wc -l) of $files fixture files are not reproducible"
  exit 1
fi
[ "$files" -gt 100 ] || { echo "FAIL only $files fixture files made"; exit 1; }
echo "ok  : $files fixture files, the same bytes in two runs"
