#!/usr/bin/env bash
# pavo-convert as whole processes, RUNS times each (medians):
#   - one 640 x 400 CEL picture to a PNG image, smooth and noise, against the
#     least program for the same PNG (build-bench/bench_minimal: the rows
#     straight into libpng) and ImageMagick turning the same picture (its raw
#     4-bit pixels and its palette) into a PNG, with whether the three show
#     the same pixels;
#   - 1000 small pictures in one call against 1000 calls of one picture each,
#     and that speed-up against the number of processors;
#   - the peak memory of a 640 x 65535 picture to a PNG, and of that PNG
#     back to a CEL picture (which must come back byte for byte).
# Needs build/pavo-convert (make build) and the programs of the benchmark
# build (make bench-convert makes both); without ImageMagick it leaves that
# column out.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-15}
convert_bin=$PWD/build/pavo-convert
tools=$PWD/build-bench
work=$PWD/build/bench-convert
for program in "$convert_bin" "$tools/bench_picture" "$tools/bench_minimal" \
  "$tools/bench_peak_memory"; do
  if [ ! -x "$program" ]; then
    echo "bench-convert: $program is missing (make bench-convert makes it)" >&2
    exit 1
  fi
done
rm -rf "$work"
mkdir -p "$work"

. tools/bench-support.sh

echo "== One 640 x 400 picture to PNG: pavo-convert against the least program for its output"
echo "   and ${imagemagick:-no ImageMagick (not installed)}; $runs runs each, in turn"
printf '%-7s %9s %9s %6s %9s %6s %9s  %s\n' picture convert minimal ratio ImageMagick ratio \
  "peak KiB" "same pixels"
for kind in smooth noise; do
  dir=$work/$kind
  mkdir -p "$dir"
  "$tools/bench_picture" "$kind" "$dir"
  # The first 400 rows of the 640 x 800 picture.
  { printf '\x80\x02\x90\x01'; head -c $((4 + 128000)) "$dir/PIC.CEL" | tail -c 128000; } \
    >"$dir/P400.CEL"
  ours=("$convert_bin" -q --kcf "$dir/PAL.KCF" "$dir/P400.CEL" -o "$dir/ours.png")
  minimal=("$tools/bench_minimal" "$dir/P400.CEL" "$dir/PAL.KCF" "$dir/minimal.png")
  theirs=("$imagemagick" -size 640x800 -depth 4 "gray:$dir/PIC.gray" -crop 640x400+0+0 +repage
          "$dir/PAL.ppm" -interpolate integer -clut "$dir/im.png")
  "${ours[@]}"  # the files into the page cache
  our_times=()
  minimal_times=()
  their_times=()
  for ((i = 0; i < runs; i++)); do
    our_times+=("$(time_ms "${ours[@]}")")
    minimal_times+=("$(time_ms "${minimal[@]}")")
    [ -z "$imagemagick" ] || their_times+=("$(time_ms "${theirs[@]}")")
  done
  our_ms=$(printf '%s\n' "${our_times[@]}" | median)
  minimal_ms=$(printf '%s\n' "${minimal_times[@]}" | median)
  our_peak=$(peak_kib "${ours[@]}")
  if [ -n "$imagemagick" ]; then
    their_ms=$(printf '%s\n' "${their_times[@]}" | median)
    same="$(same_pixels "$dir/ours.png" "$dir/minimal.png") / $(same_pixels "$dir/ours.png" "$dir/im.png")"
    printf '%-7s %6.2f ms %6.2f ms %6s %8.2f ms %6s %9d  %s\n' "$kind" "$our_ms" "$minimal_ms" \
      "$(ratio "$our_ms" "$minimal_ms")" "$their_ms" "$(ratio "$our_ms" "$their_ms")" \
      "$our_peak" "$same"
  else
    printf '%-7s %6.2f ms %6.2f ms %6s %11s %6s %9d\n' "$kind" "$our_ms" "$minimal_ms" \
      "$(ratio "$our_ms" "$minimal_ms")" - - "$our_peak"
  fi
done
echo "same pixels: pavo-convert's PNG against the minimal program's / ImageMagick's"

echo
count=${PICTURES:-1000}
echo "== $count pictures of 64 x 48 to PNG: one call against $count calls ($(nproc) processors)"
small=$work/small
mkdir -p "$small/in" "$small/one" "$small/each"
"$tools/bench_picture" smooth "$small"
for ((i = 0; i < count; i++)); do
  # 48 rows of 64 pixels from a different place of the picture each time.
  { printf '\x40\x00\x30\x00'; head -c $((4 + (i % 700) * 320 + 1536)) "$small/PIC.CEL" | tail -c 1536; } \
    >"$small/in/P$i.CEL"
done
one_call() { "$convert_bin" -q --kcf "$small/PAL.KCF" -d "$small/one" "$small"/in/*.CEL; }
each_call() {
  for f in "$small"/in/*.CEL; do
    "$convert_bin" -q --kcf "$small/PAL.KCF" "$f" -o "$small/each/$(basename "$f" .CEL).png"
  done
}
one_times=()
each_times=()
for ((i = 0; i < ${RUNS_MANY:-3}; i++)); do
  one_times+=("$(time_ms one_call)")
  each_times+=("$(time_ms each_call)")
done
one_ms=$(printf '%s\n' "${one_times[@]}" | median)
each_ms=$(printf '%s\n' "${each_times[@]}" | median)
speedup=$(ratio "$each_ms" "$one_ms")
printf 'one call %.1f ms, %d calls %.1f ms: %s x faster, %s x the processors (goal: at least 0.8)\n' \
  "$one_ms" "$count" "$each_ms" "$speedup" "$(ratio "$speedup" "$(nproc)")"

echo
echo "== Peak memory of a 640 x 65535 picture"
tall=$work/tall
mkdir -p "$tall"
"$tools/bench_picture" noise "$tall"
# 81 whole copies of the 640 x 800 picture's rows and 735 rows of another.
{
  printf '\x80\x02\xff\xff'
  for ((i = 0; i < 81; i++)); do tail -c +5 "$tall/PIC.CEL"; done
  head -c $((4 + 735 * 320)) "$tall/PIC.CEL" | tail -c $((735 * 320))
} >"$tall/TALL.CEL"
printf 'CEL to PNG: %d KiB\n' "$(peak_kib "$convert_bin" -q --kcf "$tall/PAL.KCF" "$tall/TALL.CEL" -o "$tall/TALL.png")"
printf 'PNG to CEL: %d KiB\n' "$(peak_kib "$convert_bin" -q "$tall/TALL.png" -o "$tall/BACK.CEL")"
cmp -s "$tall/TALL.CEL" "$tall/BACK.CEL" && echo "the CEL came back byte for byte" || echo "the CEL came back DIFFERENT"
