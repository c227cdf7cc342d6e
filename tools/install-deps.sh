#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any are missing.
# As root it uses apt-get directly, otherwise sudo; when it can do neither it
# names the packages and fails.
#
#   tools/install-deps.sh run    what building pavo and showing the sample need
#   tools/install-deps.sh web    that, and Emscripten for the page (make web),
#                                with dpkg-dev to unpack the zlib and libpng
#                                sources it compiles
#   tools/install-deps.sh test   that, and what the test suite, the benchmarks
#                                and the fuzz targets add
#   tools/install-deps.sh package        what make package adds to run
#   tools/install-deps.sh package-test   that, and lintian
set -euo pipefail

kind=${1:-run}

# Building and running: the compiler, CMake, the libraries, the glyphs. Beside
# SDL2, libdecor's plugin that draws a window's title bar under Wayland
# compositors that leave that to the program (the title shows pavo's state).
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libpng-dev zlib1g-dev libimagequant-dev libjpeg-dev libchafa-dev
  libdecor-0-plugin-1-cairo
  unifont scdoc
)
case "$kind" in
  run) ;;
  # dpkg's build tools (flags, architecture, changelog, library
  # dependencies) and file, which CPack runs on what it packs.
  package) packages+=(dpkg-dev file) ;;
  package-test) packages+=(dpkg-dev file lintian) ;;
  web) packages+=(emscripten dpkg-dev) ;;
  test)
    packages+=(
      clang-format clang-tidy
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-dev
      xvfb xdotool imagemagick xterm kitty fonts-dejavu-core
      desktop-file-utils shared-mime-info libxml2-utils libglib2.0-bin mandoc man-db
      fuse3 libfuse3-dev
      bash-completion dpkg-dev file lintian cmark-gfm
      tumbler dbus-daemon dbus-bin python3-gi gir1.2-gnomedesktop-3.0 bubblewrap
      weston
      emscripten chromium firefox-esr
    )
    # npm installs the page tests' packages. A node from elsewhere brings its
    # own npm, which Debian's package would displace.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *)
    echo "usage: $0 [run|web|test|package|package-test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Cannot install packages (not root and no sudo). Please install: ${missing[*]}" >&2
  exit 1
fi
