#!/usr/bin/env bash
# GNOME's thumbnail factory (gnome-desktop through python3-gi) makes the
# thumbnail of a CEL picture with the installed thumbnailer entry. It runs
# the thumbnailer in a bubblewrap sandbox that holds /usr and the picture
# alone, so the palette beside the picture cannot be seen there: the
# thumbnail is that of the grey ramp (pavo-convert --mono --thumbnail).
# The sandbox finds only programs under /usr, so the install is seen at
# /usr/local in a mount namespace of the test's own.
#   gnome_thumbnailer.sh ROOT PREFIX
set -euo pipefail
ROOT=$1 PREFIX=$2
. "$(dirname "$0")/common.sh"

# Debian's python, for which python3-gi and gnome-desktop's bindings are
# installed.
python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("GnomeDesktop", "3.0")' 2>/dev/null ||
  skip "no GnomeDesktop 3.0 for $python (python3-gi, gir1.2-gnomedesktop-3.0)"
for tool in bwrap unshare compare; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
namespace=(unshare --mount)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount)
"${namespace[@]}" true 2>/dev/null || skip "no mount namespace can be made here (${namespace[*]})"
bwrap --ro-bind / / --unshare-all true 2>/dev/null ||
  skip "bubblewrap cannot make its sandbox here (user namespaces off?)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/pictures"
cp "$INSTALLED/share/pavo/SAMPLE.CEL" "$INSTALLED/share/pavo/SAMPLE.KCF" "$scratch/pictures/"
picture=$scratch/pictures/SAMPLE.CEL

cat >"$scratch/factory.py" <<'FACTORY'
import os
import sys

import gi

gi.require_version("GnomeDesktop", "3.0")
from gi.repository import GnomeDesktop

path, output = sys.argv[1], sys.argv[2]
uri = "file://" + path
mime = "image/x-pc98-cel"
factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
if not factory.can_thumbnail(uri, mime, int(os.stat(path).st_mtime)):
    sys.exit("the factory finds no thumbnailer for " + mime)
pixbuf = factory.generate_thumbnail(uri, mime)
if pixbuf is None:
    sys.exit("the factory made no thumbnail")
pixbuf.savev(output, "png", [], [])
FACTORY

# The install where GNOME's sandbox can see it, under /usr, in this
# namespace only.
cat >"$scratch/inside.sh" <<INSIDE
set -e
mount --bind "$INSTALLED" /usr/local
export HOME=$scratch/home XDG_CACHE_HOME=$scratch/cache XDG_CONFIG_HOME=$scratch/config
export XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=/usr/local/share:/usr/share
export PATH=/usr/local/bin:/usr/bin:/bin
# The sandbox forbids ptrace, which a sanitizer build's leak check uses at
# the end.
export ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0
"$python" "$scratch/factory.py" "$picture" "$scratch/made.png"
pavo-convert --quiet --mono --thumbnail 128 "$picture" "$scratch/expected.png"
INSIDE
if ! timeout 120 "${namespace[@]}" bash "$scratch/inside.sh" >"$scratch/log" 2>&1; then
  fail "GNOME's thumbnail factory failed: $(cat "$scratch/log")"
  finish
fi
differ=$(compare -metric AE "$scratch/made.png" "$scratch/expected.png" null: 2>&1) || true
[ "$differ" = 0 ] || fail "GNOME's thumbnail differs from the grey ramp's in $differ pixels"
finish
