#!/usr/bin/env bash
# Installs the build tree into a scratch DESTDIR, as `make install
# DESTDIR=...` does, for the tests of the installed files.
#   install_tree.sh BUILD_DIR ROOT PREFIX
set -euo pipefail
build=$1 root=$2 prefix=$3
rm -rf "$root"
mkdir -p "$(dirname "$root")"
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$root.log" 2>&1 || {
  cat "$root.log" >&2
  exit 1
}
