#!/bin/bash
# Installs the Debian packages the build, the show and the tests need; does nothing (and needs no
# network) when they are all present.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config file
    libsdl2-dev libgtk-3-dev libpng-dev
    libgl-dev libegl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    mingw-w64 g++-mingw-w64-i686-posix
    xvfb xauth xdotool ffmpeg sox imagemagick
    wine wine32:i386 libgl1:i386 libgl1-mesa-dri:i386
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
    sudo=sudo
fi
# Wine's 32-bit half and the 32-bit Mesa it draws with come from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y "${missing[@]}"
