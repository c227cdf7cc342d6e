#!/usr/bin/env bash
# Xfce's thumbnail service, tumbler, over a private D-Bus session bus, makes
# the thumbnail of a CEL picture with the installed thumbnailer entry: it
# makes the output file itself, holds it open and reads the PNG back through
# that descriptor, so the thumbnail has to be written into that very file. Its
# pixels are those of pavo-convert --thumbnail; in a folder of pairs that
# pavo-convert wrote, each picture's are in its own palette.
#   tumbler.sh ROOT PREFIX
set -euo pipefail
ROOT=$1 PREFIX=$2
. "$(dirname "$0")/common.sh"

tumblerd=$(find /usr/lib -path '*/tumbler-1/tumblerd' -type f 2>/dev/null | head -n 1)
[ -n "$tumblerd" ] || skip "no tumblerd (Debian's tumbler is not installed)"
for tool in dbus-run-session dbus-update-activation-environment compare; do
  command -v "$tool" >/dev/null || skip "no $tool"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/pictures"
cp "$INSTALLED/share/pavo/SAMPLE.CEL" "$INSTALLED/share/pavo/SAMPLE.KCF" "$scratch/pictures/"
picture=$scratch/pictures/SAMPLE.CEL
uri=file://$picture
export HOME=$scratch/home XDG_CACHE_HOME=$scratch/cache XDG_CONFIG_HOME=$scratch/config
export XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$INSTALLED/share:/usr/share
export PATH=$INSTALLED/bin:$PATH
# Where the service puts the thumbnail of a file's URI.
thumbnail_of() {
  echo "$XDG_CACHE_HOME/thumbnails/normal/$(printf '%s' "$1" | md5sum | cut -d' ' -f1).png"
}
thumbnail=$(thumbnail_of "$uri")
mkdir "$scratch/pairs"
make_pairs "$scratch/pairs"
uris=("$uri")
while read -r pair palette; do uris+=("file://$scratch/pairs/$pair"); done <<<"$PAIRS"

# The service started by the bus as a file manager's request starts it; the
# request queued, then its signals awaited: Error, and Finished at the end.
cat >"$scratch/request.py" <<'REQUEST'
import sys
from gi.repository import Gio, GLib

flavour, uris = sys.argv[1], sys.argv[2:]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()
errors = []

def on_signal(connection, sender, path, interface, name, parameters):
    if name == "Error":
        errors.append(parameters.unpack())
    elif name == "Finished":
        loop.quit()

bus.signal_subscribe(None, "org.freedesktop.thumbnails.Thumbnailer1", None,
                     "/org/freedesktop/thumbnails/Thumbnailer1", None,
                     Gio.DBusSignalFlags.NONE, on_signal)
bus.call_sync("org.freedesktop.thumbnails.Thumbnailer1", "/org/freedesktop/thumbnails/Thumbnailer1",
              "org.freedesktop.thumbnails.Thumbnailer1", "Queue",
              GLib.Variant("(asasssu)",
                           (uris, ["image/x-pc98-cel"] * len(uris), flavour, "default", 0)),
              None, Gio.DBusCallFlags.NONE, 30000, None)
GLib.timeout_add_seconds(60, loop.quit)
loop.run()
for error in errors:
    print("tumbler reported:", error, file=sys.stderr)
sys.exit(1 if errors else 0)
REQUEST
# Debian's python, for which python3-gi is installed.
python=/usr/bin/python3
"$python" -c 'import gi' 2>/dev/null || skip "no python3-gi for $python"
# As a desktop session does, the bus starts services in the session's
# environment (the installed programs on the PATH, their entries found).
timeout 90 dbus-run-session -- sh -c 'dbus-update-activation-environment --all && exec "$@"' sh \
  "$python" "$scratch/request.py" normal "${uris[@]}" >"$scratch/session.log" 2>&1 ||
  fail "the request failed: $(grep -v 'Failed to set fd limit' "$scratch/session.log")"

if [ ! -f "$thumbnail" ]; then
  fail "tumbler made no thumbnail $thumbnail"
  finish
fi
pavo-convert --quiet --thumbnail 128 "$picture" "$scratch/expected.png" ||
  fail "pavo-convert --thumbnail failed"
differ=$(compare -metric AE "$thumbnail" "$scratch/expected.png" null: 2>&1) || true
[ "$differ" = 0 ] || fail "tumbler's thumbnail differs from pavo-convert's in $differ pixels"
while read -r pair palette; do
  pavo-convert --quiet --thumbnail 128 --kcf "$scratch/pairs/$palette" "$scratch/pairs/$pair" \
    "$scratch/expected.png"
  differ=$(compare -metric AE "$(thumbnail_of "file://$scratch/pairs/$pair")" \
    "$scratch/expected.png" null: 2>&1) || true
  [ "$differ" = 0 ] || fail "tumbler's thumbnail of $pair is not in $palette ($differ pixels)"
done <<<"$PAIRS"
finish
