#!/usr/bin/env bash
# Brings the desktop's caches under PREFIX up to date after pavo's files were
# installed there or removed: the MIME database (without it the file types are
# unknown), the desktop entries' MIME cache, and the hicolor icon cache where
# one exists already. Debian's packages do this through triggers for /usr.
#   refresh-desktop-caches.sh PREFIX
set -euo pipefail
share=$1/share
if [ -d "$share/mime/packages" ] && command -v update-mime-database >/dev/null; then
  update-mime-database "$share/mime"
fi
if [ -d "$share/applications" ] && command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$share/applications"
fi
if [ -f "$share/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
  gtk-update-icon-cache -q -t -f "$share/icons/hicolor"
fi
