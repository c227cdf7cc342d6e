#!/usr/bin/env bash
# Shows the bundled sample in its own palette (SAMPLE.KCF, whatever other
# palettes lie beside it): in a window where one can be opened, else in the
# terminal itself (over SSH, say), otherwise headless, writing a screenshot
# and saying where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
sample=build/sample/SAMPLE.CEL

# Shows the sample on the front end named, and ends the script with its exit
# code, except when that front end cannot be had after all (exit code 2): then
# it returns, and the next way is tried. STOP (the window closed, Ctrl+C) ends
# the sample as well as any key does.
show_in() {
  set +e
  build/pavo --own-palette --display="$1" "$sample"
  local code=$?
  set -e
  case $code in
    2) ;;
    255) exit 0 ;;
    *) exit $code ;;
  esac
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Keys: 0-9 palette groups, INS brightness, RETURN next corner, DEL place by hand,"
  echo "      HELP (End) help screen, ESC/TAB end leaving the picture (the window stays"
  echo "      until a key), BS end clearing it; closing the window ends at once."
  echo "      F11 full screen, F12 screenshot (to pavo-YYYYMMDD-HHMMSS.png in $PWD)."
  show_in window
fi
# No display, but a terminal to draw in.
if [ -t 0 ] && [ -t 1 ] && [ -n "${TERM:-}" ] && [ "${TERM:-}" != dumb ]; then
  show_in terminal
fi
shot="$PWD/build/sample/sample.png"
set +e
build/pavo --display=headless --keys="ROLLDOWN TAB" --screenshot="$shot" --own-palette "$sample"
code=$?
set -e
echo
echo "No window here: ran headless; the screen is in $shot"
exit $code
