#!/bin/bash
# Signature benchmark: the matcher's rate with the shipped set and each record's finds per GiB of random
# data, of text and of compressed archives (SignatureBench.exe). The archives are made here, the same
# bytes every run: a GiB or so of gzip, bzip2, xz, zstd and zip streams of pseudo-random text, tables
# and the signature samples, cut into pieces the benchmark reads one at a time.
# Usage: bench/signature_bench.sh BUILD [GIB of random data and of text (default 1)]
set -euo pipefail
build=$(cd "${1:?usage: signature_bench.sh BUILD [GIB]}" && pwd)
gib="${2:-1}"
src=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
[ -f "$build/SignatureBench.exe" ] || { echo "build SignatureBench first"; exit 1; }
[ -f "$WINEPREFIX/system.reg" ] || "$src/tests/setup-prefix.sh" "$WINEPREFIX" "$src" >/dev/null

work="$build/bench/signatures"; mkdir -p "$work"
[ -f "$work/samples/manifest.txt" ] || bash "$src/tests/fixtures/signature_samples.sh" "$work/samples" > "$work/samples.log" 2>&1
archives="$work/archives"
if [ ! -f "$archives/done" ]; then
  rm -rf "$archives"; mkdir -p "$archives"
  raw="$work/raw"; mkdir -p "$raw"
  # Inputs that compress by a third or so, as photos, music and programs inside archives do: tables of
  # six-bit numbers and runs of words and numbers from a seeded generator, with each signature sample
  # once (a sample again and again would only be a back-reference): 384 MiB for each compressor but
  # the slow bzip2 (64 MiB).
  python3 - "$raw" "$work/samples" <<'PY'
import os, random, sys
raw, samples = sys.argv[1:3]
rng = random.Random(20261219)
words = ("photo report letter invoice budget family holiday garden river camera winter summer "
         "meeting address number chapter the of and to in is that for it as was with").split()
blobs = [open(os.path.join(samples, n), "rb").read() for n in sorted(os.listdir(samples)) if n != "manifest.txt"]
def chunk():
    if blobs and rng.random() < 0.01:
        return blobs.pop()
    if rng.random() < 0.3:
        return (" ".join(rng.choice(words) if rng.random() < 0.5 else str(rng.randrange(10**9))
                         for _ in range(4096)) + "\n").encode()
    return bytes(b & 63 for b in rng.randbytes(65536))
for name, mib in (("a", 384), ("b", 64)):
    with open(os.path.join(raw, name), "wb") as f:
        left = mib << 20
        while left > 0:
            c = chunk()[:left]
            f.write(c)
            left -= len(c)
PY
  gzip -n -6 -c "$raw/a" > "$work/x.gz"
  bzip2 -9 -c "$raw/b" > "$work/x.bz2"
  xz -1 -T1 -c "$raw/a" > "$work/x.xz"
  zstd -q -9 -T1 -c "$raw/a" > "$work/x.zst"
  (cd "$raw" && touch -d @1704067200 a && zip -X -q -9 "$work/x.zip" a)
  for f in "$work"/x.*; do
    split -b 48M -d "$f" "$archives/$(basename "$f")."
    rm -f "$f"
  done
  rm -rf "$raw"
  touch "$archives/done"
fi
cd "$build"
reg=$(winepath -w "$src/resources/Signatures.reg" 2>/dev/null)
wine SignatureBench.exe "$reg" "$(winepath -w "$work/samples")" "$gib" "$(winepath -w "$archives")"
