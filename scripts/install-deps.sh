#!/usr/bin/env bash
# Puts every Debian package the project needs on this machine. Safe to run again: it installs
# only what is missing. Works as root, and through sudo otherwise.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config    # build
  libjpeg62-turbo-dev libgif-dev      # thumbnails
  libcli11-dev                        # kelo-pack's command line
  libgtest-dev libbenchmark-dev       # tests and benchmarks
  haxe                                # the demo games, compiled to Flash movies
  libjpeg-turbo-progs                 # djpeg, the thumbnail benchmark's baseline
  clang libclang-rt-14-dev            # fuzz targets (libFuzzer)
  time bc                             # /usr/bin/time -v and arithmetic for the benchmarks
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
