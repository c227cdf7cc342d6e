#!/usr/bin/env bash
# The MIME definitions: valid against the shared-mime-info source format
# (tests/install/shared-mime-info.rng, which the freedesktop database itself
# passes and which refuses broken copies of ours), compiled without a warning
# by update-mime-database into a scratch XDG_DATA_HOME, where a look-up gives
# our types for pictures and palettes by the names the viewer takes.
#   mime_types.sh ROOT PREFIX SCHEMA
set -euo pipefail
ROOT=$1 PREFIX=$2 schema=$3
. "$(dirname "$0")/common.sh"
xml=$INSTALLED/share/mime/packages/pavo.xml
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

validates() { xmllint --noout --relaxng "$schema" "$1" >"$scratch/xmllint.log" 2>&1; }
validates "$xml" || fail "pavo.xml: $(cat "$scratch/xmllint.log")"
system=/usr/share/mime/packages/freedesktop.org.xml
if [ -f "$system" ] && ! validates "$system"; then
  fail "the schema refuses the freedesktop database: $(head -3 "$scratch/xmllint.log")"
fi
for broken in 's/<glob pattern=/<glop pattern=/' 's/ pattern="[^"]*"//' \
  's/<mime-type type="[^"]*"/<mime-type/' 's/case-sensitive="true"/case-sensitive="yes"/'; do
  sed "$broken" "$xml" >"$scratch/broken.xml"
  ! validates "$scratch/broken.xml" || fail "the schema takes pavo.xml changed by $broken"
done

# Each language's comment once, English and Japanese for every type.
for type in image/x-pc98-cel application/x-pc98-kcf; do
  for lang in '' ja; do
    if [ -z "$lang" ]; then
      path="//*[local-name()='mime-type'][@type='$type']/*[local-name()='comment'][not(@xml:lang)]"
    else
      path="//*[local-name()='mime-type'][@type='$type']/*[local-name()='comment'][@xml:lang='$lang']"
    fi
    count=$(xmllint --xpath "count($path)" "$xml")
    [ "$count" = 1 ] || fail "$type has $count comments in language '${lang:-default}'"
  done
done

export XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/none
mkdir -p "$XDG_DATA_HOME/mime/packages"
cp "$xml" "$XDG_DATA_HOME/mime/packages/"
out=$(update-mime-database "$XDG_DATA_HOME/mime" 2>&1) || fail "update-mime-database failed: $out"
[ -z "$out" ] || fail "update-mime-database: $out"

# The type a file manager finds for a file of this name: gio's look-up when
# it is installed, else the compiled glob list (globs2), as a look-up reads it.
lookup() {
  local name=$1
  if command -v gio >/dev/null; then
    gio info -a standard::content-type "$scratch/files/$name" | sed -n 's/^ *standard::content-type: //p'
  else
    # A line that repeats a type and pattern without its flags is there for
    # older readers; readers that know the flags (gio's) keep the first.
    local pattern type flags found= seen=$'\n'
    while IFS=: read -r _ type pattern flags; do
      [ -n "$found" ] && break
      [[ $seen == *$'\n'"$type:$pattern"$'\n'* ]] && continue
      seen+="$type:$pattern"$'\n'
      if [ "$flags" = cs ]; then
        # shellcheck disable=SC2053
        [[ $name == $pattern ]] && found=$type
      else
        [[ ${name,,} == ${pattern,,} ]] && found=$type
      fi
    done < <(grep -v '^#' "$XDG_DATA_HOME/mime/globs2")
    echo "${found:-application/octet-stream}"
  fi
}

# The viewer takes a picture by .cel or .CEL only; palettes in any case.
mkdir "$scratch/files"
while read -r name want; do
  head -c 64 /dev/zero >"$scratch/files/$name"
  got=$(lookup "$name")
  [ "$got" = "$want" ] || fail "$name: type $got, not $want"
done <<'CASES'
SAMPLE.CEL image/x-pc98-cel
picture.cel image/x-pc98-cel
Mixed.Cel application/octet-stream
PALETTE.KCF application/x-pc98-kcf
palette.kcf application/x-pc98-kcf
Mixed.Kcf application/x-pc98-kcf
OLD.CCB application/x-pc98-kcf
old.ccb application/x-pc98-kcf
CASES
finish
