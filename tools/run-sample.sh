#!/usr/bin/env bash
# Shows the bundled sample: in a window where one can be opened, otherwise
# headless, writing a screenshot and saying where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
sample=build/sample/SAMPLE.CEL
palette=build/sample/SAMPLE.KCF
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Keys: 0-9 palette groups, INS brightness, RETURN next corner, DEL place by hand,"
  echo "      HELP (End) help screen, ESC/TAB end leaving the picture, BS end clearing it."
  set +e
  build/pavo --display=window "$sample" "$palette"
  code=$?
  set -e
  # No window after all: fall through to the headless run.
  [ $code -ne 2 ] && exit $code
fi
shot="$PWD/build/sample/sample.png"
set +e
build/pavo --display=headless --keys="ROLLDOWN TAB" --screenshot="$shot" "$sample" "$palette"
code=$?
set -e
echo
echo "No window here: ran headless; the screen is in $shot"
exit $code
