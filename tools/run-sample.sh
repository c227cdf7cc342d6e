#!/usr/bin/env bash
# Shows the bundled sample: in a window where one can be opened, else in the
# terminal itself (over SSH, say), otherwise headless, writing a screenshot
# and saying where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
sample=build/sample/SAMPLE.CEL
palette=build/sample/SAMPLE.KCF
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Keys: 0-9 palette groups, INS brightness, RETURN next corner, DEL place by hand,"
  echo "      HELP (End) help screen, ESC/TAB end leaving the picture (the window stays"
  echo "      until a key), BS end clearing it; closing the window ends at once."
  echo "      F11 full screen, F12 screenshot (to pavo-YYYYMMDD-HHMMSS.png in $PWD)."
  set +e
  build/pavo --display=window "$sample" "$palette"
  code=$?
  set -e
  case $code in
    # No window after all: fall through to the headless run.
    2) ;;
    # STOP: the user closed the window (or pressed Ctrl+C), which ends the
    # sample as well as any key does.
    255) exit 0 ;;
    *) exit $code ;;
  esac
fi
# No display, but a terminal to draw in.
if [ -t 0 ] && [ -t 1 ] && [ -n "${TERM:-}" ] && [ "${TERM:-}" != dumb ]; then
  set +e
  build/pavo --display=terminal "$sample" "$palette"
  code=$?
  set -e
  case $code in
    # The terminal front end could not be had: fall through to headless.
    2) ;;
    255) exit 0 ;;
    *) exit $code ;;
  esac
fi
shot="$PWD/build/sample/sample.png"
set +e
build/pavo --display=headless --keys="ROLLDOWN TAB" --screenshot="$shot" "$sample" "$palette"
code=$?
set -e
echo
echo "No window here: ran headless; the screen is in $shot"
exit $code
