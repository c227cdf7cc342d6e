#!/usr/bin/env bash
# Shows the bundled sample: in a window where one can be opened, otherwise
# headless, writing a screenshot and saying where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
sample=build/sample/SAMPLE.CEL
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/pavo "$sample" build/sample/SAMPLE.KCF
fi
shot=build/sample/sample.png
set +e
build/pavo --display=headless --keys="TAB" --screenshot="$shot" "$sample" build/sample/SAMPLE.KCF
code=$?
set -e
echo "No display here: ran headless; the screen is in $shot"
exit $code
