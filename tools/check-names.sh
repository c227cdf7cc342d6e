#!/usr/bin/env bash
# Checks the project's sources against the naming rules of .clang-tidy, using
# the compile commands of the build directory given (the test build).
set -euo pipefail
build=${1:?usage: check-names.sh BUILD_DIR}
cd "$(dirname "$0")/.."
runner=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -z "$runner" ]; then
  echo "run-clang-tidy is missing (Debian package clang-tidy)" >&2
  exit 1
fi
# Only the project's own translation units; generated files are left out.
files=$(git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' 'tools/*.cpp' | sed "s#^#$PWD/#")
out=$("$runner" -p "$build" -quiet -j "$(nproc)" $files 2>&1 || true)
found=$(printf '%s\n' "$out" | sed -E 's/\x1b\[[0-9;]*m//g' | grep -E 'warning: invalid case style' | grep -v "'expr-type'" | sort -u || true)
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  exit 1
fi
