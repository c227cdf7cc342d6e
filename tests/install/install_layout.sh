#!/usr/bin/env bash
# The installed tree holds exactly the files of an installed pavo, with the
# modes they need, and the installed programs run from there.
#   install_layout.sh ROOT PREFIX VERSION HAS_CONVERT(ON|OFF) MODULE...
# MODULE: the path under the prefix of each front end module that is built.
set -euo pipefail
ROOT=$1 PREFIX=$2 version=$3 has_convert=$4
shift 4
modules=("$@")
window_module=
terminal_module=
for module in "${modules[@]}"; do
  case $module in
    */pavo-window.so) window_module=$module ;;
    */pavo-terminal.so) terminal_module=$module ;;
  esac
done
. "$(dirname "$0")/common.sh"

expected=(
  bin/pavo
  share/applications/pavo.desktop
  share/bash-completion/completions/pavo
  share/doc/pavo/changelog.gz
  share/doc/pavo/copyright
  share/man/man1/pavo.1.gz
  share/mime/packages/pavo.xml
  share/pavo/SAMPLE.CEL
  share/pavo/SAMPLE.KCF
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/pavo.png")
done
expected+=("${modules[@]}")
if [ "$has_convert" = ON ]; then
  expected+=(
    bin/pavo-convert
    share/bash-completion/completions/pavo-convert
    share/man/man1/pavo-convert.1.gz
    share/thumbnailers/pavo.thumbnailer
  )
fi

# Every file where it belongs, and nothing else (no file outside the prefix).
actual=$(cd "$ROOT" && find . ! -type d | sed "s|^\./${PREFIX#/}/||" | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  fail "installed files differ from the expected layout:"
  diff <(echo "$wanted") <(echo "$actual") | sed 's/^/  /' >&2 || true
fi

# Programs executable by all, everything else readable by all and not
# executable.
for file in "${expected[@]}"; do
  [ -e "$INSTALLED/$file" ] || continue
  mode=$(stat -c %a "$INSTALLED/$file")
  case $file in
    bin/*) want=755 ;;
    *) want=644 ;;
  esac
  [ "$mode" = "$want" ] || fail "$file has mode $mode, not $want"
done
for file in share/man/man1/pavo.1.gz share/doc/pavo/changelog.gz; do
  gzip -t "$INSTALLED/$file" 2>/dev/null || fail "$file is not gzip-compressed"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The installed programs run on the installed sample, from a directory that
# is not the build tree.
cd "$scratch"
out=$("$INSTALLED/bin/pavo" --version) || fail "installed pavo --version failed"
[ "$out" = "pavo $version" ] || fail "installed pavo --version printed \"$out\", not \"pavo $version\""

if "$INSTALLED/bin/pavo" --display=headless --keys="ROLLDOWN TAB" --screenshot=shot.png \
  "$INSTALLED/share/pavo/SAMPLE.CEL" "$INSTALLED/share/pavo/SAMPLE.KCF" >transcript.txt; then
  size=$(png_size shot.png) || size=none
  [ "$size" = "640 400" ] || fail "installed pavo wrote a screenshot of $size, not 640 400"
  grep -q "320 x 240" transcript.txt || fail "installed pavo did not report the sample's size"
else
  fail "installed pavo did not show the installed sample (exit status $?)"
fi

# The installed pavo finds its window module: with a display named that is
# not there, the window is refused because SDL's video cannot start on it.
if [ -n "$window_module" ]; then
  set +e
  err=$(DISPLAY=:9999 WAYLAND_DISPLAY= "$INSTALLED/bin/pavo" --display=window --keys=TAB \
    "$INSTALLED/share/pavo/SAMPLE.CEL" 2>&1 >/dev/null)
  code=$?
  set -e
  [ "$code" = 2 ] || fail "installed pavo --display=window without a display ended with $code, not 2"
  case $err in
    *"no window can be opened here"*) ;;
    *) fail "installed pavo --display=window said: $err" ;;
  esac
  case $err in
    *"not installed"* | *"cannot be loaded"*) fail "installed pavo did not load its window module: $err" ;;
  esac
fi

# The installed pavo finds its terminal module: drawing in a terminal, it
# says nothing of a module (script gives it one).
if [ -n "$terminal_module" ]; then
  set +e
  out=$(TERM=xterm-256color script -qec "'$INSTALLED/bin/pavo' --display=terminal --keys=TAB \
    '$INSTALLED/share/pavo/SAMPLE.CEL'" /dev/null </dev/null 2>&1)
  code=$?
  set -e
  [ "$code" = 0 ] || fail "installed pavo --display=terminal ended with $code: $out"
  case $out in
    *"not installed"* | *"cannot be loaded"*) fail "installed pavo did not load its terminal module: $out" ;;
  esac
fi

# An installed pavo loads the module of its own install, not one that stands
# beside the program (a stale copy from a build tree, say).
if [ -n "$terminal_module" ]; then
  copy=$(mktemp -d)
  cp -a "$INSTALLED/." "$copy/"
  echo "not a module" >"$copy/bin/$(basename "$terminal_module")"
  set +e
  out=$(TERM=xterm-256color script -qec "'$copy/bin/pavo' --display=terminal --keys=TAB \
    '$copy/share/pavo/SAMPLE.CEL'" /dev/null </dev/null 2>&1)
  code=$?
  set -e
  rm -rf "$copy"
  [ "$code" = 0 ] || fail "with a stale module beside it, installed pavo ended with $code: $out"
fi

if [ "$has_convert" = ON ]; then
  if "$INSTALLED/bin/pavo-convert" --quiet "$INSTALLED/share/pavo/SAMPLE.CEL" -o sample.png; then
    size=$(png_size sample.png) || size=none
    [ "$size" = "320 240" ] || fail "installed pavo-convert wrote a PNG of $size, not 320 240"
  else
    fail "installed pavo-convert did not convert the installed sample (exit status $?)"
  fi
fi
finish
