#!/usr/bin/env bash
# Runs the same cases on two builds of pavo and pavo-convert and says where
# they differ: standard output, standard error, exit codes, screenshots and
# converted files, byte for byte. For a change that should change nothing a
# user can see: build the old tree and the new one (Release), then
#   tools/compare-builds.sh OLD_BUILD_DIR NEW_BUILD_DIR
# Each case runs in a scratch directory of its own that holds the same
# pictures for both builds (the old build's sample/SAMPLE.CEL among them), so
# that paths in messages are the same. The window front end runs on an Xvfb
# of the script's own and the terminal front end on a pty made by script(1),
# where those are there.
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY  # only the window cases have a display, of their own
old=$(realpath "${1:?usage: compare-builds.sh OLD_BUILD_DIR NEW_BUILD_DIR}")
new=$(realpath "${2:?usage: compare-builds.sh OLD_BUILD_DIR NEW_BUILD_DIR}")
for build in "$old" "$new"; do
  for program in pavo pavo-convert; do
    [ -x "$build/$program" ] || { echo "no $build/$program" >&2; exit 2; }
  done
done
scratch=$(mktemp -d)
xvfb=""
# COMPARE_KEEP=1 keeps the scratch directory, to look at the cases' results.
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  if [ -z "${COMPARE_KEEP:-}" ]; then rm -rf "$scratch"; else echo "results in $scratch"; fi
}
trap cleanup EXIT

# The pictures every case can use: the build's sample, pictures made here
# (PNG images of a few shapes, turned into CEL pictures and KCF palettes by
# the old converter), a palette only as *.CCB, a CEL named as the palette, a
# file that is no picture.
fixtures=$scratch/fixtures
mkdir -p "$fixtures/sample" "$fixtures/ccb" "$fixtures/none" "$fixtures/two"
cp "$old/sample/SAMPLE.CEL" "$old/sample/SAMPLE.KCF" "$fixtures/sample/"
python3 - "$fixtures" <<'EOF'
import struct, sys, zlib
def png(path, w, h, pixel, alpha=False):
    kind, size = (6, 4) if alpha else (2, 3)
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)[:size]) for x in range(w)) for y in range(h))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, kind, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
d = sys.argv[1]
png(d + "/BARS.png", 96, 64, lambda x, y: ((x // 12) * 32 % 256, (y // 8) * 36 % 256, 128, 255))
png(d + "/WIDE.png", 640, 48, lambda x, y: ((x * 3) % 256, 255 - (x % 256), (y * 5) % 256, 255))
png(d + "/DOT.png", 1, 1, lambda x, y: (255, 0, 0, 255))
png(d + "/TALL.png", 24, 400, lambda x, y: ((y % 16) * 16, 0, 255 - (y % 16) * 16, 255))
png(d + "/CLEAR.png", 32, 32, lambda x, y: (0, 200, 0, 255 if (x + y) % 3 else 0), alpha=True)
png(d + "/MANY.png", 200, 120, lambda x, y: ((x * 7 + y) % 256, (x * y) % 256, (y * 11) % 256, 255))
EOF
(cd "$fixtures" && "$old/pavo-convert" -q BARS.png WIDE.png DOT.png TALL.png MANY.png >/dev/null)
(cd "$fixtures" && "$old/pavo-convert" -q --transparent CLEAR.png >/dev/null)
cp "$fixtures/BARS.CEL" "$fixtures/ccb/BARS.CEL"
cp "$fixtures/BARS.KCF" "$fixtures/ccb/BARS.CCB"
cp "$fixtures/WIDE.CEL" "$fixtures/none/WIDE.CEL"
cp "$fixtures/DOT.CEL" "$fixtures/TALL.CEL" "$fixtures/two/"
printf 'not a picture\n' >"$fixtures/JUNK.CEL"
head -c 40 "$fixtures/MANY.CEL" >"$fixtures/CUT.CEL"

# pavo's cases: a name and the arguments, run in the fixtures' copy with
# DISPLAY and WAYLAND_DISPLAY unset and standard input from /dev/null.
pavo_cases=(
  "version|--version"
  "help|--help"
  "help-sjis|--help --sjis"
  "viewer-help|--display=headless -h"
  "no-arguments|--display=headless"
  "bad-option|--bogus sample/SAMPLE.CEL"
  "bad-display|--display=paper sample/SAMPLE.CEL"
  "bad-keys|--keys=NOKEY sample/SAMPLE.CEL"
  "bad-scale|--scale=99 sample/SAMPLE.CEL"
  "window-no-display|--display=window sample/SAMPLE.CEL"
  "terminal-not-tty|--display=terminal sample/SAMPLE.CEL"
  "sample-tab|--display=headless --keys=TAB sample/SAMPLE.CEL sample/SAMPLE.KCF"
  "sample-shot|--display=headless --keys=ROLLDOWN+TAB --screenshot=shot.png sample/SAMPLE.CEL sample/SAMPLE.KCF"
  "sample-groups|--display=headless --keys=1 2 3 INS INS ESC --screenshot=shot.png sample/SAMPLE.CEL"
  "sample-move|--display=headless --keys=RET RET DEL LEFT LEFT UP RET TAB --screenshot=shot.png sample/SAMPLE.CEL"
  "sample-help|--display=headless --keys=HELP SPACE TAB sample/SAMPLE.CEL"
  "sample-bs|--display=headless --keys=BS --screenshot=shot.png sample/SAMPLE.CEL"
  "sample-stop|--display=headless --keys=STOP --screenshot=shot.png sample/SAMPLE.CEL"
  "sample-script-ends|--display=headless --keys=1 sample/SAMPLE.CEL"
  "sample-sjis|--display=headless --sjis --keys=TAB sample/SAMPLE.CEL"
  "auto-headless|--keys=TAB --screenshot=shot.png sample/SAMPLE.CEL"
  "bars|--display=headless --keys=TAB --screenshot=shot.png BARS.CEL"
  "wide|--display=headless --keys=ROLLUP ROLLDOWN TAB --screenshot=shot.png WIDE.CEL WIDE.KCF"
  "dot|--display=headless --keys=TAB --screenshot=shot.png DOT.CEL"
  "tall|--display=headless --keys=RET RET TAB --screenshot=shot.png TALL.CEL TALL.KCF"
  "clear|--display=headless --keys=TAB --screenshot=shot.png CLEAR.CEL"
  "many|--display=headless --keys=5 TAB --screenshot=shot.png MANY.CEL"
  "ccb|--display=headless --keys=TAB --screenshot=shot.png ccb/BARS.CEL"
  "no-palette|--display=headless --keys=TAB --screenshot=shot.png none/WIDE.CEL"
  "mono|--display=headless --keys=TAB --screenshot=shot.png BARS.CEL /M"
  "cel-as-palette|--display=headless --keys=TAB --screenshot=shot.png two/DOT.CEL two/TALL.CEL"
  "wildcard|--display=headless --keys=TAB TAB --screenshot=shot.png two/*.CEL"
  "missing|--display=headless --keys=TAB NOSUCH.CEL"
  "junk|--display=headless --keys=TAB JUNK.CEL"
  "cut|--display=headless --keys=TAB --screenshot=shot.png CUT.CEL"
  "shot-bad-name|--display=headless --keys=TAB --screenshot=shot.txt sample/SAMPLE.CEL"
  "shot-no-dir|--display=headless --keys=TAB --screenshot=nodir/shot.png sample/SAMPLE.CEL"
  "shot-is-input|--display=headless --keys=TAB --screenshot=BARS.png BARS.png"
  "shot-taken|--display=headless --keys=TAB --screenshot=BARS.png sample/SAMPLE.CEL"
  "double-dash|--display=headless --keys=TAB -- --help sample/SAMPLE.CEL"
)
# pavo-convert's cases, run in the fixtures' copy; every file made is compared.
convert_cases=(
  "c-version|--version"
  "c-help|--help"
  "c-no-input|"
  "c-bad-option|--bogus BARS.CEL"
  "c-cel|-o out.png BARS.CEL"
  "c-cel-group|--group 3 --half -o out.png sample/SAMPLE.CEL"
  "c-cel-kcf|--kcf WIDE.KCF -o out.png BARS.CEL"
  "c-cel-mono|--mono -o out.png BARS.CEL"
  "c-cel-transparent|--transparent -o out.png CLEAR.CEL"
  "c-sheet|--sheet -o out.png sample/SAMPLE.CEL"
  "c-thumbnail|--thumbnail 64 sample/SAMPLE.CEL out.png"
  "c-ccb|-o out.png ccb/BARS.CEL"
  "c-png|-o OUT.CEL MANY.png"
  "c-png-colors|--colors 4 --dither -o OUT.CEL MANY.png"
  "c-png-palette|--palette sample/SAMPLE.KCF:2 -o OUT.CEL BARS.png"
  "c-png-transparent|--transparent -o OUT.CEL CLEAR.png"
  "c-directory|-d outdir BARS.CEL WIDE.CEL DOT.png"
  "c-missing|-o out.png NOSUCH.CEL"
  "c-junk|-o out.png JUNK.CEL"
  "c-cut|-o out.png CUT.CEL"
  "c-exists|-o BARS.png BARS.CEL"
)

# Runs one case of one build into results/NAME: stdout, stderr, the exit
# code, and the files the case made or changed.
run_case() {
  local build=$1 program=$2 name=$3 args=$4 side=$5
  local place=$scratch/$side/run/$name out=$scratch/$side/results/$name
  mkdir -p "$place" "$out"
  cp -a "$fixtures/." "$place/"
  local -a words=()
  # One argument a word, except a --keys= script, which keeps its spaces up
  # to the next option or picture.
  local rest=$args
  while [ -n "$rest" ]; do
    rest=${rest# }
    if [[ $rest == --keys=* ]]; then
      local script=${rest#--keys=} keys=""
      while [ -n "$script" ]; do
        local word=${script%% *}
        case $word in
          --* | *.CEL | *.KCF | /*) break ;;
        esac
        keys="$keys${keys:+ }$word"
        if [[ $script == *" "* ]]; then script=${script#* }; else script=""; fi
      done
      words+=("--keys=$keys")
      rest=$script
      continue
    fi
    local word=${rest%% *}
    [ -n "$word" ] && words+=("$word")
    if [[ $rest == *" "* ]]; then rest=${rest#* }; else rest=""; fi
  done
  local code=0
  local -a environment=(env -u DISPLAY -u WAYLAND_DISPLAY)
  [ -n "${DISPLAY:-}" ] && environment=(env -u WAYLAND_DISPLAY "DISPLAY=$DISPLAY")
  (cd "$place" && "${environment[@]}" "$build/$program" "${words[@]}" \
    </dev/null >"$out/stdout" 2>"$out/stderr") || code=$?
  echo "$code" >"$out/exit-code"
  # The files made or changed, beside the fixtures.
  (cd "$place" && find . -type f -newer "$scratch/$side/start" | sort | while read -r file; do
    mkdir -p "$out/files/$(dirname "$file")"
    cp "$file" "$out/files/$file"
  done)
}

# The terminal front end on a pty of its own, 80 x 24, with a key script.
terminal_cases=(
  "t-symbols|--display=terminal --terminal-graphics=symbols --keys=TAB sample/SAMPLE.CEL"
  "t-symbols-bs|--display=terminal --terminal-graphics=symbols --keys=BS sample/SAMPLE.CEL"
  "t-auto|--terminal-graphics=symbols --keys=1 TAB BARS.CEL"
)
run_terminal_case() {
  local build=$1 name=$2 args=$3 side=$4
  local place=$scratch/$side/run/$name out=$scratch/$side/results/$name
  mkdir -p "$place" "$out"
  cp -a "$fixtures/." "$place/"
  local keys=${args#*--keys=}
  keys=${keys% *.CEL}
  local before=${args%%--keys=*} picture=${args##* }
  local code=0
  (cd "$place" && env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color COLUMNS=80 LINES=24 \
    script -qec "stty rows 24 cols 80; $build/pavo $before '--keys=$keys' $picture" /dev/null \
    </dev/null >"$out/pty" 2>&1) || code=$?
  echo "$code" >"$out/exit-code"
}

# The window front end on an X server of the script's own, where Xvfb is
# there: runs whose keys all come from the script close the window at their
# end, so that nothing waits for a user.
window_cases=(
  "w-tab|--display=window --keys=TAB --screenshot=shot.png sample/SAMPLE.CEL"
  "w-groups|--display=window --keys=1 INS RET ESC --screenshot=shot.png BARS.CEL"
  "w-auto|--keys=TAB --screenshot=shot.png WIDE.CEL"
  "w-bs|--display=window --scale=1 --keys=BS sample/SAMPLE.CEL"
)
display=""
if command -v Xvfb >/dev/null; then
  exec {display_pipe}<> <(:)
  Xvfb -displayfd "$display_pipe" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 10 number <&"$display_pipe" && display=":$number"
fi

for side in old new; do
  build=$old
  [ "$side" = new ] && build=$new
  mkdir -p "$scratch/$side"
  touch "$scratch/$side/start"
  sleep 1
  for entry in "${pavo_cases[@]}"; do run_case "$build" pavo "${entry%%|*}" "${entry#*|}" "$side"; done
  for entry in "${convert_cases[@]}"; do
    run_case "$build" pavo-convert "${entry%%|*}" "${entry#*|}" "$side"
  done
  if [ -n "$display" ]; then
    for entry in "${window_cases[@]}"; do
      DISPLAY=$display run_case "$build" pavo "${entry%%|*}" "${entry#*|}" "$side"
    done
  fi
  if command -v script >/dev/null; then
    for entry in "${terminal_cases[@]}"; do
      run_terminal_case "$build" "${entry%%|*}" "${entry#*|}" "$side"
    done
  fi
done

cases=$(ls "$scratch/old/results" | wc -l)
if diff -r "$scratch/old/results" "$scratch/new/results" >"$scratch/differences"; then
  echo "the same on all $cases cases"
  exit 0
fi
cat "$scratch/differences"
echo "the builds differ (above), over $cases cases" >&2
exit 1
