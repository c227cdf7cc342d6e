#!/usr/bin/env bash
# Checks the Debian package that `make package` built in BUILD_DIR: its
# control fields, that it holds every file of an installed pavo under /usr and
# nothing else, that it was built with dpkg-buildflags' flags alone, that a
# second build from scratch gives the same bytes, and that lintian reports no
# error.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=$1
cd "$(dirname "$0")/.."
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

debs=("$build"/pavo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
  echo "expected one package in $build, found: ${debs[*]}" >&2
  exit 1
}
deb=${debs[0]}
echo "checking $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = pavo ] || fail "Package is $(field Package)"
[ "$(field Section)" = graphics ] || fail "Section is $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority is $(field Priority)"
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$(field Version)" = "$changelog_version" ] ||
  fail "the package's version $(field Version) is not the changelog's $changelog_version"
# dpkg-shlibdeps found the libraries the programs link.
for library in libc6 libstdc++6 libpng16-16 libsdl2 libchafa; do
  field Depends | grep -q "$library" || fail "Depends lacks $library: $(field Depends)"
done

[ "$(field Multi-Arch)" = foreign ] || fail "Multi-Arch is '$(field Multi-Arch)', not foreign"
unifont=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' unifont)
[ "$(field Built-Using)" = "$unifont" ] ||
  fail "Built-Using is '$(field Built-Using)', not the glyphs' $unifont"
# Each paragraph of the description apart: a " ." line between them.
description=$(field Description)
paragraphs=$(grep -c '^ \.$' <<<"$description" || true)
[ "$paragraphs" -ge 1 ] || fail "the description has no paragraph break: $description"
if [ -f "$build/pavo-window.so" ]; then
  field Recommends | grep -q libdecor-0-plugin-1-cairo ||
    fail "Recommends lacks libdecor's plugin: $(field Recommends)"
fi

# Built as Debian builds: no build type's flags after dpkg-buildflags' own
# (which DEB_BUILD_OPTIONS=noopt sets to -O0).
[ "$(cmake -LA -N "$build" | sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p')" = None ] ||
  fail "the package was not built with CMAKE_BUILD_TYPE=None"
optimisations=$(grep -o -- ' -O[0-9s]' "$build/compile_commands.json" | sort -u | tr -d ' ' | tr '\n' ' ')
wanted_optimisation=$(dpkg-buildflags --get CXXFLAGS | grep -o -- '-O[0-9s]' | tr '\n' ' ')
[ "$optimisations" = "$wanted_optimisation" ] ||
  fail "compiled with $optimisations, where dpkg-buildflags gives $wanted_optimisation"

# The manual page names the files where the package puts them.
page=$(mktemp -d)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$page" ./usr/share/man/man1/pavo.1.gz
files=$(zcat "$page/usr/share/man/man1/pavo.1.gz" | mandoc -T ascii | col -b |
  sed -n '/^FILES/,/^[A-Z]/p' | grep -oE '(^|[ ,])/[^ ,]+' | sed 's|^[ ,]*||; s|/NxN/|/48x48/|' | sort -u)
rm -rf "$page"
[ -n "$files" ] || fail "the manual page names no file under FILES"
listing=$(dpkg-deb --contents "$deb")
for path in $files; do
  grep -q " \.$path\$" <<<"$listing" ||
    fail "the manual page names $path, which the package does not hold"
done

has_convert=OFF
[ -f "$build/pavo-convert" ] && has_convert=ON
has_window=OFF
[ -f "$build/pavo-window.so" ] && has_window=ON
contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort)
expected=(
  usr/bin/pavo
  usr/share/applications/pavo.desktop
  usr/share/bash-completion/completions/pavo
  usr/share/doc/pavo/changelog.gz
  usr/share/doc/pavo/copyright
  usr/share/man/man1/pavo.1.gz
  usr/share/mime/packages/pavo.xml
  usr/share/pavo/SAMPLE.CEL
  usr/share/pavo/SAMPLE.KCF
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/pavo.png")
done
# The terminal module, which alone needs libchafa, and the window module,
# which alone needs SDL2, in pavo's own library directory.
libdir=usr/$(cmake -LA -N "$build" | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')/pavo
expected+=("$libdir/pavo-terminal.so")
[ "$has_window" = ON ] && expected+=("$libdir/pavo-window.so")
if [ "$has_convert" = ON ]; then
  expected+=(
    usr/bin/pavo-convert
    usr/share/bash-completion/completions/pavo-convert
    usr/share/man/man1/pavo-convert.1.gz
    usr/share/thumbnailers/pavo.thumbnailer
  )
  field Depends | grep -q libimagequant || fail "Depends lacks libimagequant: $(field Depends)"
fi
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$contents" != "$wanted" ]; then
  fail "the package's files differ from the expected layout:"
  diff <(echo "$wanted") <(echo "$contents") | sed 's/^/  /' >&2 || true
fi

# The same source built again from scratch, as make package builds it, gives
# the same bytes. Last, since it builds the package anew.
again() {
  local first
  first=$(mktemp)
  cp "$deb" "$first"
  rm -rf "$build"
  if make --no-print-directory package PACKAGE_DIR="$build" >"$first.log" 2>&1; then
    cmp -s "$first" "$deb" ||
      fail "a second make package gives another package: $(cmp "$first" "$deb" 2>&1 | head -n 1)"
  else
    fail "the second make package failed: $(tail -n 5 "$first.log")"
  fi
  rm -f "$first" "$first.log"
}

# Errors fail; warnings and notes are shown.
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

again

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package ok"
