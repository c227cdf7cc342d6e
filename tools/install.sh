#!/usr/bin/env bash
# Installs a build tree under PREFIX (with DESTDIR put before it when set),
# or removes what such an install put there, as `make install` and
# `make uninstall` do.
#   install.sh install BUILD_DIR PREFIX
#   install.sh uninstall BUILD_DIR PREFIX
#
# Each place installed into (DESTDIR and PREFIX together) has a record of its
# own in BUILD_DIR/install-records/: the files installed there and the
# directories the install made, so that an uninstall removes exactly those,
# whatever was installed elsewhere from the same build since. Removing what
# is not installed (a second uninstall) says so and succeeds. Into the system
# (no DESTDIR) the desktop's caches are brought up to date after each.
set -euo pipefail

action=${1:-} build=${2:-} prefix=${3:-}
destdir=${DESTDIR:-}
if [ -z "$build" ] || [ -z "$prefix" ] || { [ "$action" != install ] && [ "$action" != uninstall ]; }; then
  echo "usage: $0 install|uninstall BUILD_DIR PREFIX" >&2
  exit 2
fi
case $prefix in
  /*) ;;
  *)
    echo "PREFIX must be an absolute path, not $prefix" >&2
    exit 2
    ;;
esac
tools=$(cd "$(dirname "$0")" && pwd)

# The place as one absolute path, and its record's name.
place=$(realpath -m "$destdir/$prefix")
records=$build/install-records
record=$records/$(printf '%s' "$place" | md5sum | cut -d' ' -f1)

refresh_caches() {
  [ -n "$destdir" ] || "$tools/refresh-desktop-caches.sh" "$prefix"
}

install_tree() {
  # What the install will put there, staged first: its files, and the
  # directories that do not exist yet (the install makes them).
  local stage
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' RETURN
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
  local entries=() made=() path
  [ -z "$destdir" ] || [ -e "$destdir" ] || made+=("$(realpath -m "$destdir")")
  while IFS= read -r -d '' path; do
    path=$(realpath -m "$destdir/${path#.}")
    entries+=("$path")
  done < <(cd "$stage" && find . -mindepth 1 ! -type d -print0)
  while IFS= read -r -d '' path; do
    path=$(realpath -m "$destdir/${path#.}")
    [ -e "$path" ] || made+=("$path")
  done < <(cd "$stage" && find . -mindepth 1 -type d -print0)
  # Directories an earlier install here made are still the install's own.
  if [ -f "$record" ]; then
    while IFS= read -r path; do made+=("$path"); done < <(sed -n 's/^dir //p' "$record")
  fi

  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
  mkdir -p "$records"
  {
    echo "place $place"
    [ ${#made[@]} -eq 0 ] || printf 'dir %s\n' "${made[@]}" | sort -u
    printf 'file %s\n' "${entries[@]}"
  } >"$record.new"
  mv -f "$record.new" "$record"
  refresh_caches
}

uninstall_tree() {
  if [ ! -f "$record" ]; then
    echo "nothing installed from $build under $place"
    return 0
  fi
  local path
  while IFS= read -r path; do
    rm -f -- "$path"
  done < <(sed -n 's/^file //p' "$record")
  # The directories it made, deepest first, where they are empty now. Under
  # a MIME directory or an applications directory that it made, the caches
  # made from its files go with them when no other file is left to cache.
  while IFS= read -r path; do
    [ -d "$path" ] && [ ! -L "$path" ] || continue
    case $path in
      */share/mime)
        if [ -z "$(find "$path/packages" -mindepth 1 -print -quit 2>/dev/null)" ]; then
          rm -rf -- "$path"
        fi
        ;;
      */share/applications)
        if [ -z "$(find "$path" -mindepth 1 ! -name mimeinfo.cache -print -quit)" ]; then
          rm -f -- "$path/mimeinfo.cache"
        fi
        ;;
    esac
    [ -d "$path" ] && rmdir --ignore-fail-on-non-empty -- "$path"
  done < <(sed -n 's/^dir //p' "$record" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
  rm -f -- "$record"
  rmdir --ignore-fail-on-non-empty -- "$records" 2>/dev/null || true
  refresh_caches
}

if [ "$action" = install ]; then install_tree; else uninstall_tree; fi
