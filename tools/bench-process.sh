#!/usr/bin/env bash
# The whole process against two yardsticks, on equal work. For a smooth
# 640 x 800 picture and one of random noise, read whole (-P) and shown as
# its first 400 lines, it runs in turn, RUNS times each:
#   build/pavo --display=headless --keys="ROLLDOWN TAB" --screenshot=... -P PIC.CEL PAL.KCF
#   build-bench/bench_minimal PIC.CEL PAL.KCF ...    the least a program can do for that PNG
#   ImageMagick: the same picture's raw 4-bit pixels, cropped to the first
#   400 lines and coloured by its palette, as a PNG
# and prints the median times, pavo's ratio to each, the peak memory of each
# run and whether the three PNGs show the same pixels. Under Xvfb (when it is
# installed) it then times a run in a window that ends at its first key wait,
# against SDL's own part of a window's start (build-bench/bench_window_start)
# and the same run headless. Needs build/pavo (make build) and the programs
# of the benchmark build (make bench-process makes both); without ImageMagick
# it leaves that column out.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-15}
pavo=build/pavo
tools=build-bench
work=build/bench-process
for program in "$pavo" "$tools/bench_picture" "$tools/bench_minimal" "$tools/bench_peak_memory"; do
  if [ ! -x "$program" ]; then
    echo "bench-process: $program is missing (make bench-process makes it)" >&2
    exit 1
  fi
done
mkdir -p "$work"

# Peak memory by /usr/bin/time, or else by a wrapper of our own.
if [ -x /usr/bin/time ]; then
  peak=(/usr/bin/time -v)
else
  peak=("$tools/bench_peak_memory")
fi
peak_kib() {
  "${peak[@]}" "$@" 2>&1 >/dev/null | awk -F': *' '/Maximum resident set size/ { print $2 }'
}

# ImageMagick's own program, not a script standing in front of it.
imagemagick=""
for candidate in $(type -ap magick convert 2>/dev/null); do
  if [ "$(head -c 2 "$candidate")" != "#!" ]; then
    imagemagick=$candidate
    break
  fi
done

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# Milliseconds of one run of the command, its output thrown away.
time_ms() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) * 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# "yes" when the two PNGs show the same pixels.
same_pixels() {
  local differ
  differ=$("$imagemagick" "$1" "$2" -metric AE -compare -format '%[distortion]' info: 2>/dev/null ||
    echo "?")
  [ "$differ" = "0" ] && echo yes || echo "no ($differ differ)"
}

echo "pavo against the least program for its output and ${imagemagick:-no ImageMagick (not installed)}"
echo "$runs runs each, in turn, on $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
printf '%-7s %9s %9s %6s %9s %6s %9s %9s %9s  %s\n' picture pavo minimal ratio ImageMagick ratio \
  "pavo KiB" "min KiB" "IM KiB" "same pixels"
declare -A headless_ms
for kind in smooth noise; do
  dir="$PWD/$work/$kind"
  mkdir -p "$dir"
  "$tools/bench_picture" "$kind" "$dir"
  pavo_run=("$pavo" --display=headless --keys="ROLLDOWN TAB" --screenshot="$dir/pavo.png" -P
            "$dir/PIC.CEL" "$dir/PAL.KCF")
  minimal_run=("$tools/bench_minimal" "$dir/PIC.CEL" "$dir/PAL.KCF" "$dir/minimal.png")
  im_run=("$imagemagick" -size 640x800 -depth 4 "gray:$dir/PIC.gray" -crop 640x400+0+0 +repage
          "$dir/PAL.ppm" -interpolate integer -clut "$dir/im.png")
  pavo_times=()
  minimal_times=()
  im_times=()
  "${pavo_run[@]}" >/dev/null  # the files into the page cache
  for ((i = 0; i < runs; i++)); do
    pavo_times+=("$(time_ms "${pavo_run[@]}")")
    minimal_times+=("$(time_ms "${minimal_run[@]}")")
    [ -z "$imagemagick" ] || im_times+=("$(time_ms "${im_run[@]}")")
  done
  pavo_ms=$(printf '%s\n' "${pavo_times[@]}" | median)
  minimal_ms=$(printf '%s\n' "${minimal_times[@]}" | median)
  headless_ms[$kind]=$pavo_ms
  pavo_peak=$(peak_kib "${pavo_run[@]}")
  minimal_peak=$(peak_kib "${minimal_run[@]}")
  if [ -n "$imagemagick" ]; then
    im_ms=$(printf '%s\n' "${im_times[@]}" | median)
    im_peak=$(peak_kib "${im_run[@]}")
    same="$(same_pixels "$dir/pavo.png" "$dir/minimal.png") / $(same_pixels "$dir/pavo.png" "$dir/im.png")"
    printf '%-7s %6.1f ms %6.1f ms %6s %8.1f ms %6s %9d %9d %9d  %s\n' "$kind" "$pavo_ms" \
      "$minimal_ms" "$(ratio "$pavo_ms" "$minimal_ms")" "$im_ms" "$(ratio "$pavo_ms" "$im_ms")" \
      "$pavo_peak" "$minimal_peak" "$im_peak" "$same"
  else
    printf '%-7s %6.1f ms %6.1f ms %6s %11s %6s %9d %9d %9s\n' "$kind" "$pavo_ms" "$minimal_ms" \
      "$(ratio "$pavo_ms" "$minimal_ms")" - - "$pavo_peak" "$minimal_peak" -
  fi
done
echo "same pixels: pavo's screenshot against the minimal program's / ImageMagick's PNG"

# In a window, under an X server of our own.
if ! command -v Xvfb >/dev/null || [ ! -x "$tools/bench_window_start" ]; then
  echo "no Xvfb (or a pavo without the window): the window is not timed"
  exit 0
fi
rm -f "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1200x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start: the window is not timed"
  exit 0
fi
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
dir="$PWD/$work/smooth"
window_run=("$pavo" --display=window --scale=2 --keys="ROLLDOWN TAB" -P "$dir/PIC.CEL" "$dir/PAL.KCF")
"${window_run[@]}" >/dev/null
window_times=()
sdl_times=()
for ((i = 0; i < runs; i++)); do
  window_times+=("$(time_ms "${window_run[@]}")")
  sdl_times+=("$(time_ms "$tools/bench_window_start")")
done
window_ms=$(printf '%s\n' "${window_times[@]}" | median)
sdl_ms=$(printf '%s\n' "${sdl_times[@]}" | median)
printf 'smooth in a window (1280 x 800, to its first key wait and out): %.1f ms (headless %.1f ms)\n' \
  "$window_ms" "${headless_ms[smooth]}"
printf "SDL's own part: start its video, a window, a renderer, one frame: %.1f ms (%s of it)\n" \
  "$sdl_ms" "$(awk -v a="$sdl_ms" -v b="$window_ms" 'BEGIN { printf "%.0f%%", 100 * a / b }')"
