#!/bin/bash
# Scan benchmark: the engine's sector scan (EngineDriver --scan-only, full default signature set
# from the registry) on a mixed image of real files at sector offsets, beside a plain pass over the
# same image in 10 MiB ReadFile blocks in the same Wine prefix; the scan's peak memory; and, when
# installed, PhotoRec's and foremost's times on the same image. The image is read once first, so
# every figure is from the page cache. Goal: scan time at most 1.25 x the plain read.
# Usage: bench/scan_bench.sh BUILD [SIZE_MIB (default 1024)] [RUNS (default 3)]
set -euo pipefail
build=$(cd "${1:?usage: scan_bench.sh BUILD [SIZE_MIB] [RUNS]}" && pwd)
size_mib="${2:-1024}"; runs="${3:-3}"
src=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
[ -f "$build/EngineDriver.exe" ] && [ -f "$build/ReadBench.exe" ] || { echo "build EngineDriver and ReadBench first"; exit 1; }
[ -f "$WINEPREFIX/system.reg" ] || "$src/tests/setup-prefix.sh" "$WINEPREFIX" "$src" >/dev/null

work="$build/bench"; mkdir -p "$work"
img="$work/mixed_${size_mib}m.img"
if [ ! -f "$img" ]; then
  bash "$src/tests/fixtures/signature_samples.sh" "$work/samples" > "$work/samples.log" 2>&1
  # Real files (not the file-system images) again and again at sector offsets, with runs of
  # random bytes between them standing for the rest of a used disk.
  python3 - "$work/samples" "$img" "$size_mib" <<'PY'
import os, random, sys
samples, img, size_mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
total = size_mib << 20
rng = random.Random(42)
files = []
for line in open(os.path.join(samples, "manifest.txt")):
    name, ids, _ = line.split()
    if not set(ids.split(",")) & {"1", "4", "7", "11"}:
        files.append(open(os.path.join(samples, name), "rb").read())
pool = rng.randbytes(16 << 20)
count = 0
with open(img, "wb") as out:
    pos = 0
    while pos < total:
        data = files[count % len(files)]
        filler = pool[rng.randrange(0, len(pool) - (1 << 20)):][: rng.randrange(0, 1 << 20)]
        for chunk in (data, filler):
            chunk = chunk[: total - pos]
            out.write(chunk)
            pos += len(chunk)
            pad = (-pos) % 512
            if pad and pos < total:
                out.write(b"\0" * min(pad, total - pos)); pos += min(pad, total - pos)
        count += 1
print("made %s: %d files, %d MiB" % (img, count, size_mib))
PY
fi
cat "$img" > /dev/null
winimg="Z:${img//\//\\}"
wine_run() { WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@"; }

best() { sort -n | head -1; }
read_ms=(); scan_ms=(); peak=0; found=""
for i in $(seq 1 "$runs"); do
  read_ms+=("$(wine_run "$build/ReadBench.exe" "$winimg" 2>/dev/null | awk '{print $4}')")
  wine_run "$build/EngineDriver.exe" --scan-only "$winimg" > "$work/scan.out" 2> "$work/scan.err"
  scan_ms+=("$(tail -1 "$work/scan.out" | awk '{print $10}')")
  found=$(tail -1 "$work/scan.out")
  p=$(tr -d "\r" < "$work/scan.err" | awk "/^peak_memory_kib/ {print \$2}"); [ -n "$p" ] && [ "$p" -gt "$peak" ] && peak=$p
done
r=$(printf '%s\n' "${read_ms[@]}" | best); s=$(printf '%s\n' "${scan_ms[@]}" | best)
echo "image:          $img (${size_mib} MiB, page cache)"
echo "plain read:     ${r} ms (10 MiB ReadFile blocks; runs: ${read_ms[*]})"
echo "engine scan:    ${s} ms (runs: ${scan_ms[*]})"
awk -v s="$s" -v r="$r" 'BEGIN { if (r > 0) printf "ratio:          %.2f x the plain read (goal 1.25)\n", s / r }'
echo "found:          $found"
echo "peak memory:    ${peak} KiB (EngineDriver working set)"

tool_time() { local start end; start=$(date +%s%N); "$@" > /dev/null 2>&1 || true; end=$(date +%s%N); echo $(( (end - start) / 1000000 )); }
if command -v photorec > /dev/null; then
  rm -rf "$work/photorec"; mkdir -p "$work/photorec"
  # photorec writes its log into the folder it runs in.
  t=$(cd "$work/photorec" && tool_time photorec /log /d "$work/photorec/f" /cmd "$img" partition_none,fileopt,everything,enable,search)
  echo "photorec:       ${t} ms, $(find "$work/photorec" -type f ! -name '*.log' | wc -l) files carved"
else
  echo "photorec:       not installed (Debian package testdisk)"
fi
if command -v foremost > /dev/null; then
  rm -rf "$work/foremost"
  t=$(tool_time foremost -Q -i "$img" -o "$work/foremost")
  echo "foremost:       ${t} ms, $(find "$work/foremost" -type f ! -name audit.txt | wc -l) files carved"
else
  echo "foremost:       not installed (Debian package foremost)"
fi
