# Shared by the tests of the installed tree: sourced after set -euo pipefail,
# with ROOT (the scratch DESTDIR) and PREFIX (the prefix installed under) set.
INSTALLED=$ROOT$PREFIX
failures=0

# Records a failed check and goes on, so that one run names every fault.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Ends the test as skipped (CTest's SKIP_RETURN_CODE), with the reason, where
# the machine cannot run the program the test needs.
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# Ends the test: exit status 1 when a check failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
}

# Prints "WIDTH HEIGHT" of a PNG file, or fails when it is not one.
png_size() {
  local signature
  signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  if [ "$signature" != 89504e470d0a1a0a ]; then
    echo "not a PNG file: $1" >&2
    return 1
  fi
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# The long options (--name) a program's --help names, one a line.
help_options() {
  "$1" --help 2>&1 | grep -oE -- '(^|[^[:alnum:]-])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u
}

# A folder of pairs as pavo-convert writes them, made in the directory given
# with the installed pavo-convert: A1.CEL and A1.KCF, b2.CEL and b2.KCF (the
# sample in its colours and in grey), and NOOWN.CEL, b2's picture without a
# palette of its own. PAIRS: each picture and the palette it belongs to (its
# own, else the first *.KCF beside it).
make_pairs() {
  local dir=$1 sample=$INSTALLED/share/pavo
  pavo-convert -q --kcf "$sample/SAMPLE.KCF" "$sample/SAMPLE.CEL" -o "$dir/A1.png"
  pavo-convert -q --mono "$sample/SAMPLE.CEL" -o "$dir/b2.png"
  pavo-convert -q "$dir/A1.png" "$dir/b2.png"
  rm "$dir/A1.png" "$dir/b2.png"
  cp "$dir/b2.CEL" "$dir/NOOWN.CEL"
}
PAIRS="A1.CEL A1.KCF
b2.CEL b2.KCF
NOOWN.CEL A1.KCF"
