#!/usr/bin/env bash
# Installs under two prefixes, and staged under a DESTDIR, as make install
# does, then removes one: the other stays whole, nothing of the removed one
# is left (the directories the install made included), and removing it again
# succeeds. Twice over, since a second round finds what the first left.
#   uninstall.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run() {
  "$source_dir/tools/install.sh" "$1" "$build" "$2" >>"$scratch/log" 2>&1 ||
    fail "install.sh $* failed: $(tail -n 5 "$scratch/log")"
}
# Every file and directory under a place, with each file's contents.
contents() {
  (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -exec md5sum {} + | sort)
}

for round in 1 2; do
  A=$scratch/a/prefix B=$scratch/b/prefix D=$scratch/stage
  mkdir -p "$scratch/a" "$scratch/b"
  run install "$A"
  run install "$B"
  [ -x "$A/bin/pavo" ] && [ -x "$B/bin/pavo" ] || fail "round $round: not installed under both"
  before=$(contents "$B")

  run uninstall "$A"
  [ ! -e "$A" ] || fail "round $round: left under $A: $(cd "$A" && find . | head -n 5 | tr '\n' ' ')"
  [ "$(contents "$B")" = "$before" ] || fail "round $round: removing $A changed $B"
  run uninstall "$A"
  grep -q "nothing installed from $build under $A" "$scratch/log" ||
    fail "round $round: a second uninstall did not say that nothing is installed"

  # Staged: an uninstall without the DESTDIR leaves the staged tree alone.
  DESTDIR=$D run install "$A"
  [ -x "$D$A/bin/pavo" ] || fail "round $round: nothing staged under $D$A"
  staged=$(contents "$D")
  run uninstall "$A"
  [ "$(contents "$D")" = "$staged" ] || fail "round $round: an uninstall without DESTDIR changed $D"
  DESTDIR=$D run uninstall "$A"
  [ ! -e "$D" ] || fail "round $round: left under $D: $(cd "$D" && find . | head -n 5 | tr '\n' ' ')"

  run uninstall "$B"
  [ ! -e "$B" ] || fail "round $round: left under $B"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
