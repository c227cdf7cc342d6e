#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate, opens what the file types
# define, and its icon exists in every hicolor size as a square RGBA PNG.
#   desktop_entry.sh ROOT PREFIX
set -euo pipefail
ROOT=$1 PREFIX=$2
. "$(dirname "$0")/common.sh"
entry=$INSTALLED/share/applications/pavo.desktop

out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refused the entry"
[ -z "$out" ] || fail "desktop-file-validate: $out"

value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Exec)" = "pavo --own-palette %f" ] || fail "Exec is \"$(value Exec)\", not \"pavo --own-palette %f\""
[ "$(value Terminal)" = false ] || fail "Terminal is not false"

# Each type the entry opens is one the MIME definitions define.
defined=$(xmllint --xpath '//*[local-name()="mime-type"]/@type' \
  "$INSTALLED/share/mime/packages/pavo.xml" | sed 's/ type="\([^"]*\)"/\1\n/g')
IFS=';' read -ra types <<<"$(value MimeType)"
[ ${#types[@]} -gt 0 ] || fail "the entry names no MimeType"
for type in "${types[@]}"; do
  grep -qxF "$type" <<<"$defined" || fail "MimeType $type is not defined in pavo.xml"
done

icon=$(value Icon)
for size in 16 22 24 32 48 64 128 256; do
  file=$INSTALLED/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [ ! -f "$file" ]; then
    fail "no $size x $size icon $icon"
    continue
  fi
  [ "$(png_size "$file")" = "$size $size" ] || fail "the ${size}x${size} icon is $(png_size "$file")"
  # Colour type 6: RGBA, for the disc's transparent corners.
  [ "$(od -An -tu1 -j25 -N1 "$file" | tr -d ' ')" = 6 ] || fail "the ${size}x${size} icon is not RGBA"
done
finish
