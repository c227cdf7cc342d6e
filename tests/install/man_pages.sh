#!/usr/bin/env bash
# The installed manual pages render without a warning from groff (as man
# -l shows them, and as lintian checks them) or from mandoc's lint, show
# every row of their tables whole under both, and each names every long
# option its program's --help lists.
#   man_pages.sh ROOT PREFIX SOURCE_MAN_DIR PROGRAM...
set -euo pipefail
ROOT=$1 PREFIX=$2 sources=$3
shift 3
. "$(dirname "$0")/common.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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

  # The tables as groff (Debian's man) and mandoc lay them out.
  source=$sources/$(basename "$program").1.scd
  LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l -Tutf8 "$page" 2>/dev/null | col -bx >"$scratch/groff"
  zcat "$page" | mandoc -T utf8 | col -bx >"$scratch/mandoc"
  for renderer in groff mandoc; do
    out=$(python3 "$(dirname "$0")/table_rows.py" "$source" "$scratch/$renderer") ||
      fail "$page: a table under $renderer: $out"
  done

  text=$(zcat "$page" | mandoc -T ascii | col -b)
  grep -q '^NAME' <<<"$text" || fail "$page has no NAME section"
  # Every file the page names under FILES is where the install put it.
  while read -r path; do
    [ -e "$ROOT$path" ] || fail "$page names $path under FILES, which is not installed"
  done < <(sed -n '/^FILES/,/^[A-Z]/p' <<<"$text" | grep -oE '(^|[ ,])/[^ ,]+' | sed 's|^[ ,]*||; s|/NxN/|/48x48/|' | sort -u)
  for option in $(help_options "$program"); do
    grep -qF -- "$option" <<<"$text" || fail "$page does not describe $option (in $program --help)"
  done
done
finish
