#!/usr/bin/env bash
# Mean PSNR of pavo-convert's 16-colour pictures of real photographs, with
# and without --dither: each photograph fitted into 640 x 400 by ImageMagick
# (made no larger), converted to a CEL picture and its KCF palette, turned
# back into a PNG by pavo-convert with that palette, and compared with the
# fitted photograph by ImageMagick. The photographs come from Debian's own
# packages, unpacked under build/ and not installed: python3-skimage's data
# images and desktop-base's backgrounds. OLD_CONVERT=path adds a column for
# another pavo-convert (an earlier build, say) on the same photographs.
# Needs build/pavo-convert (make bench-convert-photos makes it) and ImageMagick.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
convert_bin=${CONVERT:-$PWD/build/pavo-convert}
old_bin=${OLD_CONVERT:-}
work=$PWD/build/bench-photos
# Where tools/bench-support.sh finds its peak-memory wrapper.
tools=$PWD/build-bench
. tools/bench-support.sh
if [ -z "$imagemagick" ]; then
  echo "bench-convert-photos: ImageMagick is missing (tools/install-deps.sh test installs it)" >&2
  exit 1
fi
for program in "$convert_bin" ${old_bin:+"$old_bin"}; do
  if [ ! -x "$program" ]; then
    echo "bench-convert-photos: $program is missing" >&2
    exit 1
  fi
done

# The packages' files, unpacked once.
debs=$work/debs
if [ ! -d "$debs/root/usr/share/desktop-base" ]; then
  rm -rf "$debs"
  mkdir -p "$debs"
  (cd "$debs" && apt-get download python3-skimage desktop-base >/dev/null 2>&1) || {
    echo "bench-convert-photos: apt-get download python3-skimage desktop-base failed" >&2
    exit 1
  }
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$debs/root"; done
fi
data=$debs/root/usr/lib/python3/dist-packages/skimage/data
# The photographs among the data images (not the drawings, text and test
# patterns), and one background of each desktop theme.
photos=()
for name in astronaut.png brick.png camera.png chelsea.png coffee.png coins.png grass.png \
  gravel.png hubble_deep_field.jpg ihc.png moon.png motorcycle_left.png retina.jpg rocket.jpg; do
  [ -f "$data/$name" ] && photos+=("$data/$name")
done
# A theme that links to another's background counts once.
declare -A seen
for background in "$debs"/root/usr/share/desktop-base/*-theme/grub/grub-4x3.png; do
  [ -f "$background" ] || continue
  real=$(realpath "$background")
  [ -z "${seen[$real]:-}" ] || continue
  seen[$real]=1
  photos+=("$background")
done

fitted=$work/fitted
rm -rf "$fitted" "$work/out"
mkdir -p "$fitted" "$work/out"
for photo in "${photos[@]}"; do
  # chelsea.png as chelsea, .../joy-theme/grub/grub-4x3.png as joy-theme.
  case $photo in
    */grub/*) name=$(basename "$(dirname "$(dirname "$photo")")") ;;
    *) name=$(basename "${photo%.*}") ;;
  esac
  "$imagemagick" "$photo" -resize '640x400>' "PNG24:$fitted/$name.png" 2>/dev/null
done

# The PSNR in dB of one fitted photograph through one converter.
psnr() {
  local program=$1 photo=$2 out
  out=$work/out/$(basename "$photo" .png)
  shift 2
  if ! "$program" -q "$@" "$photo" -o "$out.CEL" ||
    ! "$program" -q --kcf "$out.KCF" "$out.CEL" -o "$out.png"; then
    echo "bench-convert-photos: $program failed on $photo" >&2
    return 1
  fi
  "$imagemagick" "$photo" "$out.png" -metric PSNR -compare -format '%[distortion]' info: 2>/dev/null
  rm -f "$out.CEL" "$out.KCF" "$out.png"
}
mean() { awk '{ t += $1; n++ } END { printf "%.2f", t / n }'; }

echo "== Mean PSNR of ${#photos[@]} photographs fitted into 640 x 400 (dB; higher is closer)"
columns=(new)
programs=("$convert_bin")
if [ -n "$old_bin" ]; then
  columns=(old new)
  programs=("$old_bin" "$convert_bin")
fi
printf '%-24s' "photograph"
for column in "${columns[@]}"; do printf ' %8s %14s' "$column" "$column --dither"; done
echo
declare -A sums
for photo in "$fitted"/*.png; do
  printf '%-24s' "$(basename "$photo" .png)"
  for i in "${!programs[@]}"; do
    plain=$(psnr "${programs[$i]}" "$photo")
    dithered=$(psnr "${programs[$i]}" "$photo" --dither)
    sums[$i]+="$plain "
    sums[$i,d]+="$dithered "
    printf ' %8.2f %14.2f' "$plain" "$dithered"
  done
  echo
done
printf '%-24s' "mean"
for i in "${!programs[@]}"; do
  printf ' %8s %14s' "$(tr ' ' '\n' <<<"${sums[$i]}" | grep . | mean)" \
    "$(tr ' ' '\n' <<<"${sums[$i,d]}" | grep . | mean)"
done
echo
