#!/bin/bash
# Every fixture script makes the same bytes on every run: each one runs twice, one run after the
# other (so the clock has moved on by more than the 2 s of a FAT time stamp), the second with
# another time zone, umask, locale and temporary folder, and every file the two runs wrote must
# have the same checksum. A test that passes on one machine then passes on a fresh one too: no
# sample depends on the clock, a random seed or the encoder's thread timing.
# Usage: fixtures_reproducible.sh BUILD SRC
set -euo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
work="$build/fixtures_reproducible"
rm -rf "$work"; mkdir -p "$work/a" "$work/b" "$work/tmp"
trap 'rm -rf "$work"' EXIT

run() { # folder, then the environment to run in
  local dest="$1"; shift
  for script in "$src"/tests/fixtures/*.sh; do
    local name; name=$(basename "$script" .sh)
    mkdir -p "$dest/$name"
    if ! env "$@" bash "$script" "$dest/$name" > "$dest/$name.log" 2>&1; then
      echo "FAIL fixture script $name failed:"; tail -20 "$dest/$name.log"; exit 1
    fi
  done
}
sums() { (cd "$1" && find . -type f ! -name '*.log' -print0 | sort -z | xargs -0 sha256sum); }

run "$work/a" TZ=UTC LC_ALL=C.UTF-8
(umask 077; run "$work/b" TZ=Asia/Kathmandu LC_ALL=C TMPDIR="$work/tmp")
sums "$work/a" > "$work/a.sums"; sums "$work/b" > "$work/b.sums"
files=$(wc -l < "$work/a.sums")
differ=$(diff "$work/a.sums" "$work/b.sums" | awk '/^[<>]/ { print $3 }' | sort -u || true)
if [ -n "$differ" ]; then
  echo "$differ" | sed 's/^/FAIL differs between two runs: /'
  echo "FAIL $(echo "$differ" | wc -l) of $files fixture files are not reproducible"
  exit 1
fi
[ "$files" -gt 100 ] || { echo "FAIL only $files fixture files made"; exit 1; }
echo "ok  : $files fixture files, the same bytes in two runs"
