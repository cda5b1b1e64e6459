#!/bin/bash
# Scan benchmark: the engine's sector scan (EngineDriver --scan-only, full default signature set
# from the registry) on a mixed image of real files at sector offsets, beside a plain pass over the
# same image in 10 MiB ReadFile blocks in the same Wine prefix; the scan's peak memory; the time the
# volume takes to store each hit, on a FAT32 image of 100,000 small files made with mkfs.fat and
# mtools; and, when installed, PhotoRec's and foremost's times on the mixed image. Every image is
# read once first, so every figure is from the page cache; figures are medians of the runs (the
# machine may be shared). Goal: scan time at most 1.25 x the plain read. The store's time per hit is
# also measured without a main window, which leaves out its change notifications.
# Each image's found list (the driver's item lines) is summed, so two builds can be compared: with
# a second build folder, its driver runs too, interleaved with the first, and the lists are compared.
# Usage: bench/scan_bench.sh BUILD [SIZE_MIB (default 1024)] [RUNS (default 5)] [OTHER_BUILD]
set -euo pipefail
build=$(cd "${1:?usage: scan_bench.sh BUILD [SIZE_MIB] [RUNS] [OTHER_BUILD]}" && pwd)
size_mib="${2:-1024}"; runs="${3:-5}"
other=""; [ -n "${4:-}" ] && other=$(cd "$4" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
[ -f "$build/EngineDriver.exe" ] && [ -f "$build/ReadBench.exe" ] || { echo "build EngineDriver and ReadBench first"; exit 1; }
[ -z "$other" ] || [ -f "$other/EngineDriver.exe" ] || { echo "no EngineDriver.exe in $other"; exit 1; }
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

# 100,000 small files (tiny PNG, GIF, JPEG, gzip and zip files, each a hit) in 100 folders of a
# FAT32 volume with 2 KiB clusters. Fixed volume id, times and order: the same image every time.
small="$work/small_files.img"
if [ ! -f "$small" ]; then
  sw=$(mktemp -d); trap 'rm -rf "$sw"' EXIT
  export TZ=UTC MTOOLS_SKIP_CHECK=1 SOURCE_DATE_EPOCH=1500000000
  (cd "$sw"
   convert -size 8x8 xc:red -define png:exclude-chunks=date,time +set date:create +set date:modify tiny.png
   convert -size 8x8 xc:blue tiny.gif
   convert -size 8x8 gradient:red-blue -quality 80 -strip tiny.jpg
   printf 'a small text for the archive\n' > note.txt
   touch -d @1500000000 note.txt
   gzip -n -9 -c note.txt > tiny.gz
   zip -X -q tiny.zip note.txt
   python3 - <<'PY'
import os
names = ["tiny.png", "tiny.gif", "tiny.jpg", "tiny.gz", "tiny.zip"]
samples = [open(n, "rb").read() for n in names]
for d in range(100):
    folder = "src/d%03d" % d
    os.makedirs(folder)
    for i in range(1000):
        k = (d * 1000 + i) % len(names)
        path = "%s/f%04d.%s" % (folder, i, names[k].split(".")[1])
        with open(path, "wb") as f:
            f.write(samples[k])
        os.utime(path, (1500000000, 1500000000))
PY
   mkfs.fat -C --invariant -i 20240101 -F 32 -s 4 -S 512 -n SMALLFILES small.img $((320 * 1024)) > /dev/null
   for d in src/d*; do
     name=$(basename "$d")
     mmd -i small.img "::/$name"
     # shellcheck disable=SC2046
     mcopy -i small.img -m $(ls "$d" | sort | sed "s|^|$d/|") "::/$name/"
   done)
  mv "$sw/small.img" "$small"
  rm -rf "$sw"; trap - EXIT
fi

cat "$img" "$small" > /dev/null
wine_run() { WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@"; }
winpath() { echo "Z:${1//\//\\}"; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One scan: its time, its store figures and the sum of its found list.
scan() {  # DRIVER IMAGE TAG [DRIVER OPTION]
  wine_run "$1/EngineDriver.exe" --scan-only ${4:-} "$(winpath "$2")" > "$work/$3.out" 2> "$work/$3.err"
  local ms store hits sum peak
  ms=$(tail -1 "$work/$3.out" | awk '{print $10}')
  hits=$(tr -d "\r" < "$work/$3.err" | awk '/^scan_hits/ {print $2}')
  store=$(tr -d "\r" < "$work/$3.err" | awk '/^scan_hits/ {print $4}')
  peak=$(tr -d "\r" < "$work/$3.err" | awk '/^peak_memory_kib/ {print $2}')
  sum=$(head -n -1 "$work/$3.out" | sha256sum | cut -c1-16)
  echo "$ms ${hits:-0} ${store:-0} ${peak:-0} $sum $(tail -1 "$work/$3.out" | tr '\t' ' ')"
}

builds=("$build"); [ -n "$other" ] && builds+=("$other")
declare -A times sums found hitcount
for i in $(seq 1 "$runs"); do
  times[read_mixed]+=" $(wine_run "$build/ReadBench.exe" "$(winpath "$img")" 2>/dev/null | awk '{print $4}')"
  times[read_small]+=" $(wine_run "$build/ReadBench.exe" "$(winpath "$small")" 2>/dev/null | awk '{print $4}')"
  for b in "${!builds[@]}"; do
    for which in mixed small; do
      image=$img; [ $which = small ] && image=$small
      read -r ms hits store peak sum summary < <(scan "${builds[$b]}" "$image" "scan_${b}_$which")
      times[scan_${b}_$which]+=" $ms"
      times[perhit_${b}_$which]+=" $(awk -v s="$store" -v h="$hits" 'BEGIN { printf "%.2f", (h > 0 ? s / h : 0) }')"
      times[peak_${b}_$which]+=" $peak"
      sums[$b$which]=$sum; found[$b$which]=$summary; hitcount[$b$which]=$hits
    done
    # The same scan without a main window: the store posts no change notifications.
    read -r ms hits store peak sum summary < <(scan "${builds[$b]}" "$img" "scan_${b}_quiet" --no-window)
    times[perhit_${b}_quiet]+=" $(awk -v s="$store" -v h="$hits" 'BEGIN { printf "%.2f", (h > 0 ? s / h : 0) }')"
  done
done
m() { echo "${times[$1]}" | tr ' ' '\n' | grep . | median; }
list() { echo "${times[$1]}" | sed 's/^ //'; }

echo "mixed image:    $img (${size_mib} MiB, page cache; medians of $runs runs)"
echo "small files:    $small (100,000 files of 48 to 304 bytes, FAT32, 2 KiB clusters)"
echo "plain read:     mixed $(m read_mixed) ms (runs: $(list read_mixed)); small files $(m read_small) ms (runs: $(list read_small))"
for b in "${!builds[@]}"; do
  label="build"; [ "$b" = 1 ] && label="other build"
  echo "$label: ${builds[$b]}"
  s=$(m scan_${b}_mixed)
  echo "  scan, mixed:  $s ms (runs: $(list scan_${b}_mixed))"
  awk -v s="$s" -v r="$(m read_mixed)" 'BEGIN { if (r > 0) printf "  ratio:        %.2f x the plain read (goal 1.25)\n", s / r }'
  echo "  scan, small:  $(m scan_${b}_small) ms (runs: $(list scan_${b}_small)), ${hitcount[${b}small]} hits"
  echo "  per stored hit: $(m perhit_${b}_small) us on the small files (runs: $(list perhit_${b}_small)); $(m perhit_${b}_mixed) us on the mixed image"
  echo "                  $(m perhit_${b}_quiet) us on the mixed image without the change notifications (runs: $(list perhit_${b}_quiet))"
  echo "  peak memory:  $(m peak_${b}_mixed) KiB (EngineDriver working set, mixed image)"
  echo "  found:        mixed: ${found[${b}mixed]} (list ${sums[${b}mixed]}); small: ${found[${b}small]} (list ${sums[${b}small]})"
done
if [ -n "$other" ]; then
  same=yes
  for which in mixed small; do
    cmp -s <(head -n -1 "$work/scan_0_$which.out") <(head -n -1 "$work/scan_1_$which.out") || same=no
  done
  echo "found lists of the two builds identical: $same"
fi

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
