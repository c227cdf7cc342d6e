#!/usr/bin/env bash
# The thumbnailer entry's Exec line, expanded as a freedesktop file manager
# expands it (%s the size, %i the input path, %u its URI, %o the output),
# writes a PNG that fits the requested size with the picture's aspect.
#   thumbnailer.sh ROOT PREFIX
set -euo pipefail
ROOT=$1 PREFIX=$2
. "$(dirname "$0")/common.sh"
entry=$INSTALLED/share/thumbnailers/pavo.thumbnailer
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

grep -qx '\[Thumbnailer Entry\]' "$entry" || fail "no [Thumbnailer Entry] group"
grep -qx 'MimeType=image/x-pc98-cel;' "$entry" || fail "the entry is not for image/x-pc98-cel"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
try_exec=$(sed -n 's/^TryExec=//p' "$entry")
export PATH=$INSTALLED/bin:$PATH
command -v "$try_exec" >/dev/null || fail "TryExec $try_exec is not found on the PATH"

# A wide picture (the sample) and a tall one in a directory of their own,
# each with the palette beside it, under names with a space (a ? in the
# table below).
mkdir "$scratch/wide dir" "$scratch/tall dir"
cp "$INSTALLED/share/pavo/SAMPLE.CEL" "$INSTALLED/share/pavo/SAMPLE.KCF" "$scratch/wide dir/"
{
  printf '\x28\x00\x64\x00' # 40 x 100
  head -c 2000 /dev/zero | tr '\0' '\x12'
} >"$scratch/tall dir/TALL PIC.CEL"
cp "$INSTALLED/share/pavo/SAMPLE.KCF" "$scratch/tall dir/TALL.KCF"

# Runs the Exec line on the picture at the size, writing output; false with
# its messages in $scratch/log.
thumbnail() {
  local input=$1 size=$2 output=$3 word args=() words
  rm -f "$output"
  read -ra words <<<"$exec_line"
  for word in "${words[@]}"; do
    case $word in
      %s) args+=("$size") ;;
      %i) args+=("$input") ;;
      %u) args+=("file://$(sed 's/ /%20/g' <<<"$input")") ;;
      %o) args+=("$output") ;;
      *) args+=("$word") ;;
    esac
  done
  "${args[@]}" >"$scratch/log" 2>&1
}

while read -r picture size want_width want_height; do
  picture=${picture//\?/ }
  output=$scratch/thumbnail.png
  if ! thumbnail "$scratch/$picture" "$size" "$output"; then
    fail "$exec_line for $picture at $size failed: $(cat "$scratch/log")"
    continue
  fi
  got=$(png_size "$output") || got=none
  [ "$got" = "$want_width $want_height" ] ||
    fail "$picture at $size: thumbnail of $got, not $want_width $want_height"
done <<'CASES'
wide?dir/SAMPLE.CEL 128 128 96
wide?dir/SAMPLE.CEL 256 256 192
tall?dir/TALL?PIC.CEL 50 20 50
CASES

# A folder of pairs that pavo-convert wrote: each picture's thumbnail is in
# its own palette, one without its own in the first *.KCF's.
pairs=$scratch/pairs
mkdir "$pairs"
make_pairs "$pairs"
while read -r picture palette; do
  thumbnail "$pairs/$picture" 96 "$scratch/shown.png" || fail "$picture: $(cat "$scratch/log")"
  pavo-convert --thumbnail 96 --kcf "$pairs/$palette" "$pairs/$picture" "$scratch/want.png"
  cmp -s "$scratch/shown.png" "$scratch/want.png" || fail "$picture: thumbnail not in $palette"
done <<<"$PAIRS"
pavo-convert --thumbnail 96 --kcf "$pairs/A1.KCF" "$pairs/b2.CEL" "$scratch/want.png"
thumbnail "$pairs/b2.CEL" 96 "$scratch/shown.png"
! cmp -s "$scratch/shown.png" "$scratch/want.png" || fail "b2.CEL: its thumbnail is in A1.KCF"
finish
