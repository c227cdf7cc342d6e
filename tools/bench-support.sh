# What the whole-process benchmarks share (sourced by tools/bench-process.sh
# and tools/bench-convert.sh, which set $work first): the picture maker built
# into $work, the peak memory of a run, ImageMagick's own program, medians
# and the time of one run.

"${CXX:-c++}" -O2 -std=c++20 -o "$work/bench_picture" tools/bench_picture.cpp

# Peak memory by /usr/bin/time, or else by a wrapper of our own.
if [ -x /usr/bin/time ]; then
  peak=(/usr/bin/time -v)
else
  "${CXX:-c++}" -O2 -std=c++20 -o "$work/bench_peak_memory" tools/bench_peak_memory.cpp
  peak=("$work/bench_peak_memory")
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

# Milliseconds of one run of the command, its output dropped.
time_ms() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) * 1000 }'
}
