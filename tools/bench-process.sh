#!/usr/bin/env bash
# The whole process against ImageMagick: for a smooth 640 x 800 picture and
# one of random noise, runs
#   build/pavo --display=headless --keys="ROLLDOWN TAB" --screenshot=... -P PIC.CEL PAL.KCF
# and ImageMagick turning the same picture (its raw 4-bit pixels and its
# palette) into a PNG, RUNS times each in turn, and prints the median times,
# their ratio and the peak memory of each. Needs build/pavo (make build);
# without ImageMagick it times pavo alone.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-15}
pavo=build/pavo
work=build/bench-process
if [ ! -x "$pavo" ]; then
  echo "bench-process: $pavo is missing (make build makes it)" >&2
  exit 1
fi
mkdir -p "$work"
. tools/bench-support.sh

echo "pavo against ${imagemagick:-no ImageMagick (not installed)}; $runs runs each, in turn"
printf '%-7s %12s %12s %7s %11s %11s  %s\n' picture "pavo" "ImageMagick" ratio "pavo peak" "IM peak" "same pixels"
for kind in smooth noise; do
  dir="$PWD/$work/$kind"
  mkdir -p "$dir"
  "$work/bench_picture" "$kind" "$dir"
  pavo_run=("$pavo" --display=headless --keys="ROLLDOWN TAB" --screenshot="$dir/pavo.png" -P
            "$dir/PIC.CEL" "$dir/PAL.KCF")
  im_run=("$imagemagick" -size 640x800 -depth 4 "gray:$dir/PIC.gray" "$dir/PAL.ppm"
          -interpolate integer -clut "$dir/im.png")
  pavo_times=()
  im_times=()
  "${pavo_run[@]}" >/dev/null  # the files into the page cache
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "${pavo_run[@]}" >/dev/null
    end=$EPOCHREALTIME
    pavo_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) * 1000 }')")
    if [ -n "$imagemagick" ]; then
      start=$EPOCHREALTIME
      "${im_run[@]}"
      end=$EPOCHREALTIME
      im_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) * 1000 }')")
    fi
  done
  pavo_ms=$(printf '%s\n' "${pavo_times[@]}" | median)
  pavo_peak=$(peak_kib "${pavo_run[@]}")
  if [ -n "$imagemagick" ]; then
    im_ms=$(printf '%s\n' "${im_times[@]}" | median)
    im_peak=$(peak_kib "${im_run[@]}")
    # The screenshot holds lines 0 to 399 of the picture.
    same=$("$imagemagick" "$dir/pavo.png" \( "$dir/im.png" -crop 640x400+0+0 +repage \) \
      -metric AE -compare -format '%[distortion]' info: 2>/dev/null || echo "?")
    [ "$same" = "0" ] && same=yes || same="no ($same differ)"
    printf '%-7s %9.1f ms %9.1f ms %7.3f %7d KiB %7d KiB  %s\n' "$kind" "$pavo_ms" "$im_ms" \
      "$(awk -v a="$pavo_ms" -v b="$im_ms" 'BEGIN { print a / b }')" "$pavo_peak" "$im_peak" "$same"
  else
    printf '%-7s %9.1f ms %12s %7s %7d KiB\n' "$kind" "$pavo_ms" - - "$pavo_peak"
  fi
done
