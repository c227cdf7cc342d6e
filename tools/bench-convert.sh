#!/usr/bin/env bash
# pavo-convert as whole processes, RUNS times each (medians):
#   - one 640 x 400 CEL picture to a PNG image, smooth and noise, against
#     ImageMagick turning the same picture (its raw 4-bit pixels and its
#     palette) into a PNG, with whether the two show the same pixels;
#   - 1000 small pictures in one call against 1000 calls of one picture each,
#     and that speed-up against the number of processors;
#   - the peak memory of a 640 x 65535 picture to a PNG, and of that PNG
#     back to a CEL picture.
# Needs build/pavo-convert (make build); without ImageMagick it times
# pavo-convert alone.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-15}
convert_bin=$PWD/build/pavo-convert
work=$PWD/build/bench-convert
if [ ! -x "$convert_bin" ]; then
  echo "bench-convert: $convert_bin is missing (make build makes it)" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
. tools/bench-support.sh

echo "== One 640 x 400 picture to PNG: pavo-convert against ${imagemagick:-no ImageMagick}; $runs runs each, in turn"
printf '%-7s %12s %12s %7s %11s  %s\n' picture pavo-convert ImageMagick ratio "peak" "same pixels"
for kind in smooth noise; do
  dir=$work/$kind
  mkdir -p "$dir"
  "$work/bench_picture" "$kind" "$dir"
  # The first 400 rows of the 640 x 800 picture.
  { printf '\x80\x02\x90\x01'; head -c $((4 + 128000)) "$dir/PIC.CEL" | tail -c 128000; } \
    >"$dir/P400.CEL"
  head -c 128000 "$dir/PIC.gray" >"$dir/P400.gray"
  ours=("$convert_bin" -q --kcf "$dir/PAL.KCF" "$dir/P400.CEL" -o "$dir/ours.png")
  theirs=("$imagemagick" -size 640x400 -depth 4 "gray:$dir/P400.gray" "$dir/PAL.ppm"
          -interpolate integer -clut "$dir/im.png")
  "${ours[@]}"
  our_times=()
  their_times=()
  for ((i = 0; i < runs; i++)); do
    our_times+=("$(time_ms "${ours[@]}")")
    [ -n "$imagemagick" ] && their_times+=("$(time_ms "${theirs[@]}")")
  done
  our_ms=$(printf '%s\n' "${our_times[@]}" | median)
  our_peak=$(peak_kib "${ours[@]}")
  if [ -n "$imagemagick" ]; then
    their_ms=$(printf '%s\n' "${their_times[@]}" | median)
    same=$("$imagemagick" "$dir/ours.png" "$dir/im.png" -metric AE -compare -format '%[distortion]' \
      info: 2>/dev/null || echo "?")
    [ "$same" = "0" ] && same=yes || same="no ($same differ)"
    printf '%-7s %9.2f ms %9.2f ms %7.3f %7d KiB  %s\n' "$kind" "$our_ms" "$their_ms" \
      "$(awk -v a="$our_ms" -v b="$their_ms" 'BEGIN { print a / b }')" "$our_peak" "$same"
  else
    printf '%-7s %9.2f ms %12s %7s %7d KiB\n' "$kind" "$our_ms" - - "$our_peak"
  fi
done

echo
count=${PICTURES:-1000}
echo "== $count pictures of 64 x 48 to PNG: one call against $count calls ($(nproc) processors)"
small=$work/small
mkdir -p "$small/in" "$small/one" "$small/each"
"$work/bench_picture" smooth "$small"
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
speedup=$(awk -v a="$each_ms" -v b="$one_ms" 'BEGIN { print a / b }')
printf 'one call %.1f ms, %d calls %.1f ms: %.1f x faster, %.2f x the processors (goal: at least 0.8)\n' \
  "$one_ms" "$count" "$each_ms" "$speedup" "$(awk -v s="$speedup" -v n="$(nproc)" 'BEGIN { print s / n }')"

echo
echo "== Peak memory of a 640 x 65535 picture"
tall=$work/tall
mkdir -p "$tall"
"$work/bench_picture" noise "$tall"
# 81 whole copies of the 640 x 800 picture's rows and 735 rows of another.
{
  printf '\x80\x02\xff\xff'
  for ((i = 0; i < 81; i++)); do tail -c +5 "$tall/PIC.CEL"; done
  head -c $((4 + 735 * 320)) "$tall/PIC.CEL" | tail -c $((735 * 320))
} >"$tall/TALL.CEL"
printf 'CEL to PNG: %d KiB\n' "$(peak_kib "$convert_bin" -q --kcf "$tall/PAL.KCF" "$tall/TALL.CEL" -o "$tall/TALL.png")"
printf 'PNG to CEL: %d KiB\n' "$(peak_kib "$convert_bin" -q "$tall/TALL.png" -o "$tall/BACK.CEL")"
cmp -s "$tall/TALL.CEL" "$tall/BACK.CEL" && echo "the CEL came back byte for byte" || echo "the CEL came back DIFFERENT"
