# What the whole-process benchmarks share, sourced by tools/bench-process.sh
# and tools/bench-convert.sh once they have set $tools (the benchmark
# build's programs): the peak memory of a run, ImageMagick's own program,
# medians, the time of one run, ratios and whether two PNGs show the same
# pixels.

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
