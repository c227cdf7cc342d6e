#!/usr/bin/env bash
# The installed manual pages render without a warning from groff (as man
# -l shows them, and as lintian checks them) or from mandoc's lint, and each
# names every long option its program's --help lists.
#   man_pages.sh ROOT PREFIX PROGRAM...
set -euo pipefail
ROOT=$1 PREFIX=$2
shift 2
. "$(dirname "$0")/common.sh"

for program in "$@"; do
  page=$INSTALLED/share/man/man1/$(basename "$program").1.gz
  if [ ! -f "$page" ]; then
    fail "no manual page $page"
    continue
  fi
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
    fail "$page: man -l failed"
  [ -z "$out" ] || fail "$page: groff: $out"
  # scdoc writes an empty paragraph macro after each heading and before each
  # paragraph, which mandoc notes (and groff ignores); any other message counts.
  out=$(zcat "$page" | mandoc -T lint -W warning 2>&1 | grep -v 'skipping paragraph macro' || true)
  [ -z "$out" ] || fail "$page: mandoc: $out"

  text=$(zcat "$page" | mandoc -T ascii | col -b)
  grep -q '^NAME' <<<"$text" || fail "$page has no NAME section"
  for option in $(help_options "$program"); do
    grep -qF -- "$option" <<<"$text" || fail "$page does not describe $option (in $program --help)"
  done
done
finish
