#!/usr/bin/env bash
# Checks the Debian package that `make package` built in BUILD_DIR: its
# control fields, that it holds every file of an installed pavo under /usr and
# nothing else, and that lintian reports no error.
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

# Errors fail; warnings and notes are shown.
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package ok"
