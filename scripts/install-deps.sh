#!/usr/bin/env bash
# Puts every Debian package the project needs on this machine, then the Flash runtime from npm
# (pinned by package-lock.json). Safe to run again: it installs only what is missing. Works as
# root, and through sudo otherwise.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config    # build
  libjpeg62-turbo-dev libgif-dev      # reading and writing JPEG and GIF
  libcli11-dev                        # kelo-pack's command line
  zlib1g-dev liblzma-dev              # checking Flash movies' compressed bodies (CWS, ZWS)
  libgtest-dev                        # the tests
  haxe                                # the demo games, compiled to Flash movies
  libjpeg-turbo-progs                 # djpeg, the thumbnail benchmark's baseline
  clang libclang-rt-14-dev            # fuzz targets (libFuzzer)
  lld                                 # wasm-ld: the page's sampling compiled to WebAssembly
  clang-format-14                     # scripts/check-format.sh
  time bc                             # /usr/bin/time -v and arithmetic for the benchmarks
  qt6-base-dev qt6-webengine-dev      # the window layer
  xvfb xauth libgl1-mesa-dri          # a virtual screen for the window tests
  fonts-wqy-zenhei                    # a CJK font for the window's Chinese texts; Hei for games
  fonts-arphic-uming fonts-liberation2 # Song and Arial's kind for games' text in Windows' fonts
  xdotool imagemagick                 # scripts/screenshot.sh
  openbox wmctrl                      # a window manager that closes the window in its tests
  python3                             # the demo's web site (http.server) in scripts/run.sh
  libx11-dev                          # the start-up benchmark watches the screen for the window
  lowdown                             # kelo-pack's man page, from Markdown
  gettext                             # the message catalogues: extracted, merged, compiled
  locales libc-l10n                   # a Chinese locale for the tests, and the C library's
                                      # own messages (strerror) in it
  dpkg-dev file                       # the Debian package's library dependencies (CPack runs both)
  man-db                              # man -l: the package check renders the man page
  desktop-file-utils shared-mime-info # the package check: the desktop entry validated, the
  libglib2.0-bin                      # desktop's databases made and a movie opened (gio open)
  lintian appstream                   # the package check: Debian's and the software centres'
)
if ! command -v npm >/dev/null; then
  packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests run both programs in Chinese and in English: the Chinese locale must exist.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "Generating the zh_CN.UTF-8 locale"
  $sudo sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi

# The Flash runtime the player embeds. `npm ci` installs exactly what the lock file names; the
# stamp keeps it from reinstalling (and the build from re-embedding) when nothing changed.
cd "$(dirname "$0")/.."
if ! cmp -s package-lock.json node_modules/.kelo-installed-lock; then
  echo "Installing the Flash runtime from npm"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.kelo-installed-lock
fi
