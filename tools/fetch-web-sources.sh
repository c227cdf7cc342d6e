#!/usr/bin/env bash
# Fetches the sources of Debian's zlib and libpng (the source packages of the
# libraries the native pavo links) into DIR and unpacks them there, for the
# page's build, which compiles them to WebAssembly: the page writes its
# screenshots with the same PNG writer as pavo. Done once; a DIR that holds
# both is left as it is. apt-get is pointed at Debian's source lists in DIR
# alone, so the system's apt configuration is neither needed nor changed.
#
#   tools/fetch-web-sources.sh build-web/debian-sources
set -euo pipefail

dir=${1:?usage: $0 DIR}
packages=(zlib libpng1.6)

have_all() {
  [ -f "$dir/zlib/deflate.c" ] && [ -f "$dir/libpng/pngwrite.c" ]
}
if have_all; then
  exit 0
fi

for tool in apt-get dpkg-source; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is needed (Debian's apt and dpkg-dev) to fetch ${packages[*]}" >&2
    exit 1
  fi
done

# The suite the system's packages come from (bookworm, trixie, ...).
. /etc/os-release
suite=${VERSION_CODENAME:?/etc/os-release names no release}

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
apt_dir="$dir/apt"
rm -rf "$apt_dir" "$dir/unpack"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dir/unpack"
echo "deb-src http://deb.debian.org/debian $suite main" >"$apt_dir/sources.list"
apt=(apt-get -q -o "Dir::Etc::SourceList=$apt_dir/sources.list"
     -o "Dir::Etc::SourceParts=$apt_dir/none" -o "Dir::State::Lists=$apt_dir/lists"
     -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=true"
     -o "APT::Sandbox::User=$(id -un)")
"${apt[@]}" update >/dev/null
(cd "$dir/unpack" && "${apt[@]}" source --download-only "${packages[@]}" >/dev/null)
for dsc in "$dir"/unpack/*.dsc; do
  (cd "$dir/unpack" && dpkg-source --no-check -x "$(basename "$dsc")" >/dev/null)
done

rm -rf "$dir/zlib" "$dir/libpng"
mv "$dir"/unpack/zlib-*/ "$dir/zlib"
mv "$dir"/unpack/libpng1.6-*/ "$dir/libpng"
rm -rf "$dir/unpack" "$apt_dir"
have_all
